// Fuzz target: the input is a container file, checked as --check checks
// it.  The walk with its listings and the walk without them must find the
// same faults and counts; at most kMostFaultsListed lines are kept, the
// rest counted; and the check of the file through a file system (the
// report --check prints) must agree with the walk: sound exactly when no
// fault was found, each fault line once in the report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/target.h"
#include "store/check.h"
#include "tests/fakes/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const tv::ContainerCheck lean = tv::checkContainerFaults(bytes);
  const tv::ContainerCheck full = tv::checkContainer(bytes);
  TV_FUZZ_REQUIRE(lean.container == full.container && lean.format == full.format);
  TV_FUZZ_REQUIRE(lean.problems == full.problems && lean.notes == full.notes);
  TV_FUZZ_REQUIRE(lean.unlistedProblems == full.unlistedProblems &&
                  lean.unlistedNotes == full.unlistedNotes);
  TV_FUZZ_REQUIRE(lean.liveEntries == full.liveEntries && lean.liveRecords == full.liveRecords &&
                  lean.protectedEntries == full.protectedEntries);
  TV_FUZZ_REQUIRE(lean.tree.empty() && lean.contents.empty() && lean.hidden.empty());
  TV_FUZZ_REQUIRE(lean.problems.size() <= tv::kMostFaultsListed &&
                  lean.notes.size() <= tv::kMostFaultsListed);
  TV_FUZZ_REQUIRE(lean.unlistedProblems == 0 || lean.problems.size() == tv::kMostFaultsListed);
  for (const std::string& problem : lean.problems) {
    TV_FUZZ_REQUIRE(problem.starts_with("at ") && problem.find('\n') == std::string::npos);
  }

  tv::testing::MemFileSystem files;
  files.put("f.zoz", bytes);
  const tv::FileCheck check = tv::checkContainerFile(files, "f.zoz");
  if (!lean.container) {
    TV_FUZZ_REQUIRE(check.outcome == tv::FileCheck::Outcome::unreadable);
    return 0;
  }
  TV_FUZZ_REQUIRE(check.name == "f.zoz");
  TV_FUZZ_REQUIRE((check.outcome == tv::FileCheck::Outcome::sound) == lean.problems.empty());
  TV_FUZZ_REQUIRE(check.outcome != tv::FileCheck::Outcome::unreadable);
  std::size_t faultLines = 0;
  for (std::size_t at = 0; at < check.report.size();) {
    if (check.report.compare(at, 9, "fault at ") == 0) ++faultLines;
    const std::size_t end = check.report.find('\n', at);
    at = end == std::string::npos ? check.report.size() : end + 1;
  }
  TV_FUZZ_REQUIRE(faultLines == lean.problems.size());
  return 0;
}
