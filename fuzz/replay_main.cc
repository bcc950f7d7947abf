// The replay driver: a fuzz target built without libFuzzer.  It runs
// LLVMFuzzerTestOneInput once over every file named on the command line and
// every file below each directory named there (in name order, so a run is
// repeatable), which is how the test suite plays the seed corpora.  A
// target that finds a fault aborts, and so ends the run with a failure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/target.h"

namespace {

namespace fs = std::filesystem;

// The regular files a command-line argument names: itself, or every file
// below it.  Empty when there is nothing there.
std::vector<fs::path> inputsOf(const fs::path& argument) {
  std::vector<fs::path> found;
  std::error_code error;
  if (fs::is_regular_file(argument, error)) {
    found.push_back(argument);
  } else if (fs::is_directory(argument, error)) {
    for (const auto& entry : fs::recursive_directory_iterator(argument, error)) {
      if (entry.is_regular_file(error)) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir or file>...\n", argv[0]);
    return 2;
  }
  std::size_t runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::vector<fs::path> inputs = inputsOf(argv[i]);
    if (inputs.empty()) {
      // A corpus that went missing must not pass as a clean replay.
      std::fprintf(stderr, "%s: no input files\n", argv[i]);
      return 2;
    }
    for (const fs::path& input : inputs) {
      std::ifstream in(input, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot read\n", input.c_str());
        return 2;
      }
      // A copy of exactly the input's size, so that a read past its end is
      // caught by the sanitizers as it is under libFuzzer.
      // An empty input still gets a valid pointer, as libFuzzer gives one.
      std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
      static const std::uint8_t kNothing = 0;
      (void)LLVMFuzzerTestOneInput(data.empty() ? &kNothing : data.data(), data.size());
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return 0;
}
