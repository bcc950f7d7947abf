// Typed records: words of text become the byte strings of one record's
// values, by the type letters of commandState.typeString, and are stored
// with putRecord.  The words come from a command line, from the record
// prompts, or from an assignment line ("7=12 abc").  Every buffer built
// here lives until the record is stored and is released with it.
#include "tree/typed.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"
#include "console/keys.h"
#include "console/number_list.h"
#include "console/text.h"
#include "platform/platform.h"
#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/records.h"
#include "tree/display.h"
#include "tree/paths.h"

namespace tv {

namespace {

constexpr const char kAddressPrompt[] = "Numb:";
constexpr const char kWordSeparators[] = " \t";
constexpr const char kEmptyFormat[] = "%s is Empty";
// A value file that cannot be read (one text: its name).  A Chinese run
// shows the reader's own text, kCannotOpenFormat, instead.
constexpr const char kValueFileFormat[] = "Cannot read %s: nothing is stored.";
// The most bytes of the words that a record could not hold shown in the
// failure; the rest are counted.
constexpr std::size_t kLeftOverShown = 60;

// The bytes a type-14/15 value leaves out of its file (the "PK" signature
// of an archive).
constexpr std::size_t kArchiveSignature = 2;

// The statusCode values after which a record line counts as handled: the
// record was stored or shown, or the reason was reported.
constexpr StatusCode kHandledFailures[] = {
    kStatusNoRecordNumber, kStatusNoEntry,       kStatusUnreadable,
    kStatusNoRecord,       kStatusNoContainer,   kStatusFileFailed,
    kStatusTooLong,        kStatusTooManyValues, kStatusKeyRange};

// What a typed value too long for a record says: which value, its length,
// the most a value holds.
constexpr char kTooLongFormat[] =
    "Value %ld would be %ld bytes long; a value holds at most %ld: nothing is stored.";

// The buffers one value's bytes live in until the record is stored.
struct ValueMaterial {
  std::string text;                   // the loaded file, or a copy of the word
  std::vector<std::uint8_t> numbers;  // a number list
};

void setValue(Value& value, const char* data, std::size_t length) {
  // A value of no bytes is an empty value, never a zero length with data
  // (which would read as a NUL-ended text).
  if (data == nullptr || length == 0) {
    value.data = nullptr;
    value.length = 0;
    return;
  }
  value.data = data;
  value.length = static_cast<std::uint16_t>(std::min(length, kMaxValueLength));
}

// The number list of text as type (0-11) into value.  A list longer than a
// value can be (more than 16,383 elements of 4 bytes, say, read from a
// file) keeps the whole elements that fit in 65,535 bytes.  Returns the
// bytes the whole list would take.
std::size_t setNumbers(Value& value, ValueMaterial& material, const char* text, int type) {
  NumberList list = parseNumberList(text, type);
  const std::size_t size = list.elementSize != 0 ? list.elementSize : 1;
  const std::size_t count = std::min(list.count, kMaxValueLength / size);
  material.numbers = std::move(list.bytes);
  setValue(value, reinterpret_cast<const char*>(material.numbers.data()), count * size);
  return list.count * size;
}

// The type of the first prefix of kTypePrefixes that text starts with, or -1.
int prefixType(std::string_view text) {
  for (std::size_t type = 1; type < kTypePrefixes.size(); ++type) {
    if (text.starts_with(kTypePrefixes[type])) return static_cast<int>(type);
  }
  return -1;
}

// A record that cannot be there: the entry is the root, which holds no
// records.
void reportNoRecord(std::int32_t key) {
  statusCode = kStatusNoRecord;
  showMessage(key, messageText(MSG_NO_RECORD), MSG_PLAIN);
}

bool cancelKey(KeyCode key) { return key == KEY_ALT_X || key == KEY_ESC; }

// The contents of a value file, or none after the reader has said why (in
// the language of the message file): a failure, whatever statusCode says
// at that moment.
std::optional<FileImage> loadValueFile(const char* name) {
  const bool wasFailing = messageState.failing;
  messageState.failing = true;
  std::optional<FileImage> image =
      loadFileImage(name, false, messageState.chinese ? kCannotOpenFormat : kValueFileFormat);
  messageState.failing = wasFailing;
  return image;
}

// The failure of a record given more words than it holds values: which
// words were left out, as many as fit in kLeftOverShown bytes (a longer
// first word cut, at a character's boundary), and how many more there are.
// REQUIRES: words.size() > dau.
std::string leftOverText(std::size_t dau, std::span<const char* const> words) {
  std::string text =
      "Not stored, the record holds " + std::to_string(dau) + (dau == 1 ? " value:" : " values:");
  std::size_t listed = 0;
  std::size_t shownBytes = 0;
  for (std::size_t j = dau; j < words.size(); ++j) {
    const std::string_view word = words[j] != nullptr ? words[j] : "";
    if (listed == 0 && word.size() > kLeftOverShown) {
      text += ' ';
      text += word.substr(0, charBoundaryAtOrBefore(word.data(), word.size(), kLeftOverShown));
      text += "...";
      listed = 1;
      break;
    }
    if (listed > 0 && shownBytes + 1 + word.size() > kLeftOverShown) break;
    text += ' ';
    text += word;
    shownBytes += (listed > 0 ? 1 : 0) + word.size();
    ++listed;
  }
  const std::size_t more = words.size() - dau - listed;
  if (more > 0) text += " (and " + std::to_string(more) + " more)";
  return text;
}

bool handled(StatusCode code) {
  if (succeeded(code)) return true;
  return std::find(std::begin(kHandledFailures), std::end(kHandledFailures), code) !=
         std::end(kHandledFailures);
}

}  // namespace

int typeNumber(char letter) {
  if (letter == '\0') return -1;
  const std::size_t at = kTypeLetters.find(letter);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

char typeLetterAt(std::size_t t) {
  const char* letters = commandState.typeString;
  return t < sizeof commandState.typeString ? letters[t] : '\0';
}

void storeTypedRecord(StoreHandle& store, EntryNode& node, std::int32_t key,
                      std::span<const char* const> words, std::int16_t code) {
  const std::size_t dau = node.dau > 0 ? static_cast<std::size_t>(node.dau) : 0;
  std::vector<Value> values(dau);
  // Sized once: the values point into these buffers.
  std::vector<ValueMaterial> materials(dau);

  // t is the position in typeString: one letter per value, and one more
  // character, the separator, after a list letter ("o" or "O").
  std::size_t t = 0;
  for (std::size_t j = 0; j < dau && j < words.size(); ++j, ++t) {
    const char* word = words[j] != nullptr ? words[j] : "";
    const int type = typeNumber(typeLetterAt(t));
    ValueMaterial& material = materials[j];
    Value& value = values[j];

    const char* fileName = nullptr;
    if (code == kCmdLoad) {
      fileName = word;
    } else if (std::string_view(word).starts_with(kIncludePrefix)) {
      fileName = word + kIncludePrefix.size();
    }
    bool loaded = false;
    if (fileName != nullptr) {
      // A file that does not load has been reported, and nothing is
      // stored: its name is no value.
      std::optional<FileImage> image = loadValueFile(fileName);
      if (!image) {
        statusCode = kStatusFileFailed;
        return;
      }
      material.text = std::move(image->text);
      loaded = true;
    }
    // A copy even of a plain word: lists of strings are rewritten in place.
    if (!loaded) material.text = word;
    std::string& text = material.text;

    // The bytes the value would take whole: a typed word whose value a
    // record cannot hold stores nothing (a file's contents keep what fits).
    std::size_t wanted = 0;
    if (type >= 0 && type <= kLastNumberType) {
      wanted = setNumbers(value, material, text.c_str(), type);
    } else if (type == kListType || type == kOtherListType) {
      ++t;
      const char separator[2] = {typeLetterAt(t), '\0'};
      const std::size_t length =
          normalizeFields(text.data(), nullptr, separator[0] != '\0' ? separator : nullptr, '\0');
      setValue(value, text.data(), length);
      wanted = length;
    } else if (type == kArchiveType || type == kRawType) {
      // Only a loaded file gives these types a value; one of two bytes or
      // fewer leaves nothing after the signature.
      if (loaded && text.size() > kArchiveSignature) {
        setValue(value, text.data() + kArchiveSignature, text.size() - kArchiveSignature);
      }
    } else if (const int prefixed = prefixType(text); prefixed > 0) {
      wanted = setNumbers(
          value, material, text.c_str() + kTypePrefixes[static_cast<std::size_t>(prefixed)].size(),
          prefixed);
    } else {
      setValue(value, text.data(), text.size());
      wanted = text.size();
    }
    if (!loaded && wanted > kMaxValueLength) {
      statusCode = kStatusTooLong;
      const std::string reason = formatText(
          kTooLongFormat, {FormatArg::count(static_cast<std::int64_t>(j + 1)),
                           FormatArg::count(static_cast<std::int64_t>(wanted)),
                           FormatArg::count(static_cast<std::int64_t>(kMaxValueLength))});
      (void)activePrinter()(reason.c_str(), nullptr, MSG_NEWLINE);
      return;
    }
  }

  // Values without a word stay empty and clear those of an existing record.
  (void)putRecord(store, node, key, values, true);
  // Words beyond the record's values are not stored: the command fails
  // and says which (unless the store failed, which said why itself).
  if (words.size() > dau && succeeded(statusCode)) {
    statusCode = kStatusTooManyValues;
    activePrinter()(leftOverText(dau, words).c_str(), nullptr, MSG_NEWLINE);
  }
}

std::uint16_t storeRecordCommand(StoreHandle& store, const char* address, const char* valueText,
                                 std::int16_t code) {
  // Copied: the record prompts below read lines of their own.
  std::string addressText;
  if (address == nullptr) {
    const KeyCode key = readLineText(addressText, kAddressPrompt, kAnswerKeys, false);
    if (cancelKey(key)) return key;
    addressText.resize(trimLine(addressText.data()));
  } else {
    addressText = address;
  }

  // An empty address names the current entry and leaves the key at 0.
  std::int32_t key = 0;
  NodeRef node(store, parseRecordRef(&store, addressText.c_str(), key));
  node.keepAfter();  // the next record line may name the same entry
  if (!succeeded(statusCode)) {
    // A path that did not resolve has been reported; a key that is no
    // number, or none a key can be, is reported here.
    if (const char* text = badKeyText(statusCode)) showMessage(key, text, MSG_NEWLINE);
    return 0;
  }
  if (!node) {
    reportNoRecord(key);
    return 0;
  }

  std::string textCopy;
  std::vector<std::string> typed;
  std::vector<const char*> words;
  if (valueText != nullptr) {
    textCopy = valueText;
    int count = 0;
    const std::vector<char*> fields = splitFields(textCopy.data(), &count, kWordSeparators);
    // A text of blanks alone is one empty field: no words at all.
    if (!(fields.size() == 1 && fields[0][0] == '\0')) words.assign(fields.begin(), fields.end());
  } else {
    const std::size_t dau = node->dau > 0 ? static_cast<std::size_t>(node->dau) : 0;
    std::string line;
    for (std::size_t i = 0; i < dau; ++i) {
      const KeyCode answer =
          readLineText(line, commandText(TXT_RECORD_PROMPT), kAnswerKeys, false);
      if (cancelKey(answer)) return answer;
      if (line.empty()) break;
      typed.push_back(line);
    }
    for (const std::string& word : typed) words.push_back(word.c_str());
  }

  storeTypedRecord(store, *node, key, words, code);
  return 0;
}

bool assignmentLine(StoreHandle& store, char* line) {
  std::string copy = line != nullptr ? line : "";
  copy.resize(trimLine(copy.data()));
  // Nothing left to name a record: nothing to do, as for an empty line.
  if (copy.empty()) return true;

  const std::size_t wordEnd = copy.find(' ');
  const std::size_t equals = copy.find('=');
  const bool assignment =
      equals != std::string::npos && (wordEnd == std::string::npos || equals < wordEnd);
  if (assignment) copy[equals] = '\0';
  // A first word without a backslash that is no number names no record:
  // the line is no record line (the dispatcher calls it no command), with
  // the status such a reference leaves.
  const char* address = copy.c_str();
  if (address[0] != '\0' && std::strchr(address, '\\') == nullptr && !isRecordNumber(address)) {
    statusCode = kStatusNotANumber;
    return false;
  }
  if (assignment) {
    if (!acceptsChanges(store)) return true;
    const char* valueText = address + equals + 1;
    if (valueText[0] == '\0') {
      platform::console().write(formatText(kEmptyFormat, {FormatArg::text(address)}));
    }
    // The value text is there (if empty), so no prompt is shown.
    (void)storeRecordCommand(store, address, valueText, kCmdPut);
  } else {
    showRecord(store, copy.c_str(), nullptr, kCmdType);
  }
  return handled(statusCode);
}

}  // namespace tv
