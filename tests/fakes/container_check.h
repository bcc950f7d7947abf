// An independent reader of container files for tests: it walks the bytes of
// a container by the layout tables alone (none of the program's readers)
// and reports every counter of the header and of the live nodes that does
// not agree with what the walk finds.
#pragma once

#include <string>
#include <vector>

namespace tv::testing {

struct ContainerCheck {
  std::vector<std::string> problems;  // empty when everything agrees
  int liveEntries = 0;
  int liveRecords = 0;
  std::string tree;  // one line per live entry: path, records (key=lengths...)
  // What a copy of the container must hold the same: one line per live
  // entry ("path width=W pre=P time=T"; the time flag as records use it),
  // then one line per live record ("  key: hex hex ..."; "-" for an empty
  // value), entries and records in chain order.  Stamps are left out.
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

// Walks the container bytes.  Entries with a password are counted, but
// what lies below them is hidden and not walked.
ContainerCheck checkContainer(const std::string& bytes);

// The same walk for a container with passwords whose contents the caller
// knows: a protected entry's own record count is taken as its node has it
// (its chain is hidden), and the header's totals must equal what the walk
// finds plus what lies hidden.
ContainerCheck checkContainer(const std::string& bytes, const HiddenContents& hidden);

}  // namespace tv::testing
