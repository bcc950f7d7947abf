// The sibling-chain indexes against the plain chain walks.  Each session is
// played twice from the same seed, once with the indexes and once walking
// every chain, and both must leave the same container byte for byte and
// print the same text: creations over aged slots (also with the clock set
// back), deletions, restorations, moves, renames, passwords, records,
// rebuilds and reopenings in random order, in every format and both stamp
// forms.
#include "store/sibling_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/session_fixture.h"
#include "tree/password.h"
#include "tree/paths.h"

namespace tv {
namespace {

struct SessionCase {
  int format;
  bool packedStamps;
  unsigned seed;
};

std::string caseName(const ::testing::TestParamInfo<SessionCase>& info) {
  return "format" + std::to_string(info.param.format) +
         (info.param.packedStamps ? "_packed" : "_seconds") + "_seed" +
         std::to_string(info.param.seed);
}

constexpr const char* kFile = "t.zoz";
constexpr const char* kPassword = "pw";

class SiblingIndexSessions : public testing::SessionFixture,
                             public ::testing::WithParamInterface<SessionCase> {
 protected:
  void TearDown() override {
    siblingIndexSettings = SiblingIndexSettings{};
    SessionFixture::TearDown();
  }

  void drainKeys() {
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
  }

  // One command with the password typed ahead for any prompt it shows.
  void command(const std::string& line) {
    console.type(kPassword);
    console.pressKey(KEY_ENTER);
    (void)run(line);
    drainKeys();
    checkKeptPath();
  }

  // The kept path of the current entry is the one its parent links give.
  void checkKeptPath() {
    if (!container || container->currentEntry == nullptr) return;
    const std::string kept = keptCurrentPath(*container);
    EXPECT_EQ(kept, fullPath(*container, *container->currentEntry));
  }

  // A container of the case's format, reopened with packed stamps when the
  // case asks: a version text that ends at a carriage return is the old
  // header, whose stamps are packed.
  void makeContainer(const SessionCase& c) {
    (void)run(std::string("new ") + kFile + " -v=" + std::to_string(c.format));
    if (!c.packedStamps) return;
    (void)run("close");
    std::string bytes = files.contents(kFile);
    const std::size_t v = bytes.find(" V");
    ASSERT_NE(v, std::string::npos);
    const std::size_t end = bytes.find('\0', v);
    ASSERT_LT(end, std::size_t{24});
    bytes[end] = '\r';
    files.put(kFile, bytes);
    (void)run(std::string("open ") + kFile);
    ASSERT_TRUE(container);
    ASSERT_FALSE(container->secondsStamps());
  }

  // Plays the session of seed; gives the container's bytes and everything
  // printed.
  std::pair<std::string, std::string> play(const SessionCase& c, bool indexed) {
    siblingIndexSettings.enabled = indexed;
    closeContainer(std::move(container), nullptr);
    (void)files.remove(kFile);
    clock.set(1'700'000'000);
    resetPasswordState();  // each session is a run of its own
    const std::size_t before = console.transcript().size();
    makeContainer(c);

    std::mt19937 random(c.seed);
    auto pick = [&random](std::size_t n) {
      return static_cast<std::size_t>(random() % static_cast<std::uint32_t>(n));
    };
    const std::vector<std::string> names = {"a",
                                            "b",
                                            "c",
                                            "A",
                                            "B",
                                            "dd",
                                            "Dd",
                                            "x1",
                                            "abcdefghijklmnopqrstuvwxyz",
                                            "ABCDEFGHIJKLMNOPQRSxy"};
    auto name = [&] { return names[pick(names.size())]; };
    auto path = [&] {
      switch (pick(6)) {
        case 0: return "\\" + name();
        case 1: return name() + "\\" + name();
        case 2: return "..\\" + name();
        default: return name();
      }
    };
    auto place = [&] {
      switch (pick(5)) {
        case 0: return std::string("\\");
        case 1: return std::string("..");
        case 2: return "\\" + name();
        default: return name();
      }
    };
    // A long chain first: most steps then work among many siblings.
    for (int i = 0; i < 40; ++i) command("md s" + std::to_string(i));
    for (int i = 0; i < 40; i += 3) command("rd s" + std::to_string(i));

    for (int step = 0; step < 1500; ++step) {
      clock.set(clock.now() + 1 + static_cast<std::int64_t>(pick(40)));
      switch (pick(24)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: command("md " + path()); break;
        case 5: command("md s" + std::to_string(pick(60))); break;
        case 6:
        case 7: command("rd " + path()); break;
        case 8: command("rd s" + std::to_string(pick(60))); break;
        case 9: command(pick(2) == 0 ? std::string("restore") : "restore " + place()); break;
        case 10: command("move " + path() + " " + place()); break;
        case 11: command("ren " + path() + " " + name()); break;
        case 12:
        case 13: command("cd " + place()); break;
        case 14: command("cd " + path()); break;
        case 15: clock.set(clock.now() + 70'000); break;   // deleted slots come of age
        case 16: clock.set(clock.now() - 200'000); break;  // the clock set back
        case 17: command("put " + std::to_string(pick(5)) + " v" + std::to_string(step)); break;
        case 18:
          console.type(pick(3) == 0 ? "" : kPassword);
          console.pressKey(KEY_ENTER);
          (void)run("pass");
          drainKeys();
          checkKeptPath();
          break;
        case 19:
          command("close");
          command(std::string("open ") + kFile);
          break;
        case 20:
          if (pick(3) == 0) command("rebuild");
          break;
        case 21: command("dir -t \\"); break;
        case 22: command("dir"); break;
        default: command("md " + name() + "\\s" + std::to_string(pick(5))); break;
      }
    }
    command("dir -t \\");
    closeContainer(std::move(container), nullptr);
    return {files.contents(kFile), console.transcript().substr(before)};
  }
};

TEST_P(SiblingIndexSessions, WriteWhatTheWalksWrite) {
  const SessionCase c = GetParam();
  const auto walked = play(c, false);
  const auto indexed = play(c, true);
  ASSERT_FALSE(walked.first.empty());
  EXPECT_EQ(indexed.second, walked.second);
  ASSERT_EQ(indexed.first.size(), walked.first.size());
  for (std::size_t i = 0; i < walked.first.size(); ++i) {
    ASSERT_EQ(indexed.first[i], walked.first[i]) << "first difference at byte " << i;
  }
}

// Damaged chains: the indexes end them where the walks do.  A top-level
// chain a, b, c (format 3: nodes of 74 bytes from offset 61) is damaged by
// one 4-byte write, then the same commands run with and without indexes.
struct Damage {
  const char* name;
  std::size_t offset;  // in the file
  std::int32_t value;
};

constexpr std::int32_t kNodeA = 61, kNodeB = 135, kNodeC = 209;
constexpr Damage kDamages[] = {
    {"cycle_back_to_the_first", kNodeC + 24, kNodeA},
    {"a_node_linked_to_itself", kNodeB + 24, kNodeB},
    {"a_link_past_the_end", kNodeC + 24, 1'000'000},
    {"a_link_into_the_header", kNodeB + 24, 20},
    {"a_node_that_names_another_position", kNodeB + 28, kNodeC},
};

class DamagedChains : public SiblingIndexSessions {};

TEST_F(DamagedChains, EndWhereTheWalksEndThem) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    std::string results[2];
    for (bool indexed : {false, true}) {
      siblingIndexSettings.enabled = indexed;
      closeContainer(std::move(container), nullptr);
      (void)files.remove(kFile);
      clock.set(1'700'000'000);
      for (const char* line : {"new t.zoz -v=3", "md \\a", "md \\b", "md \\c", "rd \\b", "close"}) {
        command(line);
      }
      std::string bytes = files.contents(kFile);
      ASSERT_GT(bytes.size(), damage.offset + 4);
      // The three nodes are where the damage expects them.
      for (std::int32_t node : {kNodeA, kNodeB, kNodeC}) {
        ASSERT_EQ(testing::u32At(bytes, node + 28), static_cast<std::uint32_t>(node));
      }
      testing::put32(bytes, damage.offset, static_cast<std::uint32_t>(damage.value));
      files.put(kFile, bytes);
      const std::size_t before = console.transcript().size();
      for (const char* line :
           {"open t.zoz", "cd \\", "md \\d", "md \\b", "cd \\c", "cd \\", "ren \\c e", "restore \\",
            "move \\d \\a", "rd \\a", "md \\f", "dir", "close"}) {
        clock.set(clock.now() + 70'000);
        command(line);
      }
      results[indexed ? 1 : 0] = files.contents(kFile) + console.transcript().substr(before);
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

// Names match with every letter folded, A to Z in both cases: a name that
// differs from a live sibling's only in case is refused, and finds it.  Each
// letter makes one name upper case first and one lower case first, all in
// one top-level chain, with and without the indexes.
class NameFolding : public SiblingIndexSessions {};

TEST_F(NameFolding, EveryLetterClashesAndFindsInBothCases) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "walked");
    siblingIndexSettings.enabled = indexed;
    closeContainer(std::move(container), nullptr);
    (void)files.remove(kFile);
    command("new t.zoz -v=3");
    ASSERT_TRUE(container);
    std::vector<std::pair<std::string, std::string>> made;  // the name made, its other case
    for (char upper = 'A'; upper <= 'Z'; ++upper) {
      const std::string u(1, upper);
      const std::string l(1, static_cast<char>(upper - 'A' + 'a'));
      made.emplace_back(u + "oo", l + "oo");
      made.emplace_back(l + "ee", u + "ee");
    }
    for (const auto& [name, other] : made) {
      SCOPED_TRACE(name);
      command("md " + name);
      command("cd \\");
      const std::int32_t entries = container->header.entryCount;
      const std::string said = run("md " + other);
      EXPECT_NE(said.find(other), std::string::npos) << said;
      EXPECT_EQ(container->header.entryCount, entries);
      command("cd \\");
    }
    for (const auto& [name, other] : made) {
      SCOPED_TRACE(other);
      command("cd \\" + other);
      ASSERT_NE(container->currentEntry, nullptr);
      EXPECT_EQ(std::string(container->currentEntry->name), name);
    }
    EXPECT_EQ(container->header.entryCount, static_cast<std::int32_t>(made.size()));
  }
}

std::vector<SessionCase> allCases() {
  std::vector<SessionCase> cases;
  for (int format = 0; format <= 3; ++format) {
    for (bool packed : {false, true}) {
      for (unsigned seed : {1u, 2u, 3u}) cases.push_back({format, packed, seed});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sessions, SiblingIndexSessions, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace tv
