// Standard output's write errors, and the program's end after one.
//
// SIGPIPE is ignored while the program runs (a closed pipe must not kill it
// with a container open), so a reader that has gone shows as EPIPE like
// any other failed write.  Every writer to standard output notes its first
// failure here; the program's last step, once the container is closed,
// acts on it.  Not for the console's other streams (standard error).
#pragma once

#include <string_view>

namespace tv::platform {

// Notes that a write to standard output failed with error (an errno value;
// 0, a failure without a reason, counts as EIO).  Only the first error
// noted is kept.
void noteOutputError(int error);

// The first error noted, 0 when none.
[[nodiscard]] int outputError();

// Writes bytes to standard output through the C library's buffer.  False,
// with the error noted, when the library refused them.
bool writeStandardOutput(std::string_view bytes);
// Hands on what the C library buffers for standard output.  False, with
// the error noted, when any of what was written so far did not arrive.
bool flushStandardOutput();

// The program's last step, after the container is closed and the console
// is gone.  Flushes and closes the C library's standard output, then:
// with no error noted, returns status; after EPIPE (the reader has gone)
// ends the process without a word by SIGPIPE, as a tool ends that the
// signal kills (its default action put back and the signal unblocked
// first), and does not return; after any other error writes
// "tessaravault: write error on standard output: " and the error's text
// on standard error and returns status, or 1 for a status of 0.
// REQUIRES: nothing writes to standard output afterwards.
[[nodiscard]] int finishStandardOutput(int status);

// Forgets the error noted (for tests).
void resetOutputError();

}  // namespace tv::platform
