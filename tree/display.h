// Showing and exporting records: the values of one record turned back into
// text (number lists) or raw bytes, one value per line, on the console or
// in a file; and the one-line summary of a record in an entry's listing.
// Building values from text is in tree/typed.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "store/container.h"
#include "store/records.h"
#include "tree/node.h"

namespace tv {

// The file that export and dump append to when no file is named.
inline constexpr const char kExportFileName[] = "Display.txt";

// Where writeValue writes: the console, or an open file.
class ValueOutput {
 public:
  // file null: the console.  A file is not owned and must stay open while
  // this output is in use.
  explicit ValueOutput(platform::File* file = nullptr) : file_(file) {}

  // Writes bytes unchanged (NULs included).
  void write(std::string_view bytes);
  // Ends a line: "\r\n" in a file; "\n" on the console, which starts a new
  // row at '\n' by itself.
  void endLine();
  // False once a write to the file fell short.
  bool ok() const { return ok_; }

 private:
  platform::File* file_;
  bool ok_ = true;
};

// Writes one value and its line end, then releases the value's data.  A
// value without data writes nothing at all.  Types 0-11: the whole elements
// of the list (a trailing part is ignored) in the type's decimal or
// lower-case hexadecimal form, with a ',' between them; other types: the
// bytes unchanged, for type 14 after "PK".
void writeValue(Value& value, int type, ValueOutput& output);

// The number list of type (0-11) as writeValue shows it, without the line
// end: its whole elements in the type's decimal or lower-case hexadecimal
// form with a ',' between them ("" when no element is whole).
[[nodiscard]] std::string numberText(const std::uint8_t* bytes, std::size_t length, int type);

// type, export, dump (code kCmdType, kCmdExport, kCmdDump): shows the
// record at address on the console (type: values typed by
// commandState.typeString), or writes it to fileName (created or emptied)
// or, without a name, appends it to kExportFileName (export typed, dump
// every value raw); a file gets an empty line after the
// record, and is opened, emptied and closed even when the record is missing.
// A file that cannot be opened shows the command file's entry
// TXT_NO_OUTPUT_FILE with its name and nothing is read or written
// (statusCode 3); so does a write that falls short, with MessageTable
// entry 3.  An address that does not resolve is reported by the resolution
// (statusCode 11 here: MessageTable entry 11 after the address).
void showRecord(StoreHandle& store, const char* address, const char* fileName, std::int16_t code);

// Prints the listing line of one record on the console: its key, the sum
// of its values' capacities and, for a stamped entry, its stamp.
// REQUIRES: record holds the node's recSize bytes of one slot.
void recordLine(StoreHandle& store, EntryNode& node, const std::uint8_t* record);

}  // namespace tv
