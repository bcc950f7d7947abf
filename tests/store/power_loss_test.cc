// Power cuts at every step of whole sessions: stores, overwrites, deletes,
// moves, renames, passwords, rebuilds and the close, driven through the
// dispatcher with the prompt's checkpoints, on a file system that keeps
// only what was synced plus any torn subset of the rest.  After each cut
// the container is opened (which rolls its journal back), must be sound by
// the independent walk, and must hold every command acknowledged (its
// checkpoint done) before the cut: exactly that, or the checkpoint in
// progress as well.  A small page cache makes the long commands write
// pages back in place between checkpoints, the case the journal is for.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/cached_file.h"
#include "store/check.h"
#include "tests/fakes/power_loss_fs.h"
#include "tests/fakes/session_fixture.h"
#include "tree/rebuild.h"

namespace tv {
namespace {

using testing::PowerLossFileSystem;

constexpr char kName[] = "k.zoz";

// One line at the prompt; typed is what the user types when it asks (a
// password, an answer), each followed by Enter.
struct Line {
  std::string text;
  std::vector<std::string> typed = {};
};

std::string value(char c, std::size_t size) { return std::string(size, c); }

class PowerLossTest : public testing::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // A small cache (the fixture's reset puts the usual one back).
    containerState.cache = ContainerCache{512, 4};
    dispatchState.rebuild = rebuildContainer;
  }

  // A fresh file system holding the program's files and the container as
  // built, all on the disk, installed in place of the fixture's.
  void freshFiles() {
    closeContainer(std::move(container), nullptr);
    disk = std::make_unique<PowerLossFileSystem>();
    disk->put("srlcmds.txt", files.contents("srlcmds.txt"));
    disk->put("tessarav.chr", files.contents("tessarav.chr"));
    if (!base_.empty()) disk->put(kName, base_);
    platform::install({&console, disk.get(), &clock, &environment});
  }

  // Runs one line as the prompt does, without collecting the transcript.
  void dispatch(const Line& line) {
    for (const std::string& typed : line.typed) {
      console.type(typed);
      console.pressKey(KEY_ENTER);
    }
    scriptState.scriptDepth = 0;
    std::vector<char> text(line.text.begin(), line.text.end());
    text.push_back('\0');
    container = dispatchCommand(std::move(container), text.data(), status);
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
  }

  // The container's tree as the walk finds it; a problem fails the test.
  std::string walked(const std::string& where) {
    ContainerCheck check = checkContainer(disk->contents(kName), {0, 0});
    EXPECT_EQ(check.problems, std::vector<std::string>{}) << where;
    return check.tree;
  }

  // Builds the container the sessions start from with lines (closed).
  void build(const std::vector<Line>& lines) {
    base_.clear();
    freshFiles();
    for (const Line& line : lines) dispatch(line);
    closeContainer(std::move(container), nullptr);
    base_ = disk->contents(kName);
    ASSERT_FALSE(base_.empty());
  }

  // Plays the session, a checkpoint after every `every` lines (and after
  // the last) as the prompt takes them.  Without a cut, notes the tree at
  // each checkpoint and the step count when it was done.
  struct Acknowledged {
    int step;          // the steps taken when the checkpoint was done
    std::string tree;  // what the container holds then
  };
  std::vector<Acknowledged> play(const std::vector<Line>& session, int every, bool note) {
    std::vector<Acknowledged> acknowledged;
    if (note) acknowledged.push_back({0, walked("before the session")});
    for (std::size_t i = 0; i < session.size(); ++i) {
      dispatch(session[i]);
      bool due = (i + 1) % static_cast<std::size_t>(every) == 0 || i + 1 == session.size();
      if (!due) continue;
      if (container && !checkpointContainer(*container)) ADD_FAILURE() << "checkpoint failed";
      if (note) acknowledged.push_back({disk->steps(), walked(session[i].text)});
    }
    closeContainer(std::move(container), nullptr);
    return acknowledged;
  }

