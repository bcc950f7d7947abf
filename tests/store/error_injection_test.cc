// A failed call at every step of whole sessions: the session makes a new
// container, stores, overwrites and deletes records between checkpoints,
// rebuilds and closes, on a file system that fails its Nth call (a write,
// a cut, a sync, a file made or removed, a rename, a directory sync) for
// every N in turn, once or from then on.  The program goes on as it would
// (the prompt's checkpoints, its notices); then the container is opened
// (which rolls a journal back), must be sound by the independent walk and
// by the file check, and must hold what the last acknowledged checkpoint
// held, or what the one under way when the call failed was to hold.  The
// same again after a power cut just after the session: a failed sync must
// not have let the program take for done what is not on the disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/cached_file.h"
#include "store/check.h"
#include "tests/fakes/power_loss_fs.h"
#include "tests/fakes/session_fixture.h"
#include "tree/rebuild.h"

namespace tv {
namespace {

using testing::PowerLossFileSystem;

constexpr char kName[] = "k.zoz";

std::string value(char c, std::size_t size) { return std::string(size, c); }

class ErrorInjectionTest : public testing::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // A small cache, so that long commands write pages back in place
    // between checkpoints.
    containerState.cache = ContainerCache{512, 4};
    dispatchState.rebuild = rebuildContainer;
  }

  // A fresh file system with the program's files and no container.
  void freshFiles() {
    closeContainer(std::move(container), nullptr);
    containerState.writeFailures = false;
    containerState.heldFiles.clear();
    disk = std::make_unique<PowerLossFileSystem>();
    disk->put("srlcmds.txt", files.contents("srlcmds.txt"));
    disk->put("tessarav.chr", files.contents("tessarav.chr"));
    platform::install({&console, disk.get(), &clock, &environment});
  }

  void dispatch(const std::string& line) {
    scriptState.scriptDepth = 0;
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    container = dispatchCommand(std::move(container), text.data(), status);
  }

  // Plays the session, a checkpoint after every `every` lines as the
  // prompt takes them (and a failed one said, as the prompt says it).
  // Returns for each line whether its checkpoint (for the close: the close)
  // was acknowledged; with trees, also what the container held then.
  std::vector<bool> play(const std::vector<std::string>& session, int every,
                         std::vector<std::string>* trees) {
    std::vector<bool> acknowledged;
    for (std::size_t i = 0; i < session.size(); ++i) {
      const bool wasOpen = container != nullptr;
      const auto failures = dispatchState.failures;
      dispatch(session[i]);
      bool due = (i + 1) % static_cast<std::size_t>(every) == 0 || i + 1 == session.size();
      bool done = false;
      if (container) {
        done = due && checkpointContainer(*container);
        if (due && !done) (void)noteWriteFailure(*container);
        // A new container is on the disk when the command is done, and so
        // is a rebuilt one.
        if (!due && (!wasOpen || session[i] == "rebuild"))
          done = dispatchState.failures == failures && !container->writeFailed;
      } else {
        done = wasOpen && !writeFailureSeen();  // the close
      }
      acknowledged.push_back(done);
      if (trees != nullptr) trees->push_back(checkContainer(disk->contents(kName), {0, 0}).tree);
    }
    closeContainer(std::move(container), nullptr);
    return acknowledged;
  }

  // Opens the container as the next run would, checks it and compares it
  // with allowed (an empty list: no container at all is allowed too).
  void verify(const std::vector<std::string>& allowed, bool noneAllowed,
              const std::string& where) {
    SCOPED_TRACE(where);
    containerState.writeFailures = false;
    // Before any checkpoint: no container, or (where the disk refused even
    // the removal) a file that no open takes for one.
    if (noneAllowed && (!disk->exists(kName) || !checkContainer(disk->contents(kName)).container))
      return;
    dispatch(std::string("open ") + kName);
    ASSERT_TRUE(container) << "the container does not open";
    EXPECT_FALSE(disk->exists(platform::journalNameFor(kName)));
    closeContainer(std::move(container), nullptr);
    FileCheck check = checkContainerFile(*disk, kName);
    EXPECT_EQ(check.outcome, FileCheck::Outcome::sound) << check.report << check.failure;
    const std::string tree = checkContainer(disk->contents(kName), {0, 0}).tree;
    bool found = false;
    for (const std::string& one : allowed) found = found || tree == one;
    EXPECT_TRUE(found) << "the tree is\n" << tree << "not\n" << (allowed.empty() ? "" : allowed[0]);
  }

