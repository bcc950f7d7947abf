// The program's own files and the search path.
//
// Every existing file the program opens by name (its message and command
// files, the help and pattern files, scripts, value files, containers) is
// opened through openOnPath, which falls back on the search directories when
// the name does not open by itself.  The program's own text files are taken
// only from where no other user could have put or changed them.  The two
// whole-file readers live here: loadEntryFile cuts a text file into numbered
// entries at blank lines, and loadFileImage reads a file of at most 65531
// bytes whole.  Files the program creates are opened directly, not here.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tv {

// The separator of host directories in the paths this module builds.  Names
// typed by the user may separate directories with '\' or '/'.
inline constexpr char kDirSeparator = '/';

// The text of every entry that an entry file did not reach.
inline constexpr const char kPlaceholderText[] = "No chs's file!";

// The notice for a file that cannot be opened (GB2312: "cannot open file").
extern const char kCannotOpenFormat[];

// The largest file loadFileImage reads.
inline constexpr std::size_t kMaxFileImage = 65531;

// Whose file a name is.  A program file (the message, command, help and
// pattern files) says what the commands do and what the program shows, so
// one that another user could have put in place or changed must not be
// taken: the files of a shared directory would rule every run started there.
enum class FileOrigin {
  named,    // a file the user names: a container, a script, a value file
  program,  // one of the program's own text files
};

// Module state, one instance for the whole run.
struct SearchPath {
  // Directories tried, in order, for a name that does not open by itself.
  std::vector<std::string> searchDirs;
  // The program's own directories (its directory and the "tessaro" folder
  // in it): program files found there are taken as they are, as the
  // program itself is.  Set at start-up.
  std::vector<std::string> programDirs;
  // The path that the last successful openOnPath opened; "" before the first.
  std::string lastOpenedPath;
};

extern SearchPath searchPath;

// Empties searchPath (for tests).
void resetSearchPath();

// first, then separator, then second.  The separator is added only when it
// is not '\0' and first is empty or does not already end with it; a null
// first counts as empty (so joining nothing with "x" by '\' gives "\x").
[[nodiscard]] std::string joinPath(const char* first, const char* second, char separator);

// The directory part of the program's own path: up to its last '/' or '\',
// or "." when it has neither.
[[nodiscard]] std::string programDirectory(std::string_view programPath);

// Opens name by itself, then, unless it is rooted ('\' or '/' first, or a
// drive letter, ':' and a separator), in each search directory in turn.
// Returns the open file and sets searchPath.lastOpenedPath to the path that
// opened, or nullptr (lastOpenedPath unchanged) when none did or name is
// null.  Reports nothing, except for a program file: outside the program's
// own directories one that belongs to another user than the one running
// the program and root, or that its group or others may write, is passed
// over (as the open file tells it, so no file can be swapped in between the
// look and the open), and the next place is tried.  Each file passed over
// is then named in a notice of one line ("srlcmds.txt in . is writable by
// others: passed over"), unless it is the very file that was taken in the
// end (the current directory is the program's).
[[nodiscard]] std::unique_ptr<platform::File> openOnPath(const char* name, platform::OpenMode mode,
                                                         FileOrigin origin = FileOrigin::named);

// Makes searchPath.searchDirs from the program directory, the extra list
// (directories separated by ',' or ';'; may be null) and the PATH variable
// of the environment (the first one spelt "PATH=" exactly), in that order.
// Without a PATH variable the list is empty.  PATH's directories are left
// out when its text already holds the program directory and extra list,
// joined by ',', as whole fields (any letter case, first occurrence only).
// PATH's own ':' separators count like ';'.
void buildSearchDirs(const std::string& programDir, const char* extra);

// The entries of one entry file.  Entry i is the placeholder when the file
// did not reach it; then isPlaceholder(i) is true.
struct EntryFile {
  std::vector<std::string> entries;  // always the requested number of entries
  std::size_t loadedCount = 0;       // entries the file reached; 0 when it did not load

  bool loaded() const { return loadedCount > 0; }
  bool isPlaceholder(std::size_t i) const { return i >= loadedCount; }
  std::size_t size() const { return entries.size(); }
  // Entry i as a zero-terminated text; the placeholder for i out of range.
  const char* text(std::size_t i) const {
    return i < entries.size() ? entries[i].c_str() : kPlaceholderText;
  }
};

// A list of n placeholder entries (a file that was not loaded).
[[nodiscard]] EntryFile placeholderEntries(std::size_t n);

// Reads the text file name (through openOnPath, as a program file: the
// message, command and pattern files are read here) and cuts it into n entries:
// an empty line ends an entry, single line feeds stay inside it; in each
// entry ended so, the first 0x05 from its second character on becomes a line
// feed; entry n-1 runs to the end of the file; an entry ends at a NUL byte.
// CR LF pairs read as LF.  A file that cannot be opened is reported with
// kCannotOpenFormat and gives n placeholders.  Always returns n entries.
[[nodiscard]] EntryFile loadEntryFile(const char* name, std::size_t n);

// The whole content of one file; text.size() is its length.
struct FileImage {
  std::string text;
};

// Reads name (through openOnPath, as a file of origin) whole, dropping each
// CR that stands before a LF when dropCR is set.  A file that cannot be
// opened, or one longer than kMaxFileImage, is reported (cannotOpen, a
// format of one text, the name; "%s > 64k,\nabort to proccess !") and gives
// nullopt.
[[nodiscard]] std::optional<FileImage> loadFileImage(const char* name, bool dropCR,
                                                     const char* cannotOpen = kCannotOpenFormat,
                                                     FileOrigin origin = FileOrigin::named);

// Removes, in place, each CR of text[0, length) that is directly followed by
// a LF; the bytes behind it move left (a terminator at text[length] moves
// too).  Returns the new length.
std::size_t dropCarriageReturns(char* text, std::size_t length);

}  // namespace tv
