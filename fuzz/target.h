// The entry point every fuzz target defines: one run over one input.  Under
// libFuzzer the fuzzer calls it; in the tests the replay driver
// (replay_main.cc) calls it once for every file of a corpus.  A target
// returns 0, and aborts on a fault that a check of its own finds.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#include <cstdio>
#include <cstdlib>

namespace tv::fuzz {

// Reports a failed check of a target, with where it stands, and aborts, so
// that libFuzzer keeps the input and the replay fails.
[[noreturn]] inline void fail(const char* check, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, check);
  std::abort();
}

}  // namespace tv::fuzz

// A target's own check.  A macro, so that the report names the line.
#define TV_FUZZ_REQUIRE(ok) ((ok) ? (void)0 : ::tv::fuzz::fail(#ok, __FILE__, __LINE__))
