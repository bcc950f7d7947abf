// The tree as JSON: a walk of its own over the entries (the document nests
// as the tree does, so each entry's object is opened before its children
// and closed after them), the records of each entry read block by block,
// and each value put in the form that keeps it whole.
//
// The walk keeps a stack of the lists being written instead of calling
// itself, so a damaged file that nests entries as deep as it is long cannot
// run it out of stack, and it remembers every position it has read, so a
// chain that links back on itself is written once.  The indentation stops
// growing past kMostIndent levels: a deep tree must not cost its depth in
// blanks on every line.
#include "tree/json.h"

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_list.h"
#include "shell/messages.h"
#include "store/format.h"
#include "store/records.h"
#include "store/stamps.h"
#include "store/visited.h"
#include "tree/display.h"
#include "tree/node.h"
#include "tree/password.h"
#include "tree/paths.h"
#include "tree/typed.h"

namespace tv {

namespace {

// The document is handed to the sink in pieces of about this size.
constexpr std::size_t kSinkPiece = 64 * 1024;
// Levels of indentation shown; deeper levels get as many blanks as this one.
constexpr std::size_t kMostIndent = 40;

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                              static_cast<unsigned char>(bytes[i + 2]));
    out += kBase64Digits[n >> 18];
    out += kBase64Digits[n >> 12 & 63];
    out += kBase64Digits[n >> 6 & 63];
    out += kBase64Digits[n & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
    if (left == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kBase64Digits[n >> 18];
    out += kBase64Digits[n >> 12 & 63];
    out += left == 2 ? kBase64Digits[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

bool isTextControl(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

// GB2312 to UTF-8 through iconv, one descriptor for a whole document.
class Gb2312Decoder {
 public:
  Gb2312Decoder() : cd_(::iconv_open("UTF-8", "GB2312")) {}
  ~Gb2312Decoder() {
    if (usable()) ::iconv_close(cd_);
  }
  Gb2312Decoder(const Gb2312Decoder&) = delete;
  Gb2312Decoder& operator=(const Gb2312Decoder&) = delete;

  // The bytes in UTF-8, or none when iconv takes them not whole as GB2312
  // (or the system has no GB2312).
  std::optional<std::string> decode(std::string_view bytes) {
    if (!usable()) return std::nullopt;
    (void)::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // A GB2312 character of two bytes is three in UTF-8, an ASCII one one.
    std::string out(bytes.size() * 3 / 2 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(cd_, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
      return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
  }

  // textOf, with this descriptor.
  std::optional<std::string> text(std::string_view bytes) {
    bool ascii = true;
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      if ((c < 0x20 && !isTextControl(c)) || c == 0x7F) return std::nullopt;
      if (c >= 0x80) ascii = false;
    }
    if (ascii) return std::string(bytes);
    return decode(bytes);
  }

  // A name as UTF-8 whatever its bytes: control characters are kept (the
  // JSON string escapes them), a byte that starts no GB2312 character
  // becomes U+FFFD.  exact is false when one did.
  std::string name(std::string_view bytes, bool& exact) {
    exact = true;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x80) {
        out += bytes[i];
        continue;
      }
      if (i + 1 < bytes.size()) {
        if (std::optional<std::string> pair = decode(bytes.substr(i, 2))) {
          out += *pair;
          ++i;
          continue;
        }
      }
      out += "\xEF\xBF\xBD";
      exact = false;
    }
    return out;
  }

 private:
  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

void appendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The value object of bytes, with the decoder given.
std::string valueObject(Gb2312Decoder& decoder, std::string_view bytes, int type, bool damaged) {
  std::string out = "{\"length\": " + std::to_string(bytes.size()) + ", \"form\": ";
  std::string body;
  const char* form = nullptr;
  if (type >= 0 && type <= kLastNumberType && !bytes.empty() &&
      bytes.size() % numberElementSize(type) == 0) {
    form = "typed";
    body = "\"text\": ";
    appendJsonString(
        body, numberText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), type));
  }
  if (form == nullptr && (type == kListType || type == kOtherListType) && !bytes.empty()) {
    // The strings between the NULs; joined with NULs again they are the
    // value's bytes.
    std::string items = "\"items\": [";
    bool whole = true;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
      const std::optional<std::string> item = decoder.text(bytes.substr(start, end - start));
      if (!item) {
        whole = false;
        break;
      }
      if (start != 0) items += ", ";
      appendJsonString(items, *item);
      if (end == bytes.size()) break;
      start = end + 1;
    }
    if (whole) {
      form = "list";
      body = items + "]";
    }
  }
  if (form == nullptr) {
    if (std::optional<std::string> text = decoder.text(bytes)) {
      form = "text";
      body = "\"text\": ";
      appendJsonString(body, *text);
    } else {
      form = "base64";
      body = "\"base64\": \"" + base64(bytes) + "\"";
    }
  }
  out += '"';
  out += form;
  out += "\", ";
  if (type >= 0) {
    out += "\"type\": \"";
    out += kTypeLetters[static_cast<std::size_t>(type)];
    out += "\", ";
  }
  out += body;
  if (damaged) out += ", \"damaged\": true";
  out += '}';
  return out;
}

// The type numbers of a record's values from the entry's name: the letters
// after its first '.', one a value, a list letter followed by its separator
// (as storing reads them); -1 past their end.
std::vector<int> valueTypes(std::string_view name, std::size_t count) {
  std::vector<int> types(count, -1);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return types;
  const std::string_view letters = name.substr(dot + 1);
  std::size_t t = 0;
  for (std::size_t j = 0; j < count && t < letters.size(); ++j, ++t) {
    types[j] = typeNumber(letters[t]);
    if (types[j] == kListType || types[j] == kOtherListType) ++t;
  }
  return types;
}

// One document being written.
class Document {
 public:
  Document(StoreHandle& store, JsonSink& sink, bool askPasswords)
      : store_(store), sink_(sink), askPasswords_(askPasswords) {}

  // Writes the whole document: the entries of the chain at start (only
  // the first of them with single), whose paths go on from basePath.
  void write(std::int32_t start, bool single, const std::string& documentPath,
             const std::string& basePath) {
    out_ += "{";
    line(1);
    out_ += "\"format\": " + std::to_string(store_.formatVersion) + ",";
    line(1);
    out_ += "\"version\": ";
    bool exact = true;
    appendJsonString(out_, decoder_.name(store_.versionText, exact));
    out_ += ",";
    line(1);
    out_ += "\"path\": ";
    appendName(documentPath);
    out_ += ",";
    line(1);
    out_ += "\"entries\": [";
    const bool damaged = walk(start, single, basePath);
    if (damaged) out_ += ", \"damaged\": true";
    line(0);
    out_ += "}\n";
    sink_.write(out_);
    out_.clear();
  }

 private:
  // A list of entries being written: the top-level one, or the children
  // of an entry.
  struct List {
    std::int32_t nextPos;    // the sibling after the entry that holds the list
    std::size_t pathLength;  // path_ holds that entry's path in its first bytes
    bool any;                // an entry of the list is written
    bool damaged;            // the entry that holds it could not be read whole
  };

  // Writes the chain at start and below as the open "entries" list, and
  // closes it.  True when the top-level chain led back on itself.
  bool walk(std::int32_t start, bool single, const std::string& basePath) {
    bool exact = true;  // what the path's names say of it is told by their own objects
    path_ = decoder_.name(basePath, exact);
    std::vector<List> lists{{0, path_.size(), false, false}};
    std::int32_t pos = start;
    for (;;) {
      List& list = lists.back();
      // The list's own level: the document's entries are at level 2.
      const std::size_t level = 2 * lists.size();
      NodeRef node;
      if (pos >= kFirstNodePosition) {
        if (visited_.firstVisit(pos)) {
          node = readNodeRef(store_, pos);
        } else {
          list.damaged = true;
        }
      }
      if (!node) {
        if (list.any) line(level - 1);
        out_ += "]";
        const List done = list;
        lists.pop_back();
        if (lists.empty()) return done.damaged;
        if (done.damaged) out_ += ", \"damaged\": true";
        line(level - 2);
        out_ += "}";
        pos = done.nextPos;
        continue;
      }
      const std::int32_t next = single && lists.size() == 1 ? 0 : node->nextPos;
      if (node->status != kNodeLive) {
        pos = next;
        continue;
      }
      if (list.any) out_ += ",";
      list.any = true;
      path_.resize(list.pathLength);
      path_ += '\\';
      // A name's bytes decode alone as they do in the path: no character of
      // two bytes ends in a '\\'.
      path_ += decoder_.name(nodeName(*node), exact);
      if (!openEntry(*node, level)) {
        line(level);
        out_ += "}";
        pos = next;
        continue;
      }
      const bool recordsDamaged = writeRecords(*node, level + 1);
      out_ += ",";
      line(level + 1);
      out_ += "\"children\": [";
      const std::int32_t child = node->childPos;
      node.reset();
      lists.push_back({next, path_.size(), false, recordsDamaged});
      pos = child;
      flushSome();
    }
  }

  // Writes the start of the entry's object, up to its "protected" field.
  // Returns true when its records and children follow: it has no password,
  // or its password was given (then its links are decoded).
  bool openEntry(EntryNode& node, std::size_t level) {
    line(level);
    out_ += "{";
    line(level + 1);
    out_ += "\"name\": ";
    bool exact = true;
    appendJsonString(out_, decoder_.name(nodeName(node), exact));
    if (!exact) out_ += ", \"nameBase64\": \"" + base64(nodeName(node)) + "\"";
    out_ += ",";
    line(level + 1);
    out_ += "\"path\": ";
    appendJsonString(out_, path_);
    out_ += ",";
    line(level + 1);
    out_ += "\"counts\": {\"records\": " + std::to_string(node.recordCount) + ", \"children\": ";
    out_ += store_.formatVersion >= 1 ? std::to_string(node.childCount) : std::string("null");
    out_ += ", \"bytes\": " + std::to_string(node.byteCount) + "},";
    line(level + 1);
    out_ += "\"stamp\": ";
    appendStamp(node.stamp);
    out_ += ",";
    line(level + 1);
    const bool isProtected = node.passHash != 0;
    out_ += isProtected ? "\"protected\": true" : "\"protected\": false";
    // A refused password has been reported; the entry stays closed.
    const bool open = !isProtected || (askPasswords_ && checkPassword(store_, node));
    unpackNode(store_, node);
    return open;
  }

  // Writes ",\n  "records": [...]" for the node's live records, one line
  // each.  True when a block of the chain could not be read.
  bool writeRecords(EntryNode& node, std::size_t level) {
    out_ += ",";
    line(level);
    out_ += "\"records\": [";
    const std::size_t cells = valueCells(node);
    const std::vector<int> types = valueTypes(nodeName(node), cells);
    const bool stamped = node.timeFlag != 0;
    bool any = false;
    bool damaged = false;
    node.chainCursor = node.dataPos;
    while (node.chainCursor > 0) {
      std::optional<std::vector<std::uint8_t>> block = nextBlock(store_, node);
      if (!block) {
        damaged = true;
        break;
      }
      for (std::size_t i = 0; i < node.preAlloc; ++i) {
        const std::uint8_t* slot = block->data() + i * std::size_t{node.recSize};
        if (slot[node.recHeaderSize - 1u] != kSlotLive) continue;
        if (any) out_ += ",";
        any = true;
        line(level + 1);
        out_ += "{\"key\": " + std::to_string(getI32(slot + kSlotKeyOffset));
        if (stamped) {
          out_ += ", \"stamp\": ";
          appendStamp(getU32(slot + kSlotStampOffset));
        }
        out_ += ", \"values\": [";
        for (std::size_t v = 0; v < cells; ++v) {
          if (v != 0) out_ += ", ";
          const ValueRef ref = getValueRef(slot + node.recHeaderSize + kValueRefSize * v);
          if (ref.length > valueBytesLeft_) {
            // The values written so far and this one take more bytes than
            // the file holds: they share bytes, and a file of a few
            // kilobytes would make gigabytes.  None of this one's are given.
            out_ += "{\"length\": " + std::to_string(ref.length) +
                    ", \"form\": \"base64\", \"base64\": \"\", \"damaged\": true}";
            continue;
          }
          valueBytesLeft_ -= ref.length;
          bytes_.resize(ref.length);
          const std::size_t got =
              ref.length == 0 ? 0 : readAt(store_, bytes_.data(), 1, ref.length, ref.position);
          out_ += valueObject(decoder_, std::string_view(bytes_.data(), got), types[v],
                              got < ref.length);
          flushSome();  // a record of many long values is handed on value by value
        }
        out_ += "]}";
        flushSome();
      }
    }
    node.chainCursor = 0;
    if (any) line(level);
    out_ += "]";
    return damaged;
  }

  // The values a record slot of the node holds whole: its values per
  // record, as far as its slot size has room for their references.
  static std::size_t valueCells(const EntryNode& node) {
    const std::size_t dau = node.dau > 0 ? static_cast<std::size_t>(node.dau) : 0;
    if (node.recSize < node.recHeaderSize) return 0;
    return std::min(dau, (std::size_t{node.recSize} - node.recHeaderSize) / kValueRefSize);
  }

  void appendName(std::string_view bytes) {
    bool exact = true;
    appendJsonString(out_, decoder_.name(bytes, exact));
  }

  void appendStamp(std::uint32_t stamp) {
    const std::string text = isoStamp(stamp, store_.flags);
    if (text.empty()) {
      out_ += "null";
    } else {
      appendJsonString(out_, text);
    }
  }

  // A new line indented for the level.
  void line(std::size_t level) {
    out_ += '\n';
    out_.append(2 * std::min(level, kMostIndent), ' ');
  }

  void flushSome() {
    if (out_.size() < kSinkPiece) return;
    sink_.write(out_);
    out_.clear();
  }

  StoreHandle& store_;
  JsonSink& sink_;
  bool askPasswords_;
  Gb2312Decoder decoder_;
  VisitedPositions visited_;
  std::string out_;          // what is not yet handed to the sink
  std::string path_;         // the path of the entry being written, in UTF-8
  std::vector<char> bytes_;  // one value's bytes
  // The bytes that the values still to be written may take: no byte of a
  // sound file is in two live values.
  std::int64_t valueBytesLeft_ = store_.fileEnd;
};

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

std::optional<std::string> textOf(std::string_view bytes) {
  Gb2312Decoder decoder;
  return decoder.text(bytes);
}

std::string valueJson(std::string_view bytes, int type) {
  Gb2312Decoder decoder;
  return valueObject(decoder, bytes, type, false);
}

bool writeTreeJson(StoreHandle& store, const char* path, bool askPasswords, JsonSink& sink) {
  Document document(store, sink, askPasswords);
  if (path == nullptr || path[0] == '\0') {
    document.write(store.header.rootEntry, false, "\\", "");
    return true;
  }
  NodeRef node(store, resolvePath(&store, path, false));
  if (!succeeded(statusCode)) return false;
  if (!node) {
    // The top level, named.
    document.write(store.header.rootEntry, false, "\\", "");
    return true;
  }
  // The walk reads the entry again from where it lies, and makes its path
  // from the path of the entry above it.
  const std::int32_t pos = node->readPos != 0 ? node->readPos : node->selfPos;
  const std::string full = fullPath(store, *node);
  const std::size_t nameLength = nodeName(*node).size() + 1;
  const std::string base = full.substr(0, full.size() >= nameLength ? full.size() - nameLength : 0);
  node.reset();
  document.write(pos, true, full, base);
  return true;
}

}  // namespace tv
