// The program's own files: the search path, openOnPath with its fallback on
// the search directories, and the two whole-file readers (entry files and
// file images).  Missing files are reported here, by the readers only;
// openOnPath itself names only the program files it passes over.
#include "shell/files.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "console/format.h"
#include "console/text.h"
#include "platform/platform.h"
#include "shell/messages.h"

namespace tv {

// "不能打开文件: %s !" in GB2312.
const char kCannotOpenFormat[] = "\xb2\xbb\xc4\xdc\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe: %s !";

SearchPath searchPath;

void resetSearchPath() { searchPath = SearchPath{}; }

namespace {

constexpr std::uint16_t kQuietFlags = 0x200;  // no effect on the standard printer

bool isSlash(char ch) { return ch == '\\' || ch == '/'; }

bool isAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// A rooted name is tried once and never looked for in the search directories.
bool isRooted(const char* name) {
  if (isSlash(name[0])) return true;
  return isAsciiLetter(name[0]) && name[1] == ':' && isSlash(name[2]);
}

// Reads up to size bytes into buffer, going on after short reads until the
// file ends or fails.  Returns the number of bytes read.
std::size_t readFully(platform::File& file, char* buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    std::size_t got = file.read(buffer + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

// The file's length as a byte count, or nullopt when the file cannot tell it.
std::optional<std::size_t> lengthOf(platform::File& file) {
  std::int64_t length = file.length();
  if (length < 0) return std::nullopt;
  return static_cast<std::size_t>(length);
}

// In an entry that a blank line has just ended, the first 0x05 from its
// second character on becomes a line feed.  The entry is read as a
// zero-terminated text, as the scan leaves it; an empty entry has no second
// character and stays as it is.
void ctrlEToLineFeed(char* entry) {
  if (entry[0] == '\0') return;
  if (char* found = std::strchr(entry + 1, '\x05')) *found = '\n';
}

// The directory part of path (up to its last separator, that left out) and
// the name in it; "." for a path without a separator.
std::string_view directoryOf(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  if (last == std::string_view::npos) return ".";
  return last == 0 ? path.substr(0, 1) : path.substr(0, last);
}

std::string_view nameOf(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// dir without the separators it ends with (a lone one stays).
std::string_view withoutTrailingSeparators(std::string_view dir) {
  while (dir.size() > 1 && isSlash(dir.back())) dir.remove_suffix(1);
  return dir;
}

// True when path lies in one of the program's own directories.
bool inProgramDirectory(std::string_view path) {
  const std::string_view dir = withoutTrailingSeparators(directoryOf(path));
  for (const std::string& own : searchPath.programDirs) {
    if (!own.empty() && withoutTrailingSeparators(own) == dir) return true;
  }
  return false;
}

// The notices for a program file passed over, each with two texts: the
// file's name and its directory.  GB2312 for the Chinese texts.
constexpr char kOtherOwnerFormat[] = "%s in %s belongs to another user: passed over";
constexpr char kOthersWriteFormat[] = "%s in %s is writable by others: passed over";
// "%s 在 %s 中属于另一个用户: 已跳过"
constexpr char kOtherOwnerFormatChinese[] =
    "%s \xd4\xda %s \xd6\xd0\xca\xf4\xd3\xda\xc1\xed\xd2\xbb\xb8\xf6\xd3\xc3\xbb\xa7: "
    "\xd2\xd1\xcc\xf8\xb9\xfd";
// "%s 在 %s 中可被他人改写: 已跳过"
constexpr char kOthersWriteFormatChinese[] =
    "%s \xd4\xda %s \xd6\xd0\xbf\xc9\xb1\xbb\xcb\xfb\xc8\xcb\xb8\xc4\xd0\xb4: "
    "\xd2\xd1\xcc\xf8\xb9\xfd";

// The notice format for a program file whose owner is owner, or null when
// the file may be taken.  A file system that cannot tell (one kept in
// memory) has no other users.
const char* passedOverFormat(platform::FileOwner owner) {
  const bool chinese = messageState.chinese;
  switch (owner) {
    case platform::FileOwner::unknown:
    case platform::FileOwner::userOrRoot: return nullptr;
    case platform::FileOwner::anotherUser:
      return chinese ? kOtherOwnerFormatChinese : kOtherOwnerFormat;
    case platform::FileOwner::writableByOthers:
      return chinese ? kOthersWriteFormatChinese : kOthersWriteFormat;
  }
  return nullptr;
}

// A program file passed over, until its notice is shown.
struct PassedOver {
  std::string notice;
  std::optional<platform::FileIdentity> identity;
};

// Shows a notice of one line for each file passed over, leaving out the
// file that was taken after all (taken may be null) and a file already
// named.
void reportPassedOver(const std::vector<PassedOver>& passed, const platform::File* taken) {
  const std::optional<platform::FileIdentity> takenIdentity =
      taken != nullptr ? taken->identity() : std::nullopt;
  for (std::size_t i = 0; i < passed.size(); ++i) {
    const std::optional<platform::FileIdentity>& identity = passed[i].identity;
    if (identity && identity == takenIdentity) continue;
    bool named = false;
    for (std::size_t j = 0; j < i && !named; ++j) named = identity && passed[j].identity == identity;
    if (named) continue;
    showNotice(passed[i].notice.c_str());
    platform::console().newline();
  }
}

}  // namespace

std::string joinPath(const char* first, const char* second, char separator) {
  std::string joined = first != nullptr ? first : "";
  if (separator != '\0' && (joined.empty() || joined.back() != separator)) joined += separator;
  if (second != nullptr) joined += second;
  return joined;
}

std::string programDirectory(std::string_view programPath) {
  std::size_t last = programPath.find_last_of("/\\");
  if (last == std::string_view::npos) return ".";
  return std::string(programPath.substr(0, last));
}

std::unique_ptr<platform::File> openOnPath(const char* name, platform::OpenMode mode,
                                           FileOrigin origin) {
  if (name == nullptr) return nullptr;
  platform::FileSystem& files = platform::files();
  std::vector<PassedOver> passed;
  std::unique_ptr<platform::File> taken;
  // Opens path; true when the file is taken.  A program file is asked who
  // may write it through the open file itself.
  auto tryPath = [&](std::string path) {
    std::unique_ptr<platform::File> file = files.open(path, mode);
    if (file == nullptr) return false;
    if (origin == FileOrigin::program && !inProgramDirectory(path)) {
      if (const char* format = passedOverFormat(file->owner())) {
        const std::string fileName(nameOf(path));
        const std::string dir(directoryOf(path));
        passed.push_back({formatText(format, {FormatArg::text(fileName.c_str()),
                                              FormatArg::text(dir.c_str())}),
                          file->identity()});
        return false;
      }
    }
    searchPath.lastOpenedPath = std::move(path);
    taken = std::move(file);
    return true;
  };
  if (!tryPath(name) && !isRooted(name)) {
    for (const std::string& dir : searchPath.searchDirs) {
      if (tryPath(joinPath(dir.c_str(), name, kDirSeparator))) break;
    }
  }
  reportPassedOver(passed, taken.get());
  return taken;
}

void buildSearchDirs(const std::string& programDir, const char* extra) {
  searchPath.searchDirs.clear();
  std::string text = programDir;
  if (extra != nullptr) text = joinPath(text.c_str(), extra, ',');

  std::vector<std::string> variables = platform::environment().variables();
  const std::string* pathVariable = nullptr;
  for (const std::string& variable : variables) {
    if (variable.starts_with("PATH=")) {
      pathVariable = &variable;
      break;
    }
  }
  // Without PATH the program's own directories are still searched: a
  // program started with PATH unset must find its own files beside it.
  const std::string noPath = "PATH=";
  if (pathVariable == nullptr) pathVariable = &noPath;

  // PATH separates its directories with ':', where our lists use ';'.
  std::string path = *pathVariable;
  for (char& ch : path) {
    if (ch == ':') ch = ';';
  }

  // PATH is left out when it already holds the whole text as a run of
  // fields.  Only the first occurrence is considered.
  auto isFieldEnd = [](char ch) { return ch == ';' || ch == ',' || ch == '\0'; };
  bool alreadyListed = false;
  if (std::optional<std::size_t> at =
          findText(path.c_str(), path.size(), text.c_str(), text.size(), FIND_FIRST)) {
    bool startsField = *at == 0 || path[*at - 1] == ';' || path[*at - 1] == ',';
    alreadyListed = startsField && isFieldEnd(path.c_str()[*at + text.size()]);
  }
  if (!alreadyListed) text = joinPath(text.c_str(), path.c_str() + 5, ',');

  int count = 0;
  for (char* field : splitFields(text.data(), &count, ";,"))
    searchPath.searchDirs.emplace_back(field);
}

EntryFile placeholderEntries(std::size_t n) {
  EntryFile file;
  file.entries.assign(n, std::string(kPlaceholderText));
  return file;
}

EntryFile loadEntryFile(const char* name, std::size_t n) {
  EntryFile result = placeholderEntries(n);
  std::unique_ptr<platform::File> file =
      openOnPath(name, platform::OpenMode::readText, FileOrigin::program);
  std::optional<std::size_t> length;
  if (file != nullptr) length = lengthOf(*file);
  if (!length) {
    showMessage(name, kCannotOpenFormat, MSG_NEWLINE);
    return result;
  }
  // No size limit: the buffer is as long as the file says, reads never go
  // past it, and a buffer that cannot be had is reported like a failed
  // image load.  The pages are only touched as the file fills them.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[*length + 1]);
  if (buffer == nullptr) {
    activePrinter()("Fail to alloc mem !", nullptr, kQuietFlags);
    return result;
  }
  char* text = buffer.get();
  std::size_t textLength = readFully(*file, text, *length);
  text[textLength] = '\0';
  (void)file->close();  // nothing was written, so there is nothing to lose
  file.reset();
  textLength = dropCarriageReturns(text, textLength);
  if (n == 0) return result;

  // Every blank line ends an entry.  The scan moves one byte at a time, so
  // three line feeds in a row make two pairs.  text[textLength] is the
  // terminator, so text[j + 1] is always readable.
  std::vector<std::size_t> starts{0};
  for (std::size_t j = 0; j < textLength && starts.size() < n; ++j) {
    if (text[j] == '\n' && text[j + 1] == '\n') {
      text[j] = '\0';
      ctrlEToLineFeed(text + starts.back());
      starts.push_back(j + 2);
    }
  }
  for (std::size_t i = 0; i < starts.size(); ++i) result.entries[i] = text + starts[i];
  result.loadedCount = starts.size();
  return result;
}

std::optional<FileImage> loadFileImage(const char* name, bool dropCR, const char* cannotOpen,
                                       FileOrigin origin) {
  std::unique_ptr<platform::File> file = openOnPath(name, platform::OpenMode::readBinary, origin);
  std::optional<std::size_t> length;
  if (file != nullptr) length = lengthOf(*file);
  if (!length) {
    showMessage(name, cannotOpen, kQuietFlags);
    return std::nullopt;
  }
  if (*length > kMaxFileImage) {
    showMessage(name, "%s > 64k,\nabort to proccess !", kQuietFlags);
    (void)file->close();
    return std::nullopt;
  }
  FileImage image;
  try {
    image.text.resize(*length);
  } catch (const std::bad_alloc&) {
    activePrinter()("Fail to alloc mem !", nullptr, kQuietFlags);
    (void)file->close();
    return std::nullopt;
  }
  std::size_t got = readFully(*file, image.text.data(), image.text.size());
  (void)file->close();
  image.text.resize(got);
  if (dropCR) image.text.resize(dropCarriageReturns(image.text.data(), image.text.size()));
  return image;
}

std::size_t dropCarriageReturns(char* text, std::size_t length) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < length; ++in) {
    if (text[in] == '\r' && in + 1 < length && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  // The terminator of a text moves left with it.  It is written, not moved,
  // so that no byte past length is ever read.
  if (out < length) text[out] = '\0';
  return out;
}

}  // namespace tv
