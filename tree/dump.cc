// The dump: the walk writes one command line per entry and per record, as
// it goes, so that a container of any size takes no more memory than its
// largest record.  Every line is checked against the rules the script
// runner reads it by (the line is trimmed, "//" and "rem " start a
// comment) before it is written.
#include "tree/dump.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "console/format.h"
#include "console/text.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/format.h"
#include "store/records.h"
#include "tree/create.h"
#include "tree/node.h"
#include "tree/password.h"
#include "tree/paths.h"
#include "tree/typed.h"
#include "tree/walk.h"

namespace tv {

namespace {

constexpr int kFirstWasteFormat = 1;  // the header rest holds the waste limit
// The positions of typeString that a type letter can take: the letters of
// the values from the first on.
constexpr std::size_t kTypedPositions = sizeof(CommandState::typeString) - 1;
// A number list keeps at most this many numbers.
constexpr std::size_t kMostListNumbers = 32766;
// The name a container gets when its own cannot be written as a word.
constexpr char kFallbackName[] = "rebuilt.zoz";
// The word of an empty value typed "P": no file, so no bytes.
constexpr char kEmptyWord[] = "-";

// The bytes that end a line for the readers of a script and of batch
// input: a name or value that holds one would end the line there, and what
// follows would run as a command of its own.
constexpr char kLineEnds[] = "\r\n\x1b";

// True when the script runner reads line as it is: no byte in it ends a
// line, trimming leaves it whole and no comment starts in it.
bool lineSurvives(const std::string& line) {
  if (line.find_first_of(kLineEnds) != std::string::npos) return false;
  std::vector<char> copy(line.begin(), line.end());
  copy.push_back('\0');
  if (trimLine(copy.data()) != line.size()) return false;
  return !stripComment(copy.data()) && std::strlen(copy.data()) == line.size();
}

char foldCase(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  return std::equal(end.begin(), end.end(), tail.begin(),
                    [](char a, char b) { return foldCase(a) == foldCase(b); });
}

// True for a byte of a GB2312 character (two of them make one).
bool isChineseByte(unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; }

// True when a word of these bytes is stored as them, and reads as text:
// printable ASCII and whole GB2312 characters (a blank or a control byte
// would part or end the word; other bytes are no text to read), no prefix
// that makes it a number list or a file, no "//", no "rem" that a blank
// after it makes a comment, and no quote at its end, which trimming would
// take.
bool storesAsText(std::string_view bytes) {
  if (bytes.empty()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte > 0x20 && byte < 0x7F) continue;
    if (!isChineseByte(byte) || i + 1 == bytes.size() ||
        !isChineseByte(static_cast<unsigned char>(bytes[i + 1]))) {
      return false;
    }
    ++i;
  }
  for (std::size_t type = 1; type < kTypePrefixes.size(); ++type) {
    if (bytes.starts_with(kTypePrefixes[type])) return false;
  }
  if (bytes.starts_with(kIncludePrefix)) return false;
  if (bytes.find("//") != std::string_view::npos) return false;
  if (endsWithIgnoringCase(bytes, "rem") && (bytes.size() == 3 || bytes[bytes.size() - 4] == '='))
    return false;
  return bytes.back() != '"';
}

// Appends value as digits lower-case hexadecimal digits, zeros in front.
void appendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15u];
}

// Bytes as printable text for a comment line: control bytes become '?'.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) ch = '?';
  }
  return out;
}

