// Showing and exporting records: getRecord reads the values, writeValue
// turns each into one line.  Numbers are formatted by formatText with the
// formats below, never by printf; other values go out byte for byte.
#include "tree/display.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/format.h"
#include "console/number_list.h"
#include "platform/platform.h"
#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/stamps.h"
#include "tree/paths.h"
#include "tree/typed.h"

namespace tv {

namespace {

// The element format of each number type, 0-11; the 16-bit ones print the
// low 16 bits of the widened element.
constexpr const char* kElementFormats[] = {
    "%d,", "%d,", "%ld,", "%u,", "%u,", "%lu,", "%x,", "%x,", "%lx,", "%x,", "%x,", "%lx,",
};
constexpr const char kArchiveSignature[] = "PK";
constexpr const char kRecordLineFormat[] = "%-15ld%-15ld%-30s\n";

// Types 0-2 and 6-8 widen their elements with the sign.
bool signedType(int type) { return type % 6 < 3; }

// Element i of a list of elements of size bytes, widened to 32 bits.
std::int32_t elementAt(const std::uint8_t* bytes, std::size_t size, std::size_t i, int type) {
  std::uint32_t value = 0;
  for (std::size_t b = 0; b < size; ++b) {
    value |= static_cast<std::uint32_t>(bytes[i * size + b]) << (8 * b);
  }
  if (signedType(type) && size < 4) {
    const std::uint32_t signBit = 1u << (8 * size - 1);
    if ((value & signBit) != 0) value |= ~((signBit << 1) - 1);
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string numberText(const std::uint8_t* bytes, std::size_t length, int type) {
  const std::size_t size = numberElementSize(type);
  const std::size_t count = length / size;
  const char* format = kElementFormats[type];
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t element = elementAt(bytes, size, i, type);
    text += size == 4 ? formatText(format, {FormatArg::number32(element)})
                      : formatText(format, {FormatArg::number16(static_cast<std::int16_t>(
                                               static_cast<std::uint16_t>(element)))});
  }
  if (!text.empty()) text.pop_back();  // no ',' after the last element
  return text;
}

namespace {

// What an export writes, collected in memory, so that the file gets all of
// it in one write when the record is done.
class CollectedFile final : public platform::File {
 public:
  explicit CollectedFile(std::string& bytes) : bytes_(bytes) {}
  std::size_t read(void*, std::size_t) override { return 0; }
  bool write(const void* data, std::size_t size) override {
    bytes_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool seek(std::int64_t) override { return false; }
  std::int64_t tell() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t length() override { return static_cast<std::int64_t>(bytes_.size()); }
  bool flush() override { return true; }
  bool sync() override { return true; }
  bool close() override { return true; }

 private:
  std::string& bytes_;
};

// Opens the named export file for writing from its start.  An existing file
// is opened as it is and cut to its new length once it is written
// (putCollected): emptying a file that has contents makes the file system
// put it on the disk, each time.
std::unique_ptr<platform::File> openNamedExport(const char* name) {
  auto& files = platform::files();
  if (auto file = files.open(name, platform::OpenMode::readWrite)) return file;
  return files.open(name, platform::OpenMode::create);
}

// Puts bytes in the export file: at the end of the file that export and
// dump add to, or as the whole of a named file.  False when the file did not
// take them.
bool putCollected(platform::File& file, const std::string& bytes, bool named) {
  if (!named) return bytes.empty() || file.write(bytes.data(), bytes.size());
  if (!bytes.empty() && !file.writeAt(0, bytes.data(), bytes.size())) return false;
  const auto size = static_cast<std::int64_t>(bytes.size());
  return file.length() <= size || file.truncate(size);
}

}  // namespace

void ValueOutput::write(std::string_view bytes) {
  if (file_ == nullptr) {
    platform::console().write(bytes);
    return;
  }
  if (ok_ && !bytes.empty() && !file_->write(bytes.data(), bytes.size())) ok_ = false;
}

void ValueOutput::endLine() { write(file_ != nullptr ? "\r\n" : "\n"); }

void writeValue(Value& value, int type, ValueOutput& output) {
  if (value.data == nullptr) return;
  const std::size_t length = value.length != 0 ? value.length : std::strlen(value.data);
  const std::string_view bytes(value.data, length);
  if (type >= 0 && type <= kLastNumberType) {
    output.write(numberText(reinterpret_cast<const std::uint8_t*>(bytes.data()), length, type));
  } else {
    if (type == kArchiveType) output.write(kArchiveSignature);
    output.write(bytes);
  }
  output.endLine();
  value.owned.reset();
  value.data = nullptr;
  value.length = 0;
}

void showRecord(StoreHandle& store, const char* address, const char* fileName, std::int16_t code) {
  std::int32_t key = 0;
  NodeRef node(store, parseRecordRef(&store, address, key));
  node.keepAfter();  // the next record line may name the same entry
  if (statusCode == kStatusOk) {
    std::unique_ptr<platform::File> file;
    const bool toFile = code == kCmdExport || code == kCmdDump;
    const char* name = fileName != nullptr ? fileName : kExportFileName;
    if (toFile) {
      // The open container itself is never an output file: emptying it
      // under the program would destroy it.
      bool isContainer = false;
      if (auto existing = platform::files().open(name, platform::OpenMode::readBinary)) {
        auto a = existing->identity();
        auto b = store.file ? store.file->identity() : std::nullopt;
        isContainer = a && b && *a == *b;
      }
      if (!isContainer) {
        file = fileName != nullptr ? openNamedExport(name)
                                   : platform::files().open(name, platform::OpenMode::append);
      }
      if (!file) {
        statusCode = kStatusFileFailed;
        // A link, a FIFO or a device at the name is never written through
        // (nor waited on), and the line says what it is.
        if (const std::string kind = platform::files().nonFileKind(name);
            !kind.empty() && kind != "a directory") {
          activePrinter()((std::string(name) + " is " + kind + ", not a file: not used.").c_str(),
                          nullptr, MSG_NEWLINE);
          return;
        }
        activePrinter()(
            formatText(commandText(TXT_NO_OUTPUT_FILE), {FormatArg::text(name)}).c_str(), nullptr,
            MSG_NEWLINE);
        return;
      }
    }

    std::string collected;
    CollectedFile sink(collected);
    ValueOutput output(file ? &sink : nullptr);
    const std::size_t dau = node && node->dau > 0 ? static_cast<std::size_t>(node->dau) : 0;
    std::vector<Value> values(dau);
    bool found = false;
    if (node) {
      found = getRecord(store, *node, key, values, true);
    } else {
      // The root holds no records.
      statusCode = kStatusNoRecord;
      showMessage(key, messageText(MSG_NO_RECORD), MSG_PLAIN);
    }
    if (found) {
      for (std::size_t i = 0; i < dau; ++i) {
        // Value i takes character i of typeString.  Storing skips the
        // separator after a list letter ("o;i"), so the two agree only
        // when no list value comes before the last value.
        const int type = code == kCmdDump ? kRawType : typeNumber(typeLetterAt(i));
        writeValue(values[i], type, output);
      }
    }
    freeValues(values);

    if (file) {
      // Every record written ends with an empty line; a missing record
      // leaves the file as the open made it.
      if (found) output.endLine();
      const bool put = putCollected(*file, collected, fileName != nullptr);
      const bool closed = file->close();
      if (!put || !closed) {
        statusCode = kStatusFileFailed;
        activePrinter()(messageText(MSG_FILE_FAILED), name, MSG_NEWLINE);
      }
    }
  } else if (const char* text = badKeyText(statusCode)) {
    // A key that is no number, or none a key can be.
    activePrinter()(text, address, 0);
  }
}

void recordLine(StoreHandle& store, EntryNode& node, const std::uint8_t* record) {
  const bool stamped = node.timeFlag != 0;
  const std::size_t header = stamped ? kStampedRecordHeader : kPlainRecordHeader;
  const std::string stamp =
      stamped ? formatStamp(getU32(record + kSlotStampOffset), store.flags) : std::string();
  std::uint32_t size = 0;
  const std::size_t cells = node.dau > 0 ? static_cast<std::size_t>(node.dau) : 0;
  for (std::size_t i = 0; i < cells; ++i) {
    size += getU16(record + header + kValueRefSize * i + kValueRefCapacityOffset);
  }
  platform::console().write(formatText(
      kRecordLineFormat,
      {FormatArg::number32(getI32(record + kSlotKeyOffset)),
       FormatArg::number32(static_cast<std::int32_t>(size)), FormatArg::text(stamp.c_str())}));
}

}  // namespace tv
