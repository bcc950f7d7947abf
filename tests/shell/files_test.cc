// Tests of the search path, openOnPath and the two whole-file readers, on
// the in-memory file system and a fake environment.  Reports are caught by
// a capturing messagePrinter.
#include "shell/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/messages.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

using testing::printed;

// The notice for a file that cannot be opened, filled in.
std::string cannotOpen(const std::string& name) {
  // A hex escape takes in every hex digit that follows it, so each byte here is followed by
  // another escape or by the colon. The name goes in unchanged, which lets a test pass one holding
  // a percent sign.
  return "\xb2\xbb\xc4\xdc\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe: " + name + " !";
}

// The search path and the message state are globals, so each test starts and ends with a reset.
// Reports reach the tests by two ways: printed() holds what went through the capturing printer,
// while newlyShown() reads what was written to the fake console.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the platform that was installed before, for TearDown to put back. env_ already has an
    // environment at this point from its initializer.
    previous_ = platform::install({&console, &files, &clock, env_.get()});
    resetSearchPath();
    resetMessageState();
    // Comes after the reset, so that the reset cannot undo the capturing printer.
    testing::captureMessages();
  }
  void TearDown() override {
    resetSearchPath();
    resetMessageState();
    // The fakes are members and die with the fixture, so the installed platform must stop pointing
    // at them first.
    platform::install(previous_);
  }

  void setVariables(std::vector<std::string> variables) {
    // The assignment destroys the environment the platform still points to, so the install must
    // follow at once. Its result is dropped on purpose: previous_ must keep the platform from
    // before the test, not the fakes.
    env_ = std::make_unique<testing::FakeEnvironment>("/opt/tv/tessaravault", std::move(variables));
    platform::install({&console, &files, &clock, env_.get()});
  }

  // The whole content of a file opened through openOnPath, or "<none>".
  std::string openAndRead(const char* name) {
    // Gives no FileOrigin, so the file is opened as one the user names and its owner plays no
    // part.
    auto file = openOnPath(name, platform::OpenMode::readBinary);
    if (file == nullptr) return "<none>";
    std::string data(static_cast<std::size_t>(file->length()), '\0');
    // Cuts the buffer to the bytes really read, so a short read shows up as a shorter string and
    // not as trailing NULs.
    data.resize(file->read(data.data(), data.size()));
    return data;
  }

  // What the console has shown since the last call.
  std::string newlyShown() {
    const std::string all = console.transcript();
    // substr throws when its start is past the end; the min turns a transcript shorter than the
    // mark into an empty result.
    std::string shown = all.substr(std::min(shownMark_, all.size()));
    shownMark_ = all.size();
    return shown;
  }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock;

 private:
  // Starts with no variables at all, hence no PATH; tests that need some call setVariables.
  std::unique_ptr<testing::FakeEnvironment> env_ = std::make_unique<testing::FakeEnvironment>(
      "/opt/tv/tessaravault", std::vector<std::string>{});
  platform::Platform previous_;
  std::size_t shownMark_ = 0;
};

// A null first part counts as empty, and an empty one still gets the separator: "" and "x" give
// "/x". Only the separator asked for counts as present, so "a/" joined with ',' becomes "a/,b". A
// '\0' separator means none is added.
TEST_F(Files, JoinPathAddsTheSeparatorOnlyWhenMissing) {
  struct Case {
    const char* first;
    const char* second;
    char separator;
    const char* joined;
  };
  const Case cases[] = {
      {nullptr, "x", '\\', "\\x"}, {"", "x", '/', "/x"},     {"a", "b", '/', "a/b"},
      {"a/", "b", '/', "a/b"},     {"a/", "b", ',', "a/,b"}, {"a,", "b", ',', "a,b"},
      {"a", "b", '\0', "ab"},      {"a", "", '/', "a/"},     {"", "", '\0', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first != nullptr ? c.first : "<null>") + " + " + c.second);
    EXPECT_EQ(joinPath(c.first, c.second, c.separator), c.joined);
  }
}