std::string counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The base of a container's path: after its last '\' or '/'.
std::string baseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The md line that makes node at path as it is, or none when md cannot
// (a geometry it would store otherwise).
std::optional<std::string> mdLine(StoreHandle& store, const EntryNode& node,
                                  const std::string& path) {
  if (node.preAlloc == 0 || storedWidth(store.formatVersion, node.widthCode) != node.widthCode)
    return std::nullopt;
  std::string line = "md " + path;
  if (store.formatVersion >= kStructuredFormat) {
    // Options: a width and a pre-allocation given as plain numbers are read
    // only when no option follows them, and the time flag is one.
    line += " -&=" + std::to_string(node.widthCode) + " -n=" + std::to_string(node.preAlloc);
    if (node.timeFlag == 1) line += " -y";
    if (node.timeFlag > 1) line += " -y=" + std::to_string(node.timeFlag);
  } else {
    // The record size, which says whether records are stamped.
    line += " " + std::to_string(node.widthCode) + " " + std::to_string(node.preAlloc);
  }
  if (!entryGeometryFits(store.formatVersion, node.widthCode, node.preAlloc, node.timeFlag))
    return std::nullopt;
  return line;
}

// One dump in progress: the walk's context.
class DumpRun {
 public:
  DumpRun(StoreHandle& store, DumpSink& sink, const DumpOptions& options, DumpResult& result)
      : store_(store), sink_(sink), options_(options), result_(result) {
    if (store.currentEntry != nullptr) currentPos_ = store.currentEntry->selfPos;
  }

  // Writes one line; false once the sink has refused one.
  bool writeLine(std::string_view line) {
    if (!sinkOk_) return false;
    sinkOk_ = sink_.write(line) && sink_.write("\n");
    return sinkOk_;
  }
  bool sinkOk() const { return sinkOk_; }

  void leaveOut(const std::string& what) {
    result_.notCarried.push_back(printable(what));
    (void)writeLine("// Left out: " + result_.notCarried.back());
  }

  // The walk's step for one live entry.
  std::int16_t entry(EntryNode& node) {
    if (!sinkOk_) return 1;
    if (options_.stopRequested != nullptr && options_.stopRequested()) {
      result_.stopped = true;
      return 1;
    }
    const std::string path = pathOf(node);
    const std::string_view name = nodeName(node);

    char field[sizeof node.name] = {};
    const std::size_t capacity = nameCapacity(store_.formatVersion);
    const std::string nameText(name);
    if (!checkName(field, nameText.c_str(), capacity) || std::strlen(field) != name.size()) {
      statusCode = kStatusOk;
      leaveOut(path + " and what is below it: md does not take that name");
      return 0;
    }
    if (name.find_first_of(kLineEnds) != std::string_view::npos) {
      leaveOut(path + " and what is below it: its name holds a byte that ends a line");
      return 0;
    }
    std::string folded(name);
    for (char& ch : folded) ch = foldCase(ch);
    if (!namesUnder_[node.parentPos].insert(folded).second) {
      leaveOut(path + " and what is below it: an entry before it there has that name");
      return 0;
    }
    const std::optional<std::string> make = mdLine(store_, node, path);
    if (!make || !lineSurvives(*make)) {
      leaveOut(path + " and what is below it: md cannot make an entry of its geometry");
      return 0;
    }

    const bool isProtected = node.passHash != 0;
    bool open = !isProtected || node.passAccum != 0;
    if (!open && options_.askPasswords) {
      if (checkPassword(store_, node)) {
        unpackNode(store_, node);
        open = true;
      }
      statusCode = kStatusOk;
    }
    if (isProtected && open) {
      (void)writeLine("// " + printable(path) + " has a password: it is made here without one.");
    } else if (isProtected) {
      result_.protectedLeftOut.push_back(path);
      (void)writeLine("// " + printable(path) +
                      " has a password that was not given: it is made here without its records "
                      "and the entries below it.");
    }
    if (!writeLine(*make)) return 1;
    ++result_.entries;
    if (node.selfPos == currentPos_) currentPath_ = path;
    if (!open) return 0;
    records(node, path);
    return sinkOk_ ? -1 : 1;
  }

