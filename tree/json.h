// The tree of an open container as one JSON document, for other programs:
// every entry with its name, path, counts, stamp, records and children,
// every value with its length and in the form that keeps it whole (typed
// text, text, or base64).  The document goes to a sink piece by piece; it
// is valid JSON whatever the file holds.  Reading only: nothing here
// writes to the container.
//
// The document (keys always in this order; indented two blanks a level):
//   document := {"format": N, "version": TEXT, "path": TEXT,
//                "entries": [entry*], ("damaged": true)?}
//   entry    := {"name": TEXT, ("nameBase64": B64,)? "path": TEXT,
//                "counts": {"records": N, "children": N | null, "bytes": N},
//                "stamp": ISO | null, "protected": BOOL,
//                ("records": [record*], "children": [entry*],)?
//                ("damaged": true)?}
//   record   := {"key": N, ("stamp": ISO | null,)? "values": [value*]}
//   value    := {"length": N, "form": FORM, ("type": LETTER,)? BODY,
//                ("damaged": true)?}
//   FORM     := "typed" (BODY "text": the numbers as `type` shows them)
//             | "list"  (BODY "items": [TEXT*], the texts between the NULs)
//             | "text"  (BODY "text": TEXT)
//             | "base64" (BODY "base64": B64)
// "entries" holds the top-level entries, or the one entry that the path
// names.  A protected entry whose password was not given has no "records"
// and "children".  "children" counts are null in format 0, whose nodes do
// not keep them.  "damaged" marks what could not be read whole: a record
// chain with a block that cannot be read, a chain of entries that leads
// back to an entry met before (the walk ends it there), a value whose bytes
// lie past the end of the file (the bytes that could be read are given), a
// value that with the values written before it would take more bytes than
// the file holds (values that share their bytes; none of its bytes are
// given).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/container.h"

namespace tv {

// Where the document goes.  write gets the text in pieces of any size, in
// order; the pieces together are the document.
class JsonSink {
 public:
  JsonSink() = default;
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;
  virtual ~JsonSink() = default;
  virtual void write(std::string_view text) = 0;
};

// Writes the document of the container's whole tree (path null, empty, or
// naming the top level) or of the entry that path names, resolved as the
// program resolves paths from the top level: '\' or '/' between names,
// ".." and the rest, names in any letter case, nothing found below a
// protected entry.  With askPasswords every protected entry met asks for
// its password at the console; a right one shows its records and children,
// a wrong one or Esc says so and goes on with the entry kept closed.
// Without it protected entries stay closed and nothing is asked.
// Returns false, with nothing written, when path names no entry
// (statusCode as the resolution left it; nothing is reported); true once
// the document is written.
// REQUIRES: no entry is current (the walk starts at the top level).
[[nodiscard]] bool writeTreeJson(StoreHandle& store, const char* path, bool askPasswords,
                                 JsonSink& sink);

// ---- The pieces of the document, for tests ----

// text (UTF-8) as a JSON string: in quotes, with '"', '\' and every
// control character escaped.
[[nodiscard]] std::string jsonString(std::string_view text);

// The bytes as UTF-8 when they are text: printable ASCII, tabs and line
// ends, and the two-byte characters of GB2312.  None for any other byte
// (a NUL, another control character, a byte that starts no GB2312
// character, a character cut off at the end).
[[nodiscard]] std::optional<std::string> textOf(std::string_view bytes);

// The value object of bytes as a value of type (a type number of
// tree/typed.h; -1 for none): typed when the type is a number type and the
// bytes are whole elements of it, a list when it is a list type and every
// string of it is text, else text when the bytes are text, else base64.
[[nodiscard]] std::string valueJson(std::string_view bytes, int type);

}  // namespace tv
