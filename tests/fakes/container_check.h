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
};

// Walks the container bytes.  Entries with a password are counted, but
// what lies below them is hidden and not walked.
ContainerCheck checkContainer(const std::string& bytes);

}  // namespace tv::testing
