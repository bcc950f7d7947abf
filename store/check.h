// The check of a container file: a walk of its bytes by the layout alone,
// with none of the program's own node and record readers, so that it can
// also vouch for them.  It follows every sibling chain and record chain
// the file holds and reports, each with the file position it concerns,
// what does not hold: chains that loop or leave the file, nodes that
// disagree with where they lie, values or extents outside the file,
// counters of the header and of the nodes that disagree with the walk.
//
// Nothing here writes: checkContainerFile opens the file (and a journal
// beside it) for reading only, and a journal is described, never applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tv {

// The most fault lines (and note lines) a check keeps; the rest are
// counted only.
inline constexpr std::size_t kMostFaultsListed = 1000;

// What the walk of a container's bytes finds.
struct ContainerCheck {
  // False when the bytes are no container at all (no magic of ours); the
  // rest then says nothing, and problems holds the one reason.
  bool container = false;
  int format = -1;  // the head's format, -1 when the head does not tell
  // Faults, each "at POS: what", POS the decimal file position of the field
  // or structure concerned, the first kMostFaultsListed in the order the
  // walk meets them; empty when everything holds.  A path in a line that
  // has more than 11 names is shown by its first 4 and last 6.
  std::vector<std::string> problems;
  std::int64_t unlistedProblems = 0;  // faults after those, counted only
  // What the walk could not check, in the same form (protected entries).
  std::vector<std::string> notes;
  std::int64_t unlistedNotes = 0;
  int liveEntries = 0;       // live entries walked, protected ones included
  int liveRecords = 0;       // live records in the chains walked
  int protectedEntries = 0;  // live entries with a password
  std::string tree;          // one line per live entry: path, records (" key=length,length...")
  // What a copy of the container must hold the same: one line per live
  // entry that is not protected ("path width=W pre=P time=T", the time flag
  // as its records use it), then one line per live record ("  key: hex
  // hex ...", "-" for an empty value, "?" for one outside the file), in
  // chain order.  Stamps are left out.
  std::string contents;
  // One line per live entry with a password, as its node has it: path,
  // " records=" recordCount, " children=" childCount.
  std::string hidden;
};

// What lies behind the passwords of a container, as the caller knows it.
struct HiddenContents {
  int records = 0;  // live records of the protected entries and of every entry below them
  int entries = 0;  // live entries below the protected entries
};

// Walks the container bytes.  Protected entries are checked as far as
// their node goes; what lies below them is hidden and not walked, and the
// header's totals are then compared as far as the nodes' own counters
// allow (a total may exceed what is seen, never fall below it).  No byte
// is walked as two structures: a node or record block that lies over
// another is a fault.  The listings (tree, contents, hidden) hold every
// path in full and every value, so they grow with the depth and with
// values that many slots share: for the program's own files in the tests.
[[nodiscard]] ContainerCheck checkContainer(const std::string& bytes);

// The same walk for a container with passwords whose contents the caller
// knows: the header's totals must equal what the walk finds plus what lies
// hidden.
[[nodiscard]] ContainerCheck checkContainer(const std::string& bytes, const HiddenContents& hidden);

// The same walk without the listings (tree, contents and hidden stay
// empty), for a file from anywhere: its memory is the bytes and a few
// bytes more for each byte and each entry, its time linear in their
// number, whatever they hold.
[[nodiscard]] ContainerCheck checkContainerFaults(const std::string& bytes);

// What checking a container file gives, ready to be shown.
struct FileCheck {
  enum class Outcome {
    sound,       // no fault
    faulty,      // at least one fault
    unreadable,  // no such file, unreadable, or no container
  };
  Outcome outcome = Outcome::unreadable;
  std::string name;     // the file checked (after the default extensions)
  std::string report;   // sound or faulty: the lines of the report
  std::string failure;  // unreadable: why, one line without its newline

  // The exit status of a check: 0 sound, 1 faulty, 2 unreadable.
  [[nodiscard]] int exitStatus() const;
};

// Checks the container name, trying name, name + ".zoz" (unless it already
// ends so) and name + ".voz" as the open does, in the current directory
// only: the first that opens and starts with a container magic.  The
// report has one line per fault ("fault at POS: ..."), one per note
// ("note at POS: ..."; a protected entry, a journal left beside the file),
// and a last line that sums up.  Reads through files and opens nothing
// for writing.
[[nodiscard]] FileCheck checkContainerFile(platform::FileSystem& files, std::string_view name);

}  // namespace tv