  // Cuts the power at every step of the session (four times, with
  // different choices of what the unsynced writes leave) and checks the recovery.
  // Returns the number of cuts.
  int cutEverywhere(const std::vector<Line>& session, int every) {
    freshFiles();
    const std::vector<Acknowledged> done = play(session, every, true);
    const int steps = disk->steps();
    EXPECT_GT(steps, 30);
    int cuts = 0;
    int rolledBack = 0;  // cuts that left a journal with something in it
    for (int step = 1; step <= steps; ++step) {
      for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const std::string where = "cut before step " + std::to_string(step) + " of " +
                                  std::to_string(steps) + ", seed " + std::to_string(seed);
        SCOPED_TRACE(where);
        freshFiles();
        disk->cutPowerBefore(step, seed * 7919u + static_cast<std::uint32_t>(step));
        (void)play(session, every, false);
        if (!disk->powerWasCut()) {
          ADD_FAILURE() << "the session took fewer steps this time";
          return cuts;
        }
        disk->restoreAfterCut();
        ++cuts;
        // The last checkpoint done before the cut, and the one after it.
        std::size_t last = 0;
        while (last + 1 < done.size() && done[last + 1].step < step) ++last;
        std::vector<std::string> allowed = {done[last].tree};
        if (last + 1 < done.size()) allowed.push_back(done[last + 1].tree);

        if (!disk->contents(platform::journalNameFor(kName)).empty()) ++rolledBack;
        dispatch({std::string("open ") + kName});
        if (!container) {
          ADD_FAILURE() << "the container does not open";
          return cuts;
        }
        EXPECT_FALSE(disk->exists(platform::journalNameFor(kName)));
        std::string tree = walked(where);
        if (tree != allowed[0] && (allowed.size() < 2 || tree != allowed[1])) {
          ADD_FAILURE() << "the tree is\n" << tree << "not\n" << allowed[0];
          return cuts;
        }
        // It goes on working: a change and a close leave it sound.
        dispatch({"md \\after"});
        closeContainer(std::move(container), nullptr);
        walked(where + ", after a change");
        if (HasFailure()) return cuts;
      }
    }
    std::printf("%d steps, %zu checkpoints, %d cuts, %d left a journal\n", steps, done.size() - 1,
                cuts, rolledBack);
    EXPECT_GT(rolledBack, cuts / 10);
    return cuts;
  }

  std::unique_ptr<PowerLossFileSystem> disk;

 private:
  std::string base_;
};

// The container the sessions start from: \a with records 1 to 24 of 200
// bytes each (many pages, more than the cache holds), \b with one record,
// an empty \v, a waste limit that a few changes exceed.
std::vector<Line> baseLines() {
  std::vector<Line> lines = {{"new k.zoz"}, {"md a"}, {"cd \\a"}};
  for (int key = 1; key <= 24; ++key)
    lines.push_back({std::to_string(key) + "=" + value(static_cast<char>('a' + key % 26), 200)});
  for (const char* line : {"cd \\", "md b", "put \\b\\40 forty", "cd \\", "md v", "waste 600"})
    lines.push_back({line});
  return lines;
}

// At the prompt of a terminal: a checkpoint after every command.
TEST_F(PowerLossTest, EveryAcknowledgedCommandSurvivesACutAtAnyStep) {
  build(baseLines());
  std::vector<Line> session = {
      {"open k.zoz"},
      {"cd \\a"},
      {"1=" + value('A', 180), {"y"}},   // in place, over its old extent
      {"13=" + value('B', 250), {"y"}},  // a new extent at the end
      {"put 25 " + value('e', 200)},
      {"del 3"},
      {"cd \\"},
      {"md \\a\\c"},
      {"put \\a\\c\\6 six"},
      {"cd \\"},
      {"move \\a\\c \\b"},
      {"ren \\b bee"},
      {"del \\bee\\40"},
      {"rd \\bee\\c"},
      {"cd \\v"},
      {"pass", {"pw"}},
      {"cd \\"},
      {"cd \\v", {"pw"}},
      {"pass", {"qq"}},  // the password changed
      {"cd \\"},
      {"rebuild", {"qq"}},
      {"put \\a\\7 " + value('g', 190), {"y"}},
      {"close"},
  };
  EXPECT_GT(cutEverywhere(session, 1), 150);
}

// Piped input: a checkpoint only every few commands, so that the cache
// writes pages back in place between them; a cut loses at most the
// commands since the last one.
TEST_F(PowerLossTest, BatchCheckpointsSurviveACutAtAnyStep) {
  build(baseLines());
  std::vector<Line> session = {{"open k.zoz"}, {"cd \\a"}};
  // Rewrites across the whole chain, in place and to new extents.
  for (int key = 24; key >= 1; key -= 2)
    session.push_back({std::to_string(key) + "=" + value('R', key % 2 == 0 ? 150 : 260), {"y"}});
  for (const char* line : {"del 2", "del 20", "cd \\", "md \\a\\c", "cd \\", "move \\a \\b",
                           "rebuild", "put \\b\\a\\30 thirty", "close"})
    session.push_back({line});
  EXPECT_GT(cutEverywhere(session, 5), 150);
}

}  // namespace
}  // namespace tv
