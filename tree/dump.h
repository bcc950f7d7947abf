// The dump: a container written out as a script of the program's own
// commands ("new", "waste", "md", "put", "cd"), which, run in an empty
// directory, makes a container of the same format and waste limit with the
// same live entries (names, widths, pre-allocations, time flags) and the
// same live records, every value byte for byte.  Deleted entries and
// records are not carried, and the stamps are those of the run: no command
// sets a stamp.  A password is never written; the contents of a protected
// entry are dumped only when its password is typed at the prompt.
//
// One line per command; a value is its own text where the typed-record
// rules read that text back unchanged, else a list of its bytes in
// hexadecimal ("uH8:48,69"), and an empty value between others is typed
// "P" (which leaves a value without a file empty).  What the commands
// cannot carry is left out and said so, in a comment line of the script
// and in the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "store/container.h"

namespace tv {

// Where a dump goes, one piece after another.
class DumpSink {
 public:
  DumpSink() = default;
  DumpSink(const DumpSink&) = delete;
  DumpSink& operator=(const DumpSink&) = delete;
  virtual ~DumpSink() = default;
  // Takes bytes; false when they could not all be kept, and the dump stops.
  [[nodiscard]] virtual bool write(std::string_view bytes) = 0;
};

// A sink that writes to an open file (not owned; it must stay open while
// the sink is in use).
class FileDumpSink final : public DumpSink {
 public:
  explicit FileDumpSink(platform::File& file) : file_(file) {}
  bool write(std::string_view bytes) override;

 private:
  platform::File& file_;
};

struct DumpOptions {
  // Ask the password of every protected entry that is not open already
  // (the current entry is), at the password prompt.  Without it, and for a
  // password refused or not given, the entry is made without its records
  // and the entries below it.
  bool askPasswords = false;
  // Asked before each entry: true stops the dump there (a quit signal,
  // say), cut short.  Null: the dump runs to its end.
  bool (*stopRequested)() = nullptr;
};

// What a dump carried and what it left out.
struct DumpResult {
  std::int64_t entries = 0;  // md lines written
  std::int64_t records = 0;  // put lines written
  // Paths of protected entries whose contents were left out.
  std::vector<std::string> protectedLeftOut;
  // One line for each other thing the commands cannot make as it is (an
  // entry name or geometry they refuse, a value they cannot write, a value
  // or chain that cannot be read): what it is and why.
  std::vector<std::string> notCarried;
  // Set when stopRequested stopped the dump before its end.
  bool stopped = false;

  // True when the script makes everything the container holds.
  [[nodiscard]] bool complete() const { return protectedLeftOut.empty() && notCarried.empty(); }
};

// Writes the script of the open container to sink: a few comment lines,
// "new" with the container's file name and format, "waste" (formats 1-3),
// then depth first for every live entry its "md" line and a "put" line for
// each of its live records, and a last "cd" to the current entry (or the
// top level).  Comment lines name every protected entry made without its
// contents and everything else left out; the last line counts what was
// written.  Reads the container only (a password asked is checked, never
// stored).  Returns false when the sink refused a write or the dump was
// stopped: the script is then cut short.  statusCode is left as it was
// found.
[[nodiscard]] bool dumpContainer(StoreHandle& store, DumpSink& sink, const DumpOptions& options,
                                 DumpResult& result);

// The command at the prompt: dumps the open container, asking the password
// of each protected entry, into fileName (created, or emptied; never the
// open container itself).  A file that cannot be opened shows the command
// file's entry TXT_NO_OUTPUT_FILE with its name, a write that falls short
// or a dump that platform::stopRequested stopped (a quit signal, a Ctrl-C)
// MessageTable entry 3 after it (the cut file is removed); both leave
// statusCode 3.  What the dump leaves out is shown as a notice each, and
// leaves a failure: 5 after a refused password, else 3.
void dumpToFileCommand(StoreHandle& store, const char* fileName);

// ---- The pieces, for tests ----

// The word that stores bytes as one value of a put line: with textAllowed,
// the text itself when the typed-record rules store it unchanged and it
// reads as text (printable ASCII and whole GB2312 characters, no prefix of
// a number list or a file, nothing that starts a comment, no quote at its
// end), else its bytes as a hexadecimal list: "uH8:" up to 32,766 bytes,
// "uH16:" (little-endian pairs) for an even length up to 65,532.  None for
// an empty value and for one that no word can store (a number list keeps
// at most 32,766 numbers).
[[nodiscard]] std::optional<std::string> valueWord(std::string_view bytes, bool textAllowed = true);

// The put line that stores values (one per value of the entry, empty ones
// included) as the record at address ("\a\b\7"), or none, with why set,
// when the commands cannot store them so: an empty value before the last
// filled one beyond the 32 positions of type letters, or a value no word
// can store.  The line is one the script runner reads as it is written.
[[nodiscard]] std::optional<std::string> putLine(std::string_view address,
                                                 std::span<const std::string> values,
                                                 std::string& why);

}  // namespace tv