  // The last lines: back to the entry that was current, and what the
  // dump holds.
  void finish() {
    (void)writeLine("cd " + (currentPath_.empty() ? std::string("\\") : currentPath_));
    if (!result_.protectedLeftOut.empty()) {
      std::string names;
      for (const std::string& path : result_.protectedLeftOut) names += " " + printable(path);
      (void)writeLine("// Made without their contents, as their passwords were not given:" + names);
    }
    if (!result_.notCarried.empty()) {
      (void)writeLine(
          "// Left out, as said above: " +
          counted(static_cast<std::int64_t>(result_.notCarried.size()), "thing", "things") + ".");
    }
    (void)writeLine("// End of the dump: " + counted(result_.entries, "entry", "entries") + ", " +
                    counted(result_.records, "record", "records") + ".");
  }

 private:
  // The full path of node, from its parent's as the walk hands it down; an
  // entry the walk reaches otherwise (a damaged file) gets its path from
  // its parent links.  One path is kept, that of the walk's place, so that
  // a deep tree costs its depth once, not once a level.
  std::string pathOf(EntryNode& node) {
    if (pathIsName(node)) {
      open_.clear();
    } else {
      while (!open_.empty() && open_.back().first != node.parentPos) open_.pop_back();
    }
    if (open_.empty() && !pathIsName(node)) {
      path_ = fullPath(store_, node);
    } else {
      path_.resize(open_.empty() ? 0 : open_.back().second);
      path_ += '\\';
      path_.append(nodeName(node));
    }
    open_.emplace_back(node.selfPos, path_.size());
    return path_;
  }

  // The put lines of node's live records, block by block in chain order.
  void records(EntryNode& node, const std::string& path) {
    std::unordered_set<std::int32_t> keys;
    node.chainCursor = node.dataPos;
    while (node.chainCursor > 0 && sinkOk_) {
      std::optional<std::vector<std::uint8_t>> block = nextBlock(store_, node);
      if (!block) {
        leaveOut("records of " + path + ": a block of them cannot be read");
        break;
      }
      for (std::size_t i = 0; i < node.preAlloc && sinkOk_; ++i) {
        const std::uint8_t* slot = block->data() + i * std::size_t{node.recSize};
        if (slot[node.recHeaderSize - 1u] != kSlotLive) continue;
        record(node, path, slot, keys);
      }
    }
    node.chainCursor = 0;
    statusCode = kStatusOk;
  }

  void record(EntryNode& node, const std::string& path, const std::uint8_t* slot,
              std::unordered_set<std::int32_t>& keys) {
    const std::int32_t key = getI32(slot);
    const std::string address = path + "\\" + std::to_string(key);
    if (!keys.insert(key).second) {
      leaveOut(address + ": a record before it has that key");
      return;
    }
    // The value cells the slot holds.
    const std::size_t size = node.recSize;
    const std::size_t header = node.recHeaderSize;
    const std::size_t room = size > header ? (size - header) / kValueRefSize : 0;
    const std::size_t dau = node.dau > 0 ? static_cast<std::size_t>(node.dau) : 0;
    const std::size_t count = std::min(dau, room);
    values_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const ValueRef ref = getValueRef(slot + node.recHeaderSize + kValueRefSize * i);
      if (ref.length > valueBytesLeft_) {
        // No byte of a sound file is in two live values: these share bytes,
        // and a file of a few kilobytes would make gigabytes of script.
        leaveOut(address + ": value " + std::to_string(i + 1) +
                 " and the values before it take more bytes than the file holds");
        return;
      }
      valueBytesLeft_ -= ref.length;
      std::string& value = values_[i];
      value.resize(ref.length);
      if (ref.length == 0) continue;
      if (readAt(store_, value.data(), 1, ref.length, ref.position) != ref.length) {
        leaveOut(address + ": value " + std::to_string(i + 1) + " cannot be read whole");
        return;
      }
    }
    std::string why;
    const std::optional<std::string> line = putLine(address, values_, why);
    if (!line) {
      leaveOut(address + ": " + why);
      return;
    }
    if (writeLine(*line)) ++result_.records;
  }

  StoreHandle& store_;
  DumpSink& sink_;
  const DumpOptions& options_;
  DumpResult& result_;
  bool sinkOk_ = true;
  // The entries above the walk's place, outermost first: position, and
  // where its path ends in path_.
  std::vector<std::pair<std::int32_t, std::size_t>> open_;
  std::string path_;  // the path of the entry the walk stands at
  // The names (letters folded) made so far under each parent position.
  std::unordered_map<std::int32_t, std::unordered_set<std::string>> namesUnder_;
  std::int32_t currentPos_ = 0;      // the current entry's position; 0 at the top level
  std::string currentPath_;          // its path once it is made
  std::vector<std::string> values_;  // the values of the record being written
  // The bytes that the values still to be written may take.
  std::int64_t valueBytesLeft_ = store_.fileEnd;
};