// Either kind of slash separates, and the last one of either kind decides: "a/b\c" gives "a/b". A
// bare name gives ".", while a program in the root gives "", which joinPath with '/' turns into a
// rooted name again.
TEST_F(Files, ProgramDirectoryEndsBeforeTheLastSeparator) {
  EXPECT_EQ(programDirectory("/opt/tv/tessaravault"), "/opt/tv");
  EXPECT_EQ(programDirectory("C:\\TV\\TESSARAV.EXE"), "C:\\TV");
  EXPECT_EQ(programDirectory("a/b\\c"), "a/b");
  EXPECT_EQ(programDirectory("tessaravault"), ".");
  EXPECT_EQ(programDirectory("/tessaravault"), "");
}

TEST_F(Files, OpenOnPathTriesTheNameThenEachDirectoryInOrder) {
  // "/d1" holds no such file and is skipped without ending the search. "/d2/" ends in a separator
  // already, so the recorded path has just one.
  searchPath.searchDirs = {"/d1", "/d2/", "/d3"};
  files.put("/d2/f.txt", "two");
  files.put("/d3/f.txt", "three");
  EXPECT_EQ(openAndRead("f.txt"), "two");
  EXPECT_EQ(searchPath.lastOpenedPath, "/d2/f.txt");

  // The bare name is tried before any directory, so this file now hides the one in /d2.
  files.put("f.txt", "here");
  EXPECT_EQ(openAndRead("f.txt"), "here");
  EXPECT_EQ(searchPath.lastOpenedPath, "f.txt");

  // '\' in a name is the program's separator too.
  files.put("/d3/sub/g.txt", "g");
  EXPECT_EQ(openAndRead("sub\\g.txt"), "g");
  // The recorded path keeps the name as the caller wrote it, backslash included, although the file
  // was stored with a slash.
  EXPECT_EQ(searchPath.lastOpenedPath, "/d3/sub\\g.txt");
}

TEST_F(Files, OpenOnPathFailuresLeaveTheLastPathAlone) {
  searchPath.searchDirs = {"/d1"};
  // A marker value: a failed open that cleared or overwrote the path would show here.
  searchPath.lastOpenedPath = "before";
  EXPECT_EQ(openOnPath(nullptr, platform::OpenMode::readText), nullptr);
  EXPECT_EQ(openOnPath("missing", platform::OpenMode::readText), nullptr);
  EXPECT_EQ(searchPath.lastOpenedPath, "before");
}

