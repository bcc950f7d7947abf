// Paths and names: sibling-chain search, path resolution with "." and "..",
// the name rules, full paths, record references and the current entry.
//
// Every walk over links read from the file (a sibling chain, the parents of
// a node) remembers the positions it has visited and stops at the first one
// it meets again.  A damaged file can link a chain back on itself; such a
// chain is then walked once and cut where it repeats, never followed for
// ever.  The ".." steps of a path need no such guard: they are bounded by
// the dots typed.
#include "tree/paths.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "console/text.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/sibling_index.h"
#include "store/visited.h"
#include "tree/listing.h"
#include "tree/password.h"

namespace tv {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The first byte after the run of separators at text.
const char* skipSeparators(const char* text) {
  while (isSeparator(*text)) ++text;
  return text;
}

char foldLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare with ASCII letters folded; every other byte (GB2312
// included) must be equal.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldLetter(a[i]) != foldLetter(b[i])) return false;
  }
  return true;
}

// The characters no entry name may hold.
constexpr char kForbiddenNameChars[] = {'\\', '/', ';', ',',  '*', '\t', '\n', '\r', 26, ' ',
                                        '?',  ':', '"', '\'', '[', ']',  '=',  '<',  '>'};

bool isForbiddenNameChar(char c) {
  for (char f : kForbiddenNameChars) {
    if (c == f) return true;
  }
  return false;
}

// The leading signed decimal number of a text: an optional sign, then
// digits.
struct LeadingNumber {
  std::int32_t value;  // held at the nearest limit when beyond 32 bits
  const char* end;     // the first byte after the number
  bool fits = true;    // false: beyond 32 bits, which no key is
};

// In line: every plain record reference is read here.
inline LeadingNumber leadingNumber(const char* text) {
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  bool beyond = false;
  for (unsigned digit; (digit = static_cast<unsigned char>(*text) - unsigned{'0'}) <= 9;) {
    value = value * 10 + digit;
    ++text;
    if (value > -kMin) {
      // Held at the limit; the digits left only pass.
      value = -kMin;
      beyond = true;
      while (static_cast<unsigned char>(*text) - unsigned{'0'} <= 9) ++text;
      break;
    }
  }
  const std::int64_t signedValue = negative ? -value : value;
  return {static_cast<std::int32_t>(std::clamp(signedValue, kMin, kMax)), text,
          !beyond && signedValue >= kMin && signedValue <= kMax};
}

void reportFailure(const char* path) {
  std::size_t index =
      statusCode == kStatusNotANumber ? MSG_NO_RECORD_NUMBER : static_cast<std::size_t>(statusCode);
  MessagePrinter printer = activePrinter();
  printer(messageText(index), path, 0);
}

}  // namespace

bool isRecordNumber(const char* text) { return skipNumber(text, false).has_value(); }

std::optional<std::int32_t> recordKey(const char* text) {
  const LeadingNumber read = leadingNumber(text);
  if (!read.fits) return std::nullopt;
  return read.value;
}

EntryNode* findInChain(StoreHandle& store, const char* name, std::int32_t startPos) {
  if (name == nullptr) return nullptr;
  const std::string_view wanted(name);
  if (const std::optional<EntryNode*> found = indexedFindLive(store, wanted, startPos)) {
    return *found;
  }
  const bool anyLive = wanted.size() == 1 && isSeparator(wanted[0]);
  VisitedPositions visited;
  for (std::int32_t pos = startPos; visited.firstVisit(pos);) {
    NodeRef node = readNodeRef(store, pos);
    if (!node) break;
    pos = node->nextPos;
    if (node->status == kNodeLive && (anyLive || sameName(nodeName(*node), wanted))) {
      return node.release();
    }
  }
  return nullptr;
}