  // Fails every step of the session in turn, once and from then on.
  // Returns the number of failed calls tried.
  int failEverywhere(const std::vector<std::string>& session, int every) {
    freshFiles();
    std::vector<std::string> trees;
    const std::vector<bool> clean = play(session, every, &trees);
    for (std::size_t i = 0; i < clean.size(); ++i) {
      bool due = (i + 1) % static_cast<std::size_t>(every) == 0 || i + 1 == session.size();
      EXPECT_TRUE(clean[i] || !due) << "a clean run fails at " << session[i] << "\n"
                                    << console.transcript();
    }
    const int steps = disk->steps();
    EXPECT_GT(steps, 50);
    int tried = 0;
    for (int step = 1; step <= steps; ++step) {
      for (bool persistent : {false, true}) {
        const std::string where = "call " + std::to_string(step) + " of " +
                                  std::to_string(steps) + (persistent ? " and on" : " once");
        freshFiles();
        disk->failStepAt(step, persistent);
        const std::vector<bool> acknowledged = play(session, every, nullptr);
        disk->failStepAt(0, false);
        ++tried;
        // The last line acknowledged and the next one that was due.
        int last = -1;
        for (std::size_t i = 0; i < acknowledged.size(); ++i)
          if (acknowledged[i]) last = static_cast<int>(i);
        std::vector<std::string> allowed;
        if (last >= 0) allowed.push_back(trees[static_cast<std::size_t>(last)]);
        for (std::size_t i = static_cast<std::size_t>(last + 1); i < session.size(); ++i) {
          bool due = (i + 1) % static_cast<std::size_t>(every) == 0 || i + 1 == session.size();
          if (!due && i != 0 && session[i] != "rebuild") continue;
          allowed.push_back(trees[i]);
          break;
        }
        disk->cutPowerNow(static_cast<std::uint32_t>(step) * 7919u);
        verify(allowed, last < 0, where + ", as the run left it");
        disk->restoreAfterCut();
        verify(allowed, last < 0, where + ", after a power cut");
        if (HasFailure()) return tried;
      }
    }
    std::printf("%d calls failed in turn\n", steps);
    return tried;
  }

  std::unique_ptr<PowerLossFileSystem> disk;
};

std::vector<std::string> session() {
  std::vector<std::string> lines = {"new k.zoz", "md a", "cd \\a"};
  for (int key = 1; key <= 8; ++key)
    lines.push_back("put " + std::to_string(key) + " " + value(static_cast<char>('a' + key), 200));
  for (const char* line : {"del 3", "cd \\", "md b", "put \\b\\1 one"}) lines.push_back(line);
  lines.push_back("put \\a\\2 " + value('B', 150));
  lines.push_back("put \\a\\9 " + value('N', 300));
  for (const char* line : {"rebuild", "del \\a\\5", "del \\a\\6", "waste 100", "close"})
    lines.push_back(line);
  return lines;
}

// At the prompt of a terminal: a checkpoint after every command.
TEST_F(ErrorInjectionTest, NoFailedCallDamagesTheContainer) {
  EXPECT_GT(failEverywhere(session(), 1), 100);
}

// Piped input: checkpoints only every few commands, so that pages go back
// in place between them.
TEST_F(ErrorInjectionTest, NoFailedCallBetweenBatchCheckpointsDamagesTheContainer) {
  EXPECT_GT(failEverywhere(session(), 4), 100);
}

}  // namespace
}  // namespace tv