std::int16_t dumpEntryStep(StoreHandle&, EntryNode& node, void* context) {
  return static_cast<DumpRun*>(context)->entry(node);
}

}  // namespace

bool FileDumpSink::write(std::string_view bytes) {
  return bytes.empty() || file_.write(bytes.data(), bytes.size());
}

std::optional<std::string> valueWord(std::string_view bytes, bool textAllowed) {
  if (bytes.empty()) return std::nullopt;
  if (textAllowed && storesAsText(bytes)) return std::string(bytes);
  std::string word;
  if (bytes.size() <= kMostListNumbers) {
    word.reserve(4 + 3 * bytes.size());
    word = kTypePrefixes[9];  // "uH8:": unsigned bytes in hexadecimal
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) word += ',';
      appendHex(word, static_cast<unsigned char>(bytes[i]), 2);
    }
    return word;
  }
  if (bytes.size() % 2 == 0 && bytes.size() / 2 <= kMostListNumbers) {
    word.reserve(5 + 5 * bytes.size() / 2);
    word = kTypePrefixes[10];  // "uH16:": unsigned 16-bit numbers, low byte first
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      if (i > 0) word += ',';
      const unsigned low = static_cast<unsigned char>(bytes[i]);
      const unsigned high = static_cast<unsigned char>(bytes[i + 1]);
      appendHex(word, low | high << 8, 4);
    }
    return word;
  }
  return std::nullopt;
}

std::optional<std::string> putLine(std::string_view address, std::span<const std::string> values,
                                   std::string& why) {
  std::size_t filled = 0;  // the values up to the last one that holds bytes
  for (std::size_t j = 0; j < values.size(); ++j) {
    if (!values[j].empty()) filled = j + 1;
  }
  // Values after the last word stay empty; a record of empty values alone
  // takes one word, typed "P", so that put does not ask for them.
  if (filled == 0) return "put.P " + std::string(address) + " " + kEmptyWord;

  std::string letters;
  bool typed = false;
  for (std::size_t j = 0; j < filled; ++j) {
    if (!values[j].empty()) continue;
    if (j >= kTypedPositions) {
      why = "value " + std::to_string(j + 1) +
            " is empty, and only the first 32 values of a record can be typed empty";
      return std::nullopt;
    }
    typed = true;
  }
  if (typed) {
    for (std::size_t j = 0; j < std::min(filled, kTypedPositions); ++j) {
      letters += values[j].empty() ? 'P' : '-';
    }
  }

  for (bool textAllowed : {true, false}) {
    std::string line = typed ? "put." + letters : "put";
    line += ' ';
    line += address;
    for (std::size_t j = 0; j < filled; ++j) {
      line += ' ';
      if (values[j].empty()) {
        line += kEmptyWord;
        continue;
      }
      const std::optional<std::string> word = valueWord(values[j], textAllowed);
      if (!word) {
        why = "value " + std::to_string(j + 1) + " of " + std::to_string(values[j].size()) +
              " bytes is no text, and a number list holds at most 32,766 numbers";
        return std::nullopt;
      }
      line += *word;
    }
    if (lineSurvives(line)) return line;
  }
  why = "the put line would not be read as it is written";
  return std::nullopt;
}