EntryNode* findDeleted(StoreHandle& store, std::int32_t startPos) {
  VisitedPositions visited;
  for (std::int32_t pos = startPos; visited.firstVisit(pos);) {
    NodeRef node = readNodeRef(store, pos);
    if (!node) break;
    pos = node->nextPos;
    if (node->status == kNodeDeleted && store.deletedHere.holds(node->selfPos)) {
      return node.release();
    }
  }
  return nullptr;
}

EntryNode* resolvePath(StoreHandle* store, const char* path, bool forCreate) {
  if (store == nullptr) {
    statusCode = kStatusNoContainer;
    return nullptr;
  }
  statusCode = kStatusOk;
  // The entry reached so far: the current entry, or a copy read on the way.
  NodeRef cur(*store, store->currentEntry);
  if (path == nullptr) return cur.release();

  // Leading dots: each ".." (and each further dot) goes up one level.
  const char* p = path;
  if (p[0] == '.' && p[1] == '.') {
    for (;;) {
      if (!cur) {
        statusCode = kStatusNoEntry;
        return nullptr;
      }
      // The parent is read before the child is let go.
      cur = readNodeRef(*store, cur->parentPos);
      ++p;  // the second dot of the pair may start the next one
      if (p[1] == '.') continue;
      if (isSeparator(p[1])) {
        p += 2;
        break;
      }
      if (p[1] == '\0') {
        ++p;
        break;
      }
      statusCode = kStatusNoEntry;
      return nullptr;
    }
  } else if (p[0] == '.' && (p[1] == '\0' || isSeparator(p[1]))) {
    p += p[1] == '\0' ? 1 : 2;
  }
  // What follows the dots goes on from where they led, however many
  // separators come first.
  const bool dotted = p != path;
  if (dotted) p = skipSeparators(p);
  if (*p == '\0') return cur.release();

  // Components, one sibling chain per level.  A run of separators counts
  // as one, so that "\\a" and "x\\y" name the entries "\a" and "x\y" do
  // (and a name is created where it is looked up).
  const bool absolute = !dotted && isSeparator(*p);
  std::int32_t chain = absolute || !cur ? store->header.rootEntry : cur->childPos;
  if (absolute) p = skipSeparators(p);
  bool firstComponent = true;
  for (;;) {
    const char* end = p;
    while (*end != '\0' && !isSeparator(*end)) ++end;
    const std::string_view component(p, static_cast<std::size_t>(end - p));
    const bool last = *end == '\0';
    NodeRef found(*store, component.empty() ? nullptr : findNamed(*store, component, chain));
    if (found) {
      cur = std::move(found);
      if (last) {
        if (!forCreate) return cur.release();
        statusCode = kStatusExists;
        return nullptr;
      }
      chain = cur->childPos;
      p = skipSeparators(end);
      firstComponent = false;
      continue;
    }
    if (last && forCreate) {
      // A new name right under the root ("\name") goes to the top level,
      // whichever entry is current.
      if (absolute && firstComponent) return nullptr;
      return cur.release();
    }
    // A separator at the end (an empty last component) ends the
    // resolution at the root, without error.
    if (!component.empty()) statusCode = kStatusNoEntry;
    return nullptr;
  }
}

EntryNode* openPath(StoreHandle* store, const char* path) {
  EntryNode* node = resolvePath(store, path, false);
  if (node != nullptr && node != store->currentEntry) {
    // verifyPassword reports a refusal and releases the node itself.
    if (node->passHash != 0 && !verifyPassword(*store, node)) return nullptr;
    unpackNode(*store, *node);
  }
  if (node == nullptr && !succeeded(statusCode)) reportFailure(path);
  return node;
}

EntryNode* findNamed(StoreHandle& store, std::string_view typed, std::int32_t startPos) {
  const std::size_t capacity = nameCapacity(store.formatVersion);
  const std::string kept(typed.substr(0, storedNameLength(typed, capacity)));
  if (EntryNode* found = findInChain(store, kept.c_str(), startPos)) return found;
  if (typed.size() <= capacity || kept.size() == capacity) return nullptr;
  // Cut at the byte, as names were stored before they were cut at a
  // character.
  const std::string byteCut(typed.substr(0, capacity));
  return findInChain(store, byteCut.c_str(), startPos);
}