// A name is rooted when it starts with either slash, or with a letter, a colon and a slash. "c:f"
// lacks the slash and "1:\f" the letter, so both are still searched for.
TEST_F(Files, RootedNamesAreNeverSearched) {
  searchPath.searchDirs = {"/d1"};
  struct Case {
    const char* name;
    const char* searchedPath;  // what a search in /d1 would open
    bool found;
  };
  const Case cases[] = {
      {"/f", "/d1//f", false},     {"\\f", "/d1/\\f", false}, {"c:\\f", "/d1/c:\\f", false},
      {"C:/f", "/d1/C:/f", false}, {"c:f", "/d1/c:f", true},  {"1:\\f", "/d1/1:\\f", true},
      {"f", "/d1/f", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is put exactly where a search would find it, so a null result proves that no search
    // was made.
    files.put(c.searchedPath, "x");
    EXPECT_EQ(openOnPath(c.name, platform::OpenMode::readText) != nullptr, c.found);
  }
}

// The extra list and PATH are split at separators and empty fields dropped: "::/a::/b:" adds just
// /a and /b. The variable name must match exactly, case included, and the first PATH counts. For
// the check against PATH, program directory and extra list are one text: "/p,/q" is found whole in
// "/bin:/p,/q", so /bin is not added either.
TEST_F(Files, BuildSearchDirsOrdersProgramExtraThenPath) {
  struct Case {
    const char* label;
    const char* programDir;
    const char* extra;
    std::vector<std::string> variables;
    std::vector<std::string> dirs;
  };
  const Case cases[] = {
      // Without PATH the program's own directories are still searched.
      {"no PATH",
       "/opt/tv",
       "/opt/tv/tessaro,/etc",
       {"HOME=/root", "path=/lower"},
       {"/opt/tv", "/opt/tv/tessaro", "/etc"}},
      {"program, extra, PATH",
       "/opt/tv",
       "/opt/tv/tessaro,/etc/tv;/more",
       {"XPATH=/no", "PATH=/usr/bin:/bin", "PATH=/second"},
       {"/opt/tv", "/opt/tv/tessaro", "/etc/tv", "/more", "/usr/bin", "/bin"}},
      {"no extra", "/opt/tv", nullptr, {"PATH=/bin"}, {"/opt/tv", "/bin"}},
      {"separator runs", "/p", ",,x;;", {"PATH=::/a::/b:"}, {"/p", "x", "/a", "/b"}},
      {"empty PATH", "/p", nullptr, {"PATH="}, {"/p"}},
      // PATH already holds the text as whole fields: PATH is not added.
      {"listed, any case", "/opt/tv", nullptr, {"PATH=/bin:/OPT/TV:/sbin"}, {"/opt/tv"}},
      {"listed at the end", "/opt/tv", nullptr, {"PATH=/bin:/opt/tv"}, {"/opt/tv"}},
      {"listed with extra", "/p", "/q", {"PATH=/bin:/p,/q"}, {"/p", "/q"}},
      // Only the first occurrence is looked at, and it must be a whole field.
      {"first occurrence is a prefix",
       "/opt/tv",
       nullptr,
       {"PATH=/opt/tv/bin:/opt/tv"},
       {"/opt/tv", "/opt/tv/bin", "/opt/tv"}},
      {"not after a separator", "/tv", nullptr, {"PATH=/opt/tv:/tv"}, {"/tv", "/opt/tv", "/tv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setVariables(c.variables);
    // The old entry must be gone afterwards: the list is rebuilt, not added to.
    searchPath.searchDirs = {"stale"};
    buildSearchDirs(c.programDir, c.extra);
    EXPECT_EQ(searchPath.searchDirs, c.dirs);
  }
}

// Each pair of line feeds ends one entry and starts the next behind it, and pairs may overlap. In
// "A\n\n\nB\n\nC" the first pair starts an entry at the third line feed and the second pair one at
// B; both run to the next blank line, giving "\nB" and "B". Splitting stops at n entries. A 0x05
// that the rule below picks becomes a line feed.
TEST_F(Files, LoadEntryFileCutsEntriesAtBlankLines) {
  const std::string P = kPlaceholderText;
  struct Case {
    const char* label;
    std::string content;
    std::size_t n;
    std::vector<std::string> entries;
    std::size_t loaded;
  };
  const Case cases[] = {
      {"single line feeds stay", "one\ntwo\n\nthree\n", 3, {"one\ntwo", "three\n", P}, 2},
      {"three line feeds make two pairs", "A\n\n\nB\n\nC", 5, {"A", "\nB", "B", "C", P}, 4},
      {"last entry takes the rest", "a\n\nb\n\nc\n\n\nd", 2, {"a", "b\n\nc\n\n\nd"}, 2},
      {"empty file", "", 3, {"", P, P}, 1},
      {"trailing blank line", "a\n\n", 3, {"a", "", P}, 2},
      {"CR LF reads as LF", "a\r\nb\r\n\r\nc\rd\r\n", 2, {"a\nb", "c\rd\n"}, 2},
      {"NUL ends an entry", std::string("ab\0cd\n\nef", 9), 2, {"ab", "ef"}, 2},
      // The first 0x05 from the second character on, in entries a blank line ends.
      {"0x05 rule",
       "ab\x05\n\n\x05"
       "cd\n\ne\x05"
       "f\x05\n\ng\x05",
       4,
       {"ab\n",
        "\x05"
        "cd",
        "e\nf\x05", "g\x05"},
       4},
      {"empty entry keeps the next one's 0x05", "\n\nx\x05y", 2, {"", "x\x05y"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    files.put("entries.txt", c.content);
    EntryFile loaded = loadEntryFile("entries.txt", c.n);
    EXPECT_EQ(loaded.entries, c.entries);
    EXPECT_EQ(loaded.loadedCount, c.loaded);
    // loadedCount is the border between read entries and placeholders. With a full table this
    // index is past the end, which must count as a placeholder too. Even an empty file loads one
    // entry, so the subtraction below cannot wrap.
    EXPECT_TRUE(loaded.isPlaceholder(c.loaded));
    EXPECT_FALSE(loaded.isPlaceholder(c.loaded - 1));
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(Files, LoadEntryFileSearchesThePath) {
  searchPath.searchDirs = {"/opt/tv"};
  files.put("/opt/tv/tessarav.chr", "first\n\nsecond");
  EntryFile loaded = loadEntryFile("tessarav.chr", 2);
  EXPECT_EQ(loaded.entries, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(searchPath.lastOpenedPath, "/opt/tv/tessarav.chr");
}

// The table keeps the size asked for even when nothing was read, so callers can index it as usual.
// An index past its end, such as 7 of 3, also gives the placeholder text.
TEST_F(Files, MissingEntryFileIsReportedAndGivesPlaceholders) {
  EntryFile loaded = loadEntryFile("gone.txt", 3);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_FALSE(loaded.loaded());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(loaded.isPlaceholder(i));
    EXPECT_STREQ(loaded.text(i), kPlaceholderText);
  }
  EXPECT_STREQ(loaded.text(7), kPlaceholderText);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, cannotOpen("gone.txt"));
  EXPECT_EQ(printed()[0].flags, MSG_NEWLINE);
}

TEST_F(Files, MissingFileNoticeGoesToTheStandardPrinterInGb2312) {
  // With no printer set, the report goes to the console. The "%d" in the name must come out as it
  // stands, since a name is data and not part of the format. The line end is added in printing;
  // the captured text has none.
  messageState.messagePrinter = nullptr;
  (void)loadEntryFile("gone%d.txt", 1);
  EXPECT_EQ(console.transcript(), cannotOpen("gone%d.txt") + "\n");
}

// ---- Program files: taken only from where no other user could change them ----

TEST_F(Files, ProgramFilesOthersCouldChangeArePassedOverWithANotice) {
  using platform::FileOwner;
  struct Case {
    FileOwner owner;  // of f.txt in the current directory
    const char* taken;
    const char* notice;  // what the console shows, "" for nothing
  };
  // An owner that cannot be told counts like the user's own file: it is taken with no notice. The
  // other two kinds send the search on to the copy in /opt/tv.
  const Case cases[] = {
      {FileOwner::userOrRoot, "here", ""},
      {FileOwner::unknown, "here", ""},
      {FileOwner::anotherUser, "own",
       "  ** f.txt in . belongs to another user: passed over\n"},
      {FileOwner::writableByOthers, "own",
       "  ** f.txt in . is writable by others: passed over\n"},
  };
  searchPath.searchDirs = {"/opt/tv", "/usr/share"};
  // Written with a slash at the end while searchDirs has none: the two must still be recognised as
  // one directory.
  searchPath.programDirs = {"/opt/tv/"};
  // What lies in the program's own directory is taken as it is.
  files.put("/opt/tv/f.txt", "own");
  // Would rule the file out anywhere else; it shows that ownership does not matter in the
  // program's own directory.
  files.setOwner("/opt/tv/f.txt", FileOwner::writableByOthers);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken + std::string(" ") + c.notice);
    files.put("f.txt", "here");
    files.setOwner("f.txt", c.owner);
    // FileOrigin::program is what turns the owner check on.
    auto file = openOnPath("f.txt", platform::OpenMode::readBinary, FileOrigin::program);
    ASSERT_NE(file, nullptr);
    std::string data(8, '\0');
    data.resize(file->read(data.data(), data.size()));
    EXPECT_EQ(data, c.taken);
    EXPECT_EQ(searchPath.lastOpenedPath, data == "own" ? "/opt/tv/f.txt" : "f.txt");
    // The transcript grows over all cases, so only the part added by this one is compared. Reading
    // it also moves the mark on for the next case.
    EXPECT_EQ(newlyShown(), c.notice);
    // A file the user names is taken wherever it is.
    EXPECT_EQ(openAndRead("f.txt"), "here");
  }
}

TEST_F(Files, EveryPlaceButTheProgramsOwnIsAskedAndNamedOnce) {
  using platform::FileOwner;
  // /usr/share is listed twice but its file may be named only once. /usr/local/ ends in a slash,
  // which the notice leaves out.
  searchPath.searchDirs = {"/opt/tv", "/usr/share", "/usr/local/", "/usr/share", "/last"};
  searchPath.programDirs = {"/opt/tv"};
  files.put("/usr/share/g.txt", "planted");
  files.setOwner("/usr/share/g.txt", FileOwner::anotherUser);
  files.put("/usr/local/g.txt", "open");
  files.setOwner("/usr/local/g.txt", FileOwner::writableByOthers);
  // Not found anywhere it may be taken from: each file is named once.
  EXPECT_EQ(openOnPath("g.txt", platform::OpenMode::readText, FileOrigin::program), nullptr);
  // The notices come in search order, even though nothing was opened in the end.
  EXPECT_EQ(newlyShown(),
            "  ** g.txt in /usr/share belongs to another user: passed over\n"
            "  ** g.txt in /usr/local is writable by others: passed over\n");

  // The entry reader reads program files: the notices come before the one
  // for a file it cannot open.
  EntryFile loaded = loadEntryFile("g.txt", 1);
  EXPECT_FALSE(loaded.loaded());
  // Naming once holds for one open: a new attempt at the same file gives the same notices again.
  EXPECT_EQ(newlyShown(),
            "  ** g.txt in /usr/share belongs to another user: passed over\n"
            "  ** g.txt in /usr/local is writable by others: passed over\n");
  // The passed-over notices are written to the console, so the printer gets just the final report.
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, cannotOpen("g.txt"));

  // A sound file further on is taken, and the ones before it named.
  files.put("/last/sub/g.txt", "sound");
  files.setOwner("/last/sub/g.txt", FileOwner::userOrRoot);
  std::optional<FileImage> image =
      loadFileImage("sub/g.txt", false, kCannotOpenFormat, FileOrigin::program);
  EXPECT_EQ(image ? image->text : "<none>", "sound");
  EXPECT_EQ(newlyShown(), "");  // no sub/g.txt anywhere before it

  // A name with a directory is named by that directory.
  files.put("d/h.txt", "h");
  files.setOwner("d/h.txt", FileOwner::writableByOthers);
  // The name is split for the notice at its last slash, into h.txt and d.
  EXPECT_EQ(openOnPath("d/h.txt", platform::OpenMode::readText, FileOrigin::program), nullptr);
  EXPECT_EQ(newlyShown(), "  ** h.txt in d is writable by others: passed over\n");
}

TEST_F(Files, TheProgramsDirectoryAsTheCurrentOneIsTakenWithoutANotice) {
  // The same file by its bare name (the current directory) and in the
  // program's directory: passed over at first, then taken, never named.
  searchPath.searchDirs = {"/opt/tv"};
  // In the earlier cases two different files share a name, so passing one over is reported even
  // when the other is taken. Here the link makes both names one file, and a notice would say that
  // the file just loaded had been passed over. So the notices can be settled only once the search
  // is done.
  searchPath.programDirs = {"/opt/tv"};
  files.put("/opt/tv/tessarav.chr", "mine");
  files.setOwner("/opt/tv/tessarav.chr", platform::FileOwner::writableByOthers);
  files.link("/opt/tv/tessarav.chr", "tessarav.chr");
  EntryFile loaded = loadEntryFile("tessarav.chr", 1);
  EXPECT_EQ(loaded.text(0), std::string("mine"));
  EXPECT_EQ(searchPath.lastOpenedPath, "/opt/tv/tessarav.chr");
  EXPECT_EQ(newlyShown(), "");
}

TEST_F(Files, PassedOverNoticeInChineseIsGb2312) {
  // Changes the wording of the notice only; file name and directory stand in the same places as in
  // the English one.
  messageState.chinese = true;
  files.put("k.txt", "x");
  files.setOwner("k.txt", platform::FileOwner::writableByOthers);
  EXPECT_EQ(openOnPath("k.txt", platform::OpenMode::readText, FileOrigin::program), nullptr);
  // "k.txt 在 . 中可被他人改写: 已跳过"
  EXPECT_EQ(newlyShown(),
            "  ** k.txt \xd4\xda . \xd6\xd0\xbf\xc9\xb1\xbb\xcb\xfb\xc8\xcb\xb8\xc4\xd0\xb4: "
            "\xd2\xd1\xcc\xf8\xb9\xfd\n");
}

TEST_F(Files, LoadFileImageTakesAtMost65531Bytes) {
  std::string largest(kMaxFileImage, 'x');
  // A NUL inside the content shows that the image is measured by the file's length and not by
  // where a C string would end.
  largest[10] = '\0';
  files.put("largest.bin", largest);
  // One byte over the limit, to fix the border exactly: such a file is refused whole, not cut
  // down.
  files.put("toolarge.bin", std::string(kMaxFileImage + 1, 'x'));

  std::optional<FileImage> image = loadFileImage("largest.bin", false);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->text, largest);
  EXPECT_TRUE(printed().empty());

  EXPECT_FALSE(loadFileImage("toolarge.bin", false).has_value());
  EXPECT_FALSE(loadFileImage("missing.bin", false).has_value());
  // Both failures return an empty optional, so the report is the one thing that tells a file too
  // large from one that is missing.
  ASSERT_EQ(printed().size(), 2u);
  EXPECT_EQ(printed()[0].text, "toolarge.bin > 64k,\nabort to proccess !");
  EXPECT_EQ(printed()[0].flags, 0x200);
  EXPECT_EQ(printed()[1].text, cannotOpen("missing.bin"));
  EXPECT_EQ(printed()[1].flags, 0x200);
}

TEST_F(Files, LoadFileImageDropsCarriageReturnsOnlyWhenAsked) {
  // Each line feed costs at most one carriage return: "\r\r\n" becomes "\r\n", so the result may
  // still hold such a pair. The last "\r" has no line feed after it and stays.
  const std::string content = "a\r\nb\r\r\nc\r";
  files.put("crlf.txt", content);
  std::optional<FileImage> kept = loadFileImage("crlf.txt", false);
  std::optional<FileImage> dropped = loadFileImage("crlf.txt", true);
  ASSERT_TRUE(kept && dropped);
  EXPECT_EQ(kept->text, content);
  EXPECT_EQ(dropped->text, "a\nb\r\nc\r");
}

TEST_F(Files, DropCarriageReturnsRemovesOnlyCrBeforeLf) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"a\r\nb", "a\nb"}, {"\r\r\n", "\r\n"}, {"\r\n\r\n", "\n\n"},
      {"x\r", "x\r"},     {"\ra\r", "\ra\r"}, {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The function works in place, so it gets a copy of the constant case.
    std::string text = c.text;
    std::size_t length = dropCarriageReturns(text.data(), text.size());
    // The string's own size does not change when its buffer is edited, so the returned length says
    // where the result ends.
    EXPECT_EQ(text.substr(0, length), c.expected);
    EXPECT_EQ(std::strlen(text.c_str()), length);  // the terminator moved along
  }

  // A LF past the given length does not count.
  char cut[] = "a\r\n";
  // Length 2 covers just "a\r". The carriage return is the last character counted, so it stays,
  // and nothing behind it is moved.
  EXPECT_EQ(dropCarriageReturns(cut, 2), 2u);
  EXPECT_STREQ(cut, "a\r\n");
}

}  // namespace
}  // namespace tv