bool dumpContainer(StoreHandle& store, DumpSink& sink, const DumpOptions& options,
                   DumpResult& result) {
  const StatusCode statusBefore = statusCode;
  DumpRun run(store, sink, options, result);

  const std::string ownName = baseName(store.path);
  std::string name = ownName;
  std::string makeLine = "new " + name + " -v=" + std::to_string(store.formatVersion);
  const bool nameFits =
      !name.empty() && name[0] != '-' && storesAsText(name) && lineSurvives(makeLine);
  if (!nameFits) {
    name = kFallbackName;
    makeLine = "new " + name + " -v=" + std::to_string(store.formatVersion);
  }
  (void)run.writeLine("// " + printable(ownName) + ", a container of format " +
                      std::to_string(store.formatVersion) + " (" + printable(store.versionText) +
                      "), as commands.");
  (void)run.writeLine(
      "// Run in an empty directory, it makes the container again; the stamps are those of the "
      "run.");
  if (!nameFits) {
    (void)run.writeLine("// Its name is not one word of a command line: it is made as " + name +
                        ".");
  }
  (void)run.writeLine(makeLine);
  if (store.formatVersion >= kFirstWasteFormat) {
    (void)run.writeLine("waste " + std::to_string(store.header.wasteLimit));
  }

  (void)walkTree(store, store.header.rootEntry, dumpEntryStep, &run, false);
  // A dump cut short has no last lines: its end shows that it is whole.
  if (!result.stopped) run.finish();
  statusCode = statusBefore;
  return run.sinkOk() && !result.stopped;
}

void dumpToFileCommand(StoreHandle& store, const char* fileName) {
  const char* name = fileName != nullptr ? fileName : "";
  const MessagePrinter print = activePrinter();
  auto refuseFile = [&] {
    statusCode = kStatusFileFailed;
    print(formatText(commandText(TXT_NO_OUTPUT_FILE), {FormatArg::text(name)}).c_str(), nullptr,
          MSG_NEWLINE);
  };
  auto& files = platform::files();
  // The open container itself is never the output: emptying it under the
  // program would destroy it.
  if (auto existing = files.open(name, platform::OpenMode::readBinary)) {
    auto a = existing->identity();
    auto b = store.file ? store.file->identity() : std::nullopt;
    if (a && b && *a == *b) {
      refuseFile();
      return;
    }
  }
  std::unique_ptr<platform::File> file =
      name[0] != '\0' ? files.open(name, platform::OpenMode::create) : nullptr;
  if (!file) {
    refuseFile();
    return;
  }

  FileDumpSink sink(*file);
  DumpResult result;
  DumpOptions options;
  options.askPasswords = true;
  // A dump stopped by a quit signal or a Ctrl-C is cut short: its file goes.
  options.stopRequested = platform::stopRequested;
  const bool written = dumpContainer(store, sink, options, result);
  const bool closed = file->close();
  file.reset();
  if (!written || !closed) {
    // A script cut short would make a container that lacks the rest.
    (void)files.remove(name);
    statusCode = kStatusFileFailed;
    print(messageText(MSG_FILE_FAILED), name, MSG_NEWLINE);
    return;
  }
  for (const std::string& path : result.protectedLeftOut) {
    showNotice((path + ": its contents are not in the dump (no password).").c_str());
  }
  for (const std::string& what : result.notCarried) {
    showNotice(("Not in the dump: " + what).c_str());
  }
  if (!result.protectedLeftOut.empty()) {
    statusCode = kStatusUnreadable;
  } else if (!result.notCarried.empty()) {
    statusCode = kStatusFileFailed;
  }
}

}  // namespace tv