std::size_t storedNameLength(std::string_view text, std::size_t capacity) {
  if (text.size() <= capacity) return text.size();
  return charBoundaryAtOrBefore(text.data(), text.size(), capacity);
}

bool checkName(char* field, const char* text, std::size_t capacity) {
  bool valid = text != nullptr && text[0] != '\0' && text[0] != '-' && text[0] != '.';
  for (std::size_t i = 0; valid && text[i] != '\0'; ++i) {
    if (isForbiddenNameChar(text[i]) || (text[i] == '.' && text[i + 1] == '.')) valid = false;
  }
  if (!valid) {
    statusCode = kStatusBadName;
    return false;
  }
  const std::size_t length = storedNameLength(text, capacity);
  std::memcpy(field, text, length);
  std::memset(field + length, 0, capacity + 1 - length);
  return true;
}

namespace {

// parseRecordRef for a text that is not a number alone.
EntryNode* parseEntryRecordRef(StoreHandle& store, const char* text, std::int32_t& number) {
  const char* split = std::strrchr(text, '\\');
  if (split == nullptr) {
    if (!isRecordNumber(text)) {
      statusCode = kStatusNotANumber;
    } else if (const LeadingNumber read = leadingNumber(text); read.fits) {
      number = read.value;
    } else {
      statusCode = kStatusKeyRange;
    }
    return store.currentEntry;
  }
  const std::string entryPath(text, split);
  const char* numberText = split + 1;
  EntryNode* entry = entryPath.empty() ? store.currentEntry : openPath(&store, entryPath.c_str());
  if (!succeeded(statusCode)) return entry;
  if (!isRecordNumber(numberText)) {
    statusCode = kStatusNoRecordNumber;
  } else if (const LeadingNumber read = leadingNumber(numberText); read.fits) {
    number = read.value;
  } else {
    statusCode = kStatusKeyRange;
  }
  return entry;
}

}  // namespace

EntryNode* parseRecordRef(StoreHandle* store, const char* text, std::int32_t& number) {
  statusCode = kStatusOk;
  if (store == nullptr) {
    statusCode = kStatusNoContainer;
    return nullptr;
  }
  if (text == nullptr || text[0] == '\0') return store->currentEntry;

  // The usual reference, a number alone (sign and digits to the end), is
  // read in one pass: it holds no backslash and passes isRecordNumber.
  const LeadingNumber plain = leadingNumber(text);
  if (*plain.end != '\0') [[unlikely]] {
    return parseEntryRecordRef(*store, text, number);
  }
  if (!plain.fits) [[unlikely]] {
    statusCode = kStatusKeyRange;
  } else {
    number = plain.value;
  }
  return store->currentEntry;
}

const char* badKeyText(std::int16_t status) {
  if (status == kStatusNoRecordNumber || status == kStatusNotANumber) {
    return messageText(MSG_NO_RECORD_NUMBER);
  }
  return status == kStatusKeyRange ? kKeyRangeText : nullptr;
}

void changeDirectory(StoreHandle* store, const char* path) {
  EntryNode* node = openPath(store, path);
  if (store == nullptr || !succeeded(statusCode)) return;
  EntryNode* previous = store->currentEntry;
  store->currentEntry = node;
  if (previous != node) flushNode(*store, previous);
  printEntryLine(*store, node, 4);
}

std::unique_ptr<StoreHandle> openContainerAt(const char* name, bool report) {
  std::unique_ptr<StoreHandle> store = openContainer(name, report);
  if (!store) return nullptr;
  if (store->header.currentEntryPos > 0) {
    NodeRef node = readNodeRef(*store, store->header.currentEntryPos);
    if (node) {
      unpackNode(*store, *node);
      if (node->status == kNodeLive && pathIsOpen(*store, *node)) {
        store->currentEntry = node.release();
      }
    }
  }
  return store;
}

}  // namespace tv
