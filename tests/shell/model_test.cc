// Random sessions against a model: a small in-memory tree of entries,
// records, passwords and the current entry, kept by the rules of the
// commands alone, follows every command that the real dispatcher runs (from
// the shell's input line, as the prompt loop runs it).  After each command
// the program's own listings (the current entry, the whole visible tree,
// the totals, the values of the records the command touched) must say what
// the model says, and every prompt the model expects must have been shown,
// no more; every few commands the container is closed, its bytes must pass
// the independent walk and agree with the model, and it is reopened.
//
// The sessions mix the places where commands meet: record and entry
// commands addressing protected entries (the password given right, wrong
// or cancelled), restore, move, rename, copy, rekey and scripts.  Each
// session has a fixed seed, so a failure reproduces; it prints the seed
// and the session up to the failing command, with the answers typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "shell/input.h"
#include "store/check.h"
#include "tests/fakes/session_fixture.h"

namespace tv {
namespace {

// ---------------------------------------------------------------------------
// The model

constexpr int kRoot = -1;  // the top level, which has no node
constexpr int kNone = -2;  // no such entry

struct Slot {
  std::int32_t key = 0;
  std::string value;
  int state = 0;  // 0 never used, 1 live, 2 deleted
};

struct Entry {
  std::string name;  // as stored: cut to the format's length
  int parent = kRoot;
  std::vector<int> children;  // the sibling chain in order, deleted entries included
  bool live = true;           // false: deleted (it keeps its place in the chain)
  bool restorable = false;    // deleted since the container was last closed
  bool stamped = false;       // its records carry stamps, so a deleted slot is not reused soon
  std::vector<Slot> slots;    // the record chain, block after block
  std::string password;       // empty: not protected
};

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The outcome of a path: whether it names an entry, and which.
struct Found {
  bool ok = false;
  int node = kRoot;
};

struct Tree {
  std::vector<Entry> entries;
  std::vector<int> top;  // the top-level chain
  int current = kRoot;
  std::size_t nameLimit = 19;   // 18 in format 0
  bool passwords = true;        // formats 2 and 3
  bool childCounts = true;      // formats 1 to 3
  bool stampedRecords = false;  // formats 0 to 2 make stamped entries by default

  Entry& at(int e) { return entries[static_cast<std::size_t>(e)]; }
  const Entry& at(int e) const { return entries[static_cast<std::size_t>(e)]; }
  std::vector<int>& chain(int dir) { return dir == kRoot ? top : at(dir).children; }
  const std::vector<int>& chain(int dir) const { return dir == kRoot ? top : at(dir).children; }
  int parentOf(int e) const { return e == kRoot ? kRoot : at(e).parent; }
  bool isProtected(int e) const { return e != kRoot && !at(e).password.empty(); }
  // Its records and children cannot be reached without the password.  The
  // current entry was unlocked when it became current.
  bool hidden(int e) const { return isProtected(e) && e != current; }
  // x is y or one of its ancestors.
  bool holds(int x, int y) const {
    for (int e = y; e != kRoot; e = at(e).parent) {
      if (e == x) return true;
    }
    return false;
  }
  // Live, and so is every entry above it.
  bool exists(int e) const {
    for (; e != kRoot; e = at(e).parent) {
      if (!at(e).live) return false;
    }
    return true;
  }
  // Shown by a walk from the top level: nothing above it hides its children.
  bool visible(int e) const {
    if (!exists(e)) return false;
    for (int a = parentOf(e); a != kRoot; a = at(a).parent) {
      if (hidden(a)) return false;
    }
    return true;
  }
  int liveChild(int dir, std::string_view name) const {
    for (int c : chain(dir)) {
      if (at(c).live && sameName(at(c).name, name)) return c;
    }
    return kNone;
  }
  std::string path(int e) const {
    std::string text;
    for (; e != kRoot; e = at(e).parent) text = "\\" + at(e).name + text;
    return text;
  }
  std::string cut(std::string_view name) const {
    return std::string(name.substr(0, std::min(name.size(), nameLimit)));
  }
  int liveRecords(int e) const {
    return static_cast<int>(std::count_if(at(e).slots.begin(), at(e).slots.end(),
                                          [](const Slot& s) { return s.state == 1; }));
  }
  int liveChildren(int e) const {
    const std::vector<int>& c = chain(e);
    return static_cast<int>(std::count_if(c.begin(), c.end(), [&](int x) { return at(x).live; }));
  }
  Slot* liveSlot(int e, std::int32_t key) {
    for (Slot& s : at(e).slots) {
      if (s.state == 1 && s.key == key) return &s;
    }
    return nullptr;
  }

  // A run of separators counts as one.
  static std::string oneSeparator(std::string_view path) {
    std::string out;
    for (char c : path) {
      if (c != '\\' || out.empty() || out.back() != '\\') out += c;
    }
    return out;
  }

  // A path as the commands read it (a run of separators as one): "\"
  // starts at the top level, ".." goes up one level, "." is the current
  // entry, anything else starts at the current entry's children.  Entries passed on the way are
  // never asked for their password, so the children of a protected entry that is not current cannot
  // be reached.
  Found resolve(std::string_view typed) const {
    const std::string spelt = oneSeparator(typed);
    std::string_view path = spelt;
    int dir = current;
    if (path.substr(0, 2) == "..") {
      if (dir == kRoot) return {};
      dir = parentOf(dir);
      path.remove_prefix(2);
      if (path.empty()) return {true, dir};
      if (path[0] != '\\') return {};
      path.remove_prefix(1);
    } else if (path == ".") {
      return {true, dir};
    }
    if (path.empty()) return {true, dir};
    if (path[0] == '\\') {
      dir = kRoot;
      path.remove_prefix(1);
    }
    for (;;) {
      std::size_t end = std::min(path.find('\\'), path.size());
      std::string_view name = path.substr(0, end);
      if (name.empty()) return {true, kRoot};
      if (hidden(dir)) return {};  // its children cannot be seen
      int child = liveChild(dir, name);
      if (child == kNone) return {};
      if (end == path.size()) return {true, child};
      dir = child;
      path.remove_prefix(end + 1);
    }
  }

  // Stores a record as the record chain does: the live slot of the key, or
  // the first slot never used or deleted (a deleted one only when the
  // entry's records carry no stamps), or a new block of eight.
  void store(int e, std::int32_t key, const std::string& value) {
    Entry& entry = at(e);
    if (Slot* live = liveSlot(e, key)) {
      live->value = value;
      return;
    }
    for (Slot& s : entry.slots) {
      if (s.state == 0 || (s.state == 2 && !entry.stamped)) {
        s = {key, value, 1};
        return;
      }
    }
    std::size_t first = entry.slots.size();
    entry.slots.resize(first + 8);
    entry.slots[first] = {key, value, 1};
  }

  // --- What the program shows, in the same words as the parsed output.

  // The walk from the top level ("dir -t \"): every live entry with its
  // counts, then the keys of its records and its children unless they are
  // hidden.
  std::string listing() const {
    std::string out;
    walk(kRoot, [&](int e) {
      out += "E " + path(e) + " r=" + std::to_string(liveRecords(e)) +
             " c=" + std::to_string(childCounts ? liveChildren(e) : -1) + "\n";
      if (hidden(e)) return false;
      for (const Slot& s : at(e).slots) {
        if (s.state == 1) out += "  R " + std::to_string(s.key) + "\n";
      }
      return true;
    });
    return out;
  }
  // The totals of "stat": every live entry and record, hidden ones included.
  std::string totals() const {
    int records = 0, count = 0;
    for (int e = 0; e < static_cast<int>(entries.size()); ++e) {
      if (!exists(e)) continue;
      ++count;
      records += liveRecords(e);
    }
    int topCount = liveChildren(kRoot);
    return "records:" + std::to_string(records) + " entries:" + std::to_string(count) +
           " top:" + std::to_string(topCount);
  }
  // Calls visit for every live entry below dir in walk order; visit says
  // whether to go into the entry's children.
  template <typename Visit>
  void walk(int dir, const Visit& visit) const {
    for (int c : chain(dir)) {
      if (at(c).live && visit(c)) walk(c, visit);
    }
  }
};

// ---------------------------------------------------------------------------
// Commands, and what the model expects of them

enum class Kind {
  md,
  cd,
  put,
  assign,
  del,
  undel,
  rekey,
  copy,
  type,
  dir,
  ren,
  rd,
  restore,
  move,
  pass,
  scriptFile,
  scriptRecord,
  reopen
};

struct Command {
  Kind kind;
  std::vector<std::string> args;
  std::vector<Command> lines;  // of a script
  unsigned answers = 0;        // seeds the answers given at its prompts
  std::string text() const {
    static const char* const kWords[] = {
        "md",  "cd",  "put", "",        "del",  "undel", "rekey",     "copy",    "type",
        "dir", "ren", "rd",  "restore", "move", "pass",  "run s.vor", "autorun", "close"};
    if (kind == Kind::assign) return args[0] + "=" + args[1];
    std::string out = kWords[static_cast<int>(kind)];
    if (kind == Kind::scriptFile || kind == Kind::scriptRecord || kind == Kind::reopen) {
      return out;
    }
    for (const std::string& a : args) out += " " + a;
    return out;
  }
};

// One answer at a prompt: a text ended by Enter, Esc alone, or one key.
struct Answer {
  std::string text;
  KeyCode end = 0;  // 0: the text is one answer key
  std::string shown() const {
    if (end == KEY_ESC) return "<Esc>";
    return end == KEY_ENTER ? "'" + text + "'<Enter>" : text;
  }
};

// What the model expects of one command.
struct Expectation {
  std::vector<Answer> answers;           // queued before the command runs, in prompt order
  std::vector<Tree> others;              // further outcomes the rules leave open
  std::set<int> touched;                 // entries whose records may have changed
  bool sure = true;                      // certainly succeeds (a script goes on after it)
  std::optional<std::string> value;      // "type": the value it shows
  std::optional<std::vector<int>> keys;  // "dir": the keys it lists
  std::mt19937 random;                   // draws the answers

  int draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
};

// ---------------------------------------------------------------------------
// The session: generates commands, runs them, compares.

const char* const kNames[] = {"a", "b", "c", "A", "safe", "note"};
// Two names that are the same once cut to 19 (or 18) characters.
const char* const kLongNames[] = {"longname-0123456789x", "longname-0123456789y"};
const char* const kPasswords[] = {"pw", "k9", "s3cret"};
constexpr const char* kWrongPassword = "nope";  // its last letter differs from every right one
const std::int32_t kKeys[] = {1, 2, 3, 5, 7, -4};
constexpr std::size_t kColumns = 80;  // of the screen

class ModelTest : public testing::SessionFixture {
 protected:
  // Runs one session; gives false after the first disagreement, which is
  // reported with the session so far.
  bool session(unsigned seed, int format, int steps) {
    seed_ = seed;
    random_.seed(seed);
    model_ = Tree{};
    model_.nameLimit = format == 0 ? 18 : 19;
    model_.passwords = format >= 2;
    model_.childCounts = format >= 1;
    model_.stampedRecords = format < 3;
    log_.clear();
    file_ = "m" + std::to_string(seed) + ".zoz";
    tick = !sameSecond_;
    clockRandom_.seed(seed);
    run("new " + file_ + " -v=" + std::to_string(format));
    // A rebuild at close would ask every password and drop what can be restored.
    run("waste 60000");
    if (container == nullptr) return fail("no container");
    for (int step = 0; step < steps; ++step) {
      Command command = generate(false);
      if (!perform(command, step)) return false;
      if (step % 25 == 24 && !reopen()) return false;
      if (step % 8 == 7 && !checkValues(allEntries())) return false;
    }
    bool ok = reopen() && checkValues(allEntries());
    run("close");
    return ok;
  }

  // --- Generating commands.

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }
  template <typename T, std::size_t N>
  const T& pickFrom(const T (&items)[N]) {
    return items[pick(static_cast<int>(N))];
  }

  // A live entry (deleted ones cannot be named), or the root when there is none.
  int someEntry() {
    std::vector<int> live;
    for (int e = 0; e < static_cast<int>(model_.entries.size()); ++e) {
      if (model_.exists(e)) live.push_back(e);
    }
    if (live.empty()) return kRoot;
    // The current entry is named more often.
    if (model_.current != kRoot && chance(25)) return model_.current;
    return live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
  }
  std::string flipCase(std::string name) {
    if (chance(20)) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
  }
  // A path that names e, in one of the ways a user would type it.
  std::string pathTo(int e) {
    if (e == kRoot) return "\\";
    int cur = model_.current;
    std::vector<std::string> ways;
    std::string absolute;
    for (int a = e; a != kRoot; a = model_.at(a).parent) {
      absolute = "\\" + flipCase(model_.at(a).name) + absolute;
    }
    ways.push_back(absolute);
    if (e == cur) ways.push_back(".");
    if (cur != kRoot && e == model_.parentOf(cur)) ways.push_back("..");
    if (cur != kRoot && e != cur && model_.parentOf(e) == model_.parentOf(cur)) {
      ways.push_back("..\\" + flipCase(model_.at(e).name));
    }
    if (e != cur && (cur == kRoot || model_.holds(cur, e))) {
      std::string relative;
      for (int a = e; a != cur; a = model_.at(a).parent) {
        relative = flipCase(model_.at(a).name) + (relative.empty() ? "" : "\\") + relative;
      }
      ways.push_back(relative);
    }
    return spelt(ways[static_cast<std::size_t>(pick(static_cast<int>(ways.size())))]);
  }
  // In sessions with doubled separators, a path sometimes has one of its
  // separators doubled or tripled, as a user might type it.
  std::string spelt(std::string path) {
    if (!doubleSeparators_ || !chance(30)) return path;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '\\') at.push_back(i);
    }
    if (at.empty()) return path;
    const std::size_t i = at[static_cast<std::size_t>(pick(static_cast<int>(at.size())))];
    return path.insert(i, chance(80) ? "\\" : "\\\\");
  }
  std::string somePath() {
    if (chance(5)) return chance(50) ? "nosuch" : "\\nosuch";
    return pathTo(someEntry());
  }
  std::string someKey() { return std::to_string(pickFrom(kKeys)); }
  // A record address: a key of the current entry, or a path and a key.
  std::string someAddress() {
    int e = someEntry();
    if (e == kRoot || (e == model_.current && chance(50))) return someKey();
    return pathTo(e) + "\\" + someKey();
  }
  std::string someValue() {
    switch (pick(4)) {
      case 0: return "x";
      case 1: return "hello";
      case 2: return "v" + std::to_string(pick(1000));
      default: return "a-longer-value-0123456789";
    }
  }
  std::string someName() { return chance(10) ? pickFrom(kLongNames) : pickFrom(kNames); }

  // A random command.  Within a script only commands whose outcome is
  // certain are used (a failing line would end the script).
  Command generate(bool inScript) {
    Command c = generateCommand(inScript);
    c.answers = static_cast<unsigned>(random_());
    return c;
  }
  Command generateCommand(bool inScript) {
    int roll = pick(inScript ? 88 : 100);
    if (roll < 14) {
      std::string where = chance(40) ? "" : pathTo(someEntry());
      std::string path = where.empty()   ? someName()
                         : where == "\\" ? spelt("\\" + someName())
                                         : spelt(where + "\\" + someName());
      Command c{Kind::md, {path}, {}};
      if (!model_.stampedRecords && chance(15)) c.args.push_back("-y");
      return c;
    }
    if (roll < 24) return {Kind::cd, {chance(10) ? "\\" : somePath()}, {}};
    if (roll < 36) return {Kind::put, {someAddress(), someValue()}, {}};
    if (roll < 42) return {Kind::assign, {someAddress(), someValue()}, {}};
    if (roll < 48) return {Kind::del, {someAddress()}, {}};
    if (roll < 51) {
      Command c{Kind::undel, {}, {}};
      if (chance(60)) c.args.push_back(pathTo(someEntry()));
      return c;
    }
    if (roll < 55) return {Kind::rekey, {someAddress(), someKey()}, {}};
    if (roll < 61) {
      std::string to;
      int e = someEntry();
      switch (pick(3)) {
        case 0: to = e == kRoot ? someKey() : pathTo(e); break;
        case 1: to = e == kRoot ? someKey() : pathTo(e) + "\\" + someKey(); break;
        default: to = someKey();
      }
      return {Kind::copy, {someAddress(), to}, {}};
    }
    if (roll < 64) return {Kind::type, {someAddress()}, {}};
    if (roll < 66) {
      int e = someEntry();
      return {Kind::dir, {e == kRoot ? "nosuch" : pathTo(e)}, {}};
    }
    if (roll < 72) return {Kind::ren, {somePath(), someName()}, {}};
    if (roll < 78) return {Kind::rd, {somePath()}, {}};
    if (roll < 83) {
      Command c{Kind::restore, {}, {}};
      if (chance(60)) c.args.push_back(pathTo(someEntry()));
      return c;
    }
    if (roll < 88) return {Kind::move, {somePath(), chance(15) ? "\\" : somePath()}, {}};
    if (roll < 93) return {Kind::pass, {}, {}};
    if (roll < 99) return script();
    return {Kind::reopen, {}, {}};
  }

  // A script of up to three lines: all but the last certainly succeed.
  Command script() {
    bool inRecord = model_.current != kRoot && chance(50);
    Command c{inRecord ? Kind::scriptRecord : Kind::scriptFile, {}, {}};
    Tree saved = model_;
    if (inRecord) model_.store(model_.current, 2005, "");
    int lines = 1 + pick(3);
    for (int i = 0; i < lines; ++i) {
      bool last = i == lines - 1;
      for (int tries = 0; tries < 20; ++tries) {
        Command line = generate(true);
        Tree scratch = model_;
        Expectation e;
        e.random.seed(line.answers);
        expect(scratch, line, e);
        if (!e.others.empty() || (!last && !e.sure)) continue;
        c.lines.push_back(line);
        model_ = scratch;
        break;
      }
    }
    if (c.lines.empty()) c.lines.push_back({Kind::cd, {"."}, {}});
    model_ = saved;
    return c;
  }

  // --- The rules: what a command does to the model.

  // The password step for the entry a command names: the prompt is shown
  // for a protected entry that is not current; gives whether it passed.
  bool unlock(const Tree& t, int e, Expectation& x) {
    if (!t.hidden(e)) return true;
    int roll = x.draw(10);
    if (roll < 6) {
      x.answers.push_back({t.at(e).password, KEY_ENTER});
      return true;
    }
    x.answers.push_back(roll < 8 ? Answer{kWrongPassword, KEY_ENTER} : Answer{"", KEY_ESC});
    x.sure = false;
    return false;
  }
  // Deleting or restoring e counts what lies below it: each protected entry
  // below it whose chain of children is not empty is asked for its
  // password on the way (depth first, in chain order).  False after a
  // refusal, when nothing changes.
  bool unlockBelow(const Tree& t, int e, Expectation& x) {
    for (int child : t.chain(e)) {
      if (!t.at(child).live) continue;
      if (!t.chain(child).empty() && !unlock(t, child, x)) return false;
      if (!unlockBelow(t, child, x)) return false;
    }
    return true;
  }
  // The entry named by a path, after the password step; none on failure.
  std::optional<int> open(const Tree& t, const std::string& path, Expectation& x) {
    Found f = t.resolve(path);
    if (!f.ok) {
      x.sure = false;
      return std::nullopt;
    }
    if (!unlock(t, f.node, x)) return std::nullopt;
    return f.node;
  }
  // The entry and key of a record address ("key" or "path\key").
  std::optional<std::pair<int, std::int32_t>> address(const Tree& t, const std::string& text,
                                                      Expectation& x) {
    std::size_t slash = text.rfind('\\');
    std::int32_t key = std::stoi(text.substr(slash == std::string::npos ? 0 : slash + 1));
    int e = t.current;
    if (slash != std::string::npos) {
      std::optional<int> found = open(t, text.substr(0, slash), x);
      if (!found) return std::nullopt;
      e = *found;
    }
    if (e == kRoot) {  // the top level holds no records
      x.sure = false;
      return std::nullopt;
    }
    return std::make_pair(e, key);
  }
  // The question before a live record is replaced: y, n or Esc.
  bool overwrite(Expectation& x) {
    int roll = x.draw(10);
    x.answers.push_back({roll < 7 ? "y" : roll < 9 ? "n" : "", roll < 9 ? KeyCode{0} : KEY_ESC});
    if (roll >= 7) x.sure = false;
    return roll < 7;
  }
  // Stores a record, asking before a live one is replaced.
  void expectPut(Tree& t, int e, std::int32_t key, const std::string& value, Expectation& x) {
    if (t.liveSlot(e, key) != nullptr && !overwrite(x)) return;
    t.store(e, key, value);
    x.touched.insert(e);
  }

  void expect(Tree& t, const Command& c, Expectation& x) {
    auto failed = [&] { x.sure = false; };
    switch (c.kind) {
      case Kind::md: {
        // The name is made, and checked, where the path leads however many
        // separators come before it.
        const std::string path = Tree::oneSeparator(c.args[0]);
        std::size_t slash = path.rfind('\\');
        int dir = t.current;
        if (slash != std::string::npos) {
          Found f = slash == 0 ? Found{true, kRoot} : t.resolve(path.substr(0, slash));
          if (!f.ok) return failed();
          dir = f.node;
        }
        // A protected directory named in the path is asked for its
        // password: the new entry joins its real chain.
        if (!unlock(t, dir, x)) return;
        std::string name = t.cut(path.substr(slash == std::string::npos ? 0 : slash + 1));
        if (t.liveChild(dir, name) != kNone) return failed();  // one live name per directory
        Entry entry;
        entry.name = name;
        entry.parent = dir;
        entry.stamped = t.stampedRecords || c.args.size() > 1;
        int index = static_cast<int>(t.entries.size());
        t.entries.push_back(entry);
        t.chain(dir).push_back(index);
        if (t.current == kRoot) t.current = index;
        return;
      }
      case Kind::cd: {
        std::optional<int> e = open(t, c.args[0], x);
        if (!e) return;
        t.current = *e;
        return;
      }
      case Kind::put:
      case Kind::assign: {
        auto at = address(t, c.args[0], x);
        if (!at) return;
        expectPut(t, at->first, at->second, c.args[1], x);
        return;
      }
      case Kind::del: {
        auto at = address(t, c.args[0], x);
        if (!at) return;
        Slot* s = t.liveSlot(at->first, at->second);
        if (s == nullptr) return failed();
        s->state = 2;
        x.touched.insert(at->first);
        return;
      }
      case Kind::undel: {
        // The first deleted record in chain order comes back; when its key
        // is live again, only after the question (and that one goes).
        std::optional<int> e =
            c.args.empty() ? std::optional<int>(t.current) : open(t, c.args[0], x);
        if (!e || *e == kRoot) return failed();
        std::vector<Slot>& slots = t.at(*e).slots;
        auto dead =
            std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.state == 2; });
        if (dead == slots.end()) return failed();
        if (Slot* live = t.liveSlot(*e, dead->key)) {
          if (!overwrite(x)) return;
          live->state = 2;
        }
        dead->state = 1;
        x.touched.insert(*e);
        return;
      }
      case Kind::rekey: {
        auto at = address(t, c.args[0], x);
        if (!at) return;
        std::int32_t to = std::stoi(c.args[1]);
        Slot* s = t.liveSlot(at->first, at->second);
        if (s == nullptr || t.liveSlot(at->first, to) != nullptr) return failed();
        s->key = to;
        x.touched.insert(at->first);
        return;
      }
      case Kind::copy: {
        auto from = address(t, c.args[0], x);
        if (!from) return;
        Slot* s = t.liveSlot(from->first, from->second);
        if (s == nullptr) return failed();
        std::string value = s->value;
        // The destination is an entry, or else a record address.
        const std::string& to = c.args[1];
        Found f = t.resolve(to);
        // A record is not copied onto itself: refused before any question.
        if (f.ok && f.node != kRoot) {
          if (!unlock(t, f.node, x)) return;
          if (f.node == from->first) return failed();
          expectPut(t, f.node, from->second, value, x);
          return;
        }
        // Neither an entry nor a record address: nothing is asked.
        std::size_t slash = to.rfind('\\');
        std::string keyText = to.substr(slash == std::string::npos ? 0 : slash + 1);
        if (keyText.empty() || keyText.find_first_not_of("+-0123456789") != std::string::npos) {
          return failed();
        }
        int e = t.current;
        if (slash != std::string::npos) {
          std::optional<int> found = open(t, to.substr(0, slash), x);
          if (!found) return;
          e = *found;
        }
        if (e == kRoot) return failed();
        if (e == from->first && std::stoi(keyText) == from->second) return failed();
        expectPut(t, e, std::stoi(keyText), value, x);
        return;
      }
      case Kind::type: {
        auto at = address(t, c.args[0], x);
        if (!at) return;
        Slot* s = t.liveSlot(at->first, at->second);
        if (s == nullptr) return failed();
        x.value = s->value;
        return;
      }
      case Kind::dir: {
        std::optional<int> e = open(t, c.args[0], x);
        x.keys.emplace();
        if (!e || *e == kRoot) return;
        for (const Slot& s : t.at(*e).slots) {
          if (s.state == 1) x.keys->push_back(s.key);
        }
        return;
      }
      case Kind::ren: {
        std::optional<int> e = open(t, c.args[0], x);
        if (!e || *e == kRoot) return failed();
        std::string name = t.cut(c.args[1]);
        // Inside a protected parent (the current entry, or above it, is
        // named) the siblings are seen after the parent's password.
        int parent = t.parentOf(*e);
        if (!unlock(t, parent, x)) return;
        if (t.liveChild(parent, name) != kNone) return failed();  // itself included
        t.at(*e).name = name;
        return;
      }
      case Kind::rd: {
        std::optional<int> e = open(t, c.args[0], x);
        if (!e || *e == kRoot || t.holds(*e, t.current)) return failed();
        if (!unlockBelow(t, *e, x)) return;
        t.at(*e).live = false;
        t.at(*e).restorable = true;
        return;
      }
      case Kind::restore: {
        std::optional<int> dir =
            c.args.empty() ? std::optional<int>(t.current) : open(t, c.args[0], x);
        if (!dir) return;
        std::vector<int> candidates;
        for (int e : t.chain(*dir)) {
          if (!t.at(e).live && t.at(e).restorable) candidates.push_back(e);
        }
        // The first one whose name no live sibling took meanwhile comes
        // back; a protected one only with its password (its subtree is
        // counted back in).
        auto free = std::find_if(candidates.begin(), candidates.end(),
                                 [&](int e) { return t.liveChild(*dir, t.at(e).name) == kNone; });
        if (free == candidates.end()) return failed();
        if (!unlock(t, *free, x) || !unlockBelow(t, *free, x)) return;
        t.at(*free).live = true;
        t.at(*free).restorable = false;
        return;
      }
      case Kind::move: {
        std::optional<int> src = open(t, c.args[0], x);
        if (!src || *src == kRoot || t.holds(*src, t.current)) return failed();
        std::optional<int> dst = open(t, c.args[1], x);
        if (!dst || *dst == *src || t.holds(*src, *dst)) return failed();
        int from = t.parentOf(*src);
        if (t.liveChild(*dst, t.at(*src).name) != kNone && *dst != from) return failed();
        Tree moved = t;
        std::vector<int>& old = moved.chain(from);
        old.erase(std::find(old.begin(), old.end(), *src));
        moved.chain(*dst).push_back(*src);
        moved.at(*src).parent = *dst;
        if (*dst == from || t.hidden(*dst)) {
          // Into its own directory (it has that name there itself), or into
          // a protected entry after its password: refusing is sound, and so
          // is doing it.  The listing cannot tell the two apart while the
          // entries it passes are deleted; the program moves an entry within
          // its own directory, so that outcome is taken first.
          if (*dst == from && !t.hidden(*dst)) {
            x.others.push_back(t);
            t = moved;
            return failed();
          }
          x.others.push_back(moved);
          return failed();
        }
        t = moved;
        return;
      }
      case Kind::pass: {
        if (!t.passwords || t.current == kRoot) return failed();
        if (x.draw(4) == 0) {
          x.answers.push_back({"", KEY_ESC});
          return failed();
        }
        std::string word = x.draw(5) == 0 ? "" : kPasswords[x.draw(3)];
        x.answers.push_back({word, KEY_ENTER});
        t.at(t.current).password = word;
        return;
      }
      case Kind::scriptRecord:
        // "load 2005 s.txt" first: a script there already is replaced.
        if (t.liveSlot(t.current, 2005) != nullptr) x.answers.push_back({"y"});
        t.store(t.current, 2005, scriptText(c));
        x.touched.insert(t.current);
        [[fallthrough]];
      case Kind::scriptFile:
        for (const Command& line : c.lines) {
          x.random.seed(line.answers);
          expect(t, line, x);
        }
        x.value.reset();
        x.keys.reset();
        return;
      case Kind::reopen: return;
    }
  }

  static std::string scriptText(const Command& c) {
    std::string text;
    for (const Command& line : c.lines) text += (text.empty() ? "" : "\n") + line.text();
    return text;
  }

  // --- Running and comparing.

  // Runs a line as the prompt loop does: from the shell's one input line,
  // which the prompts of the command read into as well.
  std::string typed(const std::string& text) {
    if (text.size() >= kLineBufferSize) return "(line too long)";
    std::size_t before = console.transcript().size();
    if (!sameSecond_ || clockRandom_() % 4 == 0) clock.set(clock.now() + 1);
    scriptState.scriptDepth = 0;
    std::copy(text.begin(), text.end(), inputState.lineBuffer);
    inputState.lineBuffer[text.size()] = '\0';
    container = dispatchCommand(std::move(container), inputState.lineBuffer, status);
    return console.transcript().substr(before);
  }

  // The lines of an output, empty ones left out.
  static std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
  // A value as it shows on the screen, whose rows are 80 columns wide and
  // lose their trailing blanks: without its line ends and blanks.
  static std::string squeezed(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == ' '; }),
        text.end());
    return text;
  }
  static bool showsValue(const std::string& out, const std::string& value) {
    std::string shown = squeezed(out), expected = squeezed(value);
    return shown.size() >= expected.size() &&
           shown.compare(shown.size() - expected.size(), expected.size(), expected) == 0;
  }
  // A record line of a listing: the key and the size, each in 15 columns;
  // gives the key.
  static std::optional<int> recordLine(const std::string& line) {
    if (line.empty()) return std::nullopt;
    std::size_t digits = line.find_first_not_of("0123456789", line[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 14 || line.size() <= 15 ||
        line.find_first_not_of(' ', digits) != 15 ||
        !std::isdigit(static_cast<unsigned char>(line[15]))) {
      return std::nullopt;
    }
    return std::stoi(line);
  }
  // The number that follows a label in a line, as text ("" when the label
  // is missing).
  static std::string numberAfter(const std::string& line, const std::string& label) {
    std::size_t at = line.find(label);
    if (at == std::string::npos) return "";
    at = line.find_first_not_of(' ', at + label.size());
    if (at == std::string::npos) return "";
    std::size_t end = line.find_first_not_of("-0123456789", at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  static std::vector<int> recordKeys(const std::string& out) {
    std::vector<int> keys;
    for (const std::string& line : linesOf(out)) {
      if (std::optional<int> key = recordLine(line)) keys.push_back(*key);
    }
    return keys;
  }

  // What the program shows of the whole tree, in the model's words.
  std::string programListing() {
    // A row that starts neither an entry nor a record continues the one
    // before it: the screen is 80 columns wide.
    std::vector<std::string> lines;
    for (const std::string& row : linesOf(run("dir -t \\"))) {
      if (lines.empty() || row.rfind("  \\", 0) == 0 || recordLine(row)) {
        lines.push_back(row);
      } else {
        lines.back() += (lines.back().size() % kColumns == 0 ? "" : " ") + row;
      }
    }
    // "  \path  records: 1  bytes: 186  children: 1  stamp"
    std::string text;
    for (const std::string& line : lines) {
      std::string records = numberAfter(line, " records:");
      if (line.rfind("  \\", 0) == 0 && !records.empty()) {
        std::string children = numberAfter(line, " children:");
        text += "E " + line.substr(2, line.find(' ', 2) - 2) + " r=" + records +
                " c=" + (children.empty() ? "-1" : children) + "\n";
      } else if (std::optional<int> key = recordLine(line)) {
        text += "  R " + std::to_string(*key) + "\n";
      } else {
        text += "? " + line + "\n";
      }
    }
    return text;
  }
  std::string programTotals() {
    // "[m1.zoz V2.0]  222  records:1  entries:2  top:1  stamp"
    std::vector<std::string> lines = linesOf(run("stat"));
    std::string out = lines.empty() ? "" : lines.front();
    return "records:" + numberAfter(out, "records:") + " entries:" + numberAfter(out, "entries:") +
           " top:" + numberAfter(out, "top:");
  }
  std::string programCurrent() {
    std::string line;
    for (const std::string& row : linesOf(run("cd"))) {
      line += (line.size() % kColumns == 0 ? "" : " ") + row;
    }
    line.erase(std::min(line.find(" records:"), line.size()));  // nothing at the top level
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  std::string view(const Tree& t) const {
    return "current: " + t.path(t.current) + "\n" + t.totals() + "\n" + t.listing();
  }

  void queue(const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
      console.type(a.text);
      if (a.end != 0) console.pressKey(a.end);
    }
  }

  bool perform(const Command& c, int step) {
    if (c.kind == Kind::reopen) {
      log_ += "  " + std::to_string(step) + ": close and open\n";
      return reopen();
    }
    Tree next = model_;
    Expectation x;
    x.random.seed(c.answers);
    expect(next, c, x);
    std::string shown = c.text();
    if (c.kind == Kind::scriptFile || c.kind == Kind::scriptRecord) {
      shown += "  [" + scriptText(c) + "]";
      std::replace(shown.begin(), shown.end(), '\n', '|');
    }
    log_ += "  " + std::to_string(step) + ": " + shown;
    for (const Answer& a : x.answers) log_ += "  " + a.shown();
    log_ += "\n";

    queue(x.answers);
    int pastEnd = console.readsPastEnd();
    std::string out;
    if (c.kind == Kind::scriptFile) {
      files.put("s.vor", scriptText(c));
      out = typed(c.text());
    } else if (c.kind == Kind::scriptRecord) {
      files.put("s.txt", scriptText(c));
      out = typed("load 2005 s.txt");
      out += typed("autorun");
    } else {
      out = typed(c.text());
    }
    if (container == nullptr) return fail("the container is gone after: " + out);
    if (console.pendingKeys() != 0) {
      return fail("fewer prompts than expected; output:\n" + out);
    }
    if (console.readsPastEnd() != pastEnd) {
      return fail("more prompts than expected; output:\n" + out);
    }
    if (x.value && !showsValue(out, *x.value)) {
      return fail("type shows:\n" + out + "expected the value: " + *x.value);
    }
    if (x.keys && recordKeys(out) != *x.keys) return fail("dir lists other keys:\n" + out);

    // Which of the outcomes the rules allow did the program reach?
    std::string seen =
        "current: " + programCurrent() + "\n" + programTotals() + "\n" + programListing();
    std::vector<Tree> outcomes{next};
    outcomes.insert(outcomes.end(), x.others.begin(), x.others.end());
    auto match = std::find_if(outcomes.begin(), outcomes.end(),
                              [&](const Tree& t) { return view(t) == seen; });
    if (match == outcomes.end()) {
      return fail("the output of the command:\n" + out + "the program shows:\n" + seen +
                  "the model expects:\n" + view(next));
    }
    model_ = *match;
    std::set<int> touched = x.touched;
    return checkValues(touched);
  }

  std::set<int> allEntries() const {
    std::set<int> all;
    for (int e = 0; e < static_cast<int>(model_.entries.size()); ++e) all.insert(e);
    return all;
  }

  // The values of the records of these entries, each shown with "type";
  // an entry whose own password hides them is opened with it.
  bool checkValues(const std::set<int>& which) {
    for (int e : which) {
      if (!model_.visible(e)) continue;
      std::vector<Answer> password;
      if (model_.hidden(e)) password.push_back({model_.at(e).password, KEY_ENTER});
      if (model_.hidden(e)) {
        queue(password);
        std::string out = run("dir " + model_.path(e));
        std::vector<int> expected;
        for (const Slot& s : model_.at(e).slots) {
          if (s.state == 1) expected.push_back(s.key);
        }
        if (recordKeys(out) != expected) {
          return fail("with its password, " + model_.path(e) + " lists other keys:\n" + out);
        }
      }
      for (const Slot& s : model_.at(e).slots) {
        if (s.state != 1) continue;
        queue(password);
        std::string address = model_.path(e) + "\\" + std::to_string(s.key);
        std::string out = run("type " + address);
        // Nothing but the value, after the password prompt if there is one.
        if (console.pendingKeys() != 0 || !showsValue(out, s.value) ||
            (password.empty() && squeezed(out) != squeezed(s.value))) {
          return fail("type " + address + " shows:\n" + out + "expected: " + s.value);
        }
      }
    }
    return true;
  }

  // Closes the container, walks its bytes, compares them with the model
  // and opens it again.
  bool reopen() {
    run("close");
    if (container != nullptr) return fail("close left the container open");
    // What was deleted before the container was opened can no longer be
    // restored, in every format.
    for (Entry& e : model_.entries) e.restorable = false;
    int saved = model_.current;
    model_.current = kRoot;  // nothing is unlocked in the file
    HiddenContents behind;
    std::string tree, hidden;
    model_.walk(kRoot, [&](int e) {
      tree += model_.path(e);
      if (model_.hidden(e)) {
        hidden += model_.path(e) + " records=" + std::to_string(model_.liveRecords(e)) +
                  " children=" + std::to_string(model_.liveChildren(e)) + "\n";
        behind.records += model_.liveRecords(e);
        model_.walk(e, [&](int below) {
          ++behind.entries;
          behind.records += model_.liveRecords(below);
          return true;
        });
      } else {
        for (const Slot& s : model_.at(e).slots) {
          if (s.state == 1) {
            tree += " " + std::to_string(s.key) + "=" + std::to_string(s.value.size());
          }
        }
      }
      tree += "\n";
      return !model_.hidden(e);
    });
    ContainerCheck check = checkContainer(files.contents(file_), behind);
    if (!check.problems.empty() || check.tree != tree || check.hidden != hidden) {
      std::string problems;
      for (const std::string& p : check.problems) problems += "  " + p + "\n";
      return fail("the closed file: problems:\n" + problems + "the walk finds:\n" + check.tree +
                  check.hidden + "the model expects:\n" + tree + hidden);
    }
    run("open " + file_);
    if (container == nullptr) return fail("the container does not open again");
    // It reopens in the entry that was current, unless a password guards
    // that entry or one above it (then, as when it was closed at the top
    // level, at the top level).
    bool open = saved != kRoot;
    for (int a = saved; a != kRoot; a = model_.at(a).parent) {
      if (model_.isProtected(a)) open = false;
    }
    model_.current = open ? saved : kRoot;
    std::string seen =
        "current: " + programCurrent() + "\n" + programTotals() + "\n" + programListing();
    if (seen != view(model_)) {
      return fail("after reopening the program shows:\n" + seen + "the model expects:\n" +
                  view(model_));
    }
    return true;
  }

  bool fail(const std::string& what) {
    ADD_FAILURE() << "seed " << seed_ << ", " << file_ << ": " << what << "\nthe session:\n"
                  << log_;
    return false;
  }

  std::mt19937 random_;
  // Sessions that spell paths with runs of separators, and that run many
  // commands (deletions, restores and closes among them) in the second of
  // the one before, drawn apart from the commands.
  bool doubleSeparators_ = false;
  bool sameSecond_ = false;
  std::mt19937 clockRandom_;
  unsigned seed_ = 0;
  Tree model_;
  std::string file_;
  std::string log_;
};

// One session per test, named after its seed and format.
struct Plan {
  unsigned seed;
  int format;
  int steps;
};
void PrintTo(const Plan& plan, std::ostream* out) {
  *out << "seed " << plan.seed << ", format " << plan.format << ", " << plan.steps << " steps";
}
std::string planName(const ::testing::TestParamInfo<Plan>& info) {
  return "seed" + std::to_string(info.param.seed) + "_format" + std::to_string(info.param.format);
}
Plan planOf(unsigned seed) { return {seed, seed % 5 == 0 ? 2 : seed % 7 == 0 ? 0 : 3, 200}; }

class ModelSessions : public ModelTest, public ::testing::WithParamInterface<Plan> {};

TEST_P(ModelSessions, AgreeWithTheModel) {
  const Plan& plan = GetParam();
  session(plan.seed, plan.format, plan.steps);
}

// Sessions in all three formats.  Those named found a fault before it was
// mended, as the first disagreement of their session:
//   1, 54     put C\7 v576 and del safe\2 after the right password worked on
//             emptied fields (the prompt read into the command's line);
//   463, 932  copy into a protected entry after a cancelled or a wrong
//             password stored the record in the current entry;
//   4, 23,    two live siblings of one name: md with a name longer than the
//   121, 368  format keeps, move into a directory with a child of that name,
//             restore of a name taken meanwhile, ren inside a protected parent.
INSTANTIATE_TEST_SUITE_P(Sessions, ModelSessions,
                         ::testing::Values(planOf(1), planOf(2), planOf(4), planOf(5), planOf(7),
                                           planOf(10), planOf(14), planOf(23), planOf(54),
                                           planOf(60), planOf(121), planOf(368), planOf(463),
                                           planOf(932)),
                         planName);

// Sessions whose paths are spelt with runs of separators and whose clock
// often stands still, so that deletions, restores and closes fall in one
// second.  Before runs of separators counted as one, md \\a or md x\\y
// made a second live entry of a name (or one at the top level); before
// restore knew this session's deletions it missed those made in the
// second of the last close and, in format 0, offered those made before
// the open.
class MeetingSessions : public ModelTest, public ::testing::WithParamInterface<Plan> {};

TEST_P(MeetingSessions, AgreeWithTheModel) {
  const Plan& plan = GetParam();
  doubleSeparators_ = true;
  sameSecond_ = true;
  session(plan.seed, plan.format, plan.steps);
}

// Seeds 1 to 12, and those that found a fault before it was mended, each
// as the first disagreement of its session when paths were spelt plainly:
//   5, 31       restore after a close in the same second said "< None >";
//   14, 21, 28  restore in format 0 offered what was deleted before the open.
// With TV_MODEL_SEEDS set, seeds 1 to that number instead.
std::vector<Plan> meetingPlans() {
  std::vector<Plan> plans;
  if (const char* count = std::getenv("TV_MODEL_SEEDS")) {
    for (unsigned seed = 1; seed <= std::strtoul(count, nullptr, 10); ++seed) {
      plans.push_back(planOf(seed));
    }
    return plans;
  }
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 14u, 21u, 28u, 31u}) {
    plans.push_back(planOf(seed));
  }
  return plans;
}
INSTANTIATE_TEST_SUITE_P(Meetings, MeetingSessions, ::testing::ValuesIn(meetingPlans()), planName);

// More sessions for a search after a change, run only when asked for:
//   TV_MODEL_SEEDS=400 tests/shell_model_test --gtest_filter='Search/*'
std::vector<Plan> searchPlans() {
  const char* count = std::getenv("TV_MODEL_SEEDS");
  std::vector<Plan> plans;
  for (unsigned seed = 1; count != nullptr && seed <= std::strtoul(count, nullptr, 10); ++seed) {
    plans.push_back(planOf(seed));
  }
  return plans;
}
INSTANTIATE_TEST_SUITE_P(Search, ModelSessions, ::testing::ValuesIn(searchPlans()), planName);

// Rebuilds inside a protected entry, after what changes the entry while it
// is current: pass (the password in effect is then the new one), moves of
// its children out, new children and records.  The rebuild must take the
// password in effect and refuse any other; the entry then opens with it and
// holds what the model counts.  Against the check of the password by the
// links the entry was read with, the first session already fails.
class ProtectedRebuilds : public testing::SessionFixture {
 protected:
  std::string typed(const std::string& line, const std::string& password) {
    console.type(password);
    console.pressKey(KEY_ENTER);
    return run(line);
  }
  bool fails(const std::string& line, const std::string& password) {
    const std::int64_t before = dispatchState.failures;
    (void)typed(line, password);
    return dispatchState.failures != before;
  }
};

TEST_F(ProtectedRebuilds, TakeThePasswordInEffectAfterAnyChange) {
  const char* const kPasswordsToSet[] = {"pw1", "k9", "s3cret", "pw1x"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::string name = "p" + std::to_string(seed) + ".zoz";
    run("new " + name + " -v=" + std::to_string(seed % 2 == 0 ? 2 : 3));
    run("md p");
    int children = 0, records = 0, moved = 0;
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i, ++children) run("md c" + std::to_string(children));
    run("put 1 first");
    ++records;
    std::string inEffect = "pw0";
    typed("pass", inEffect);
    run("cd \\");
    typed("cd p", inEffect);
    ASSERT_NE(container->currentEntry, nullptr);
    for (int step = 0; step < 12; ++step) {
      switch (pick(5)) {
        case 0:
          inEffect = kPasswordsToSet[pick(4)];
          typed("pass", inEffect);
          log.push_back("pass " + inEffect);
          break;
        case 1:
          if (moved < children) {
            const std::string line = "move c" + std::to_string(moved++) + " \\";
            run(line);
            log.push_back(line);
          }
          break;
        case 2:
          run("md c" + std::to_string(children++));
          log.push_back("md");
          break;
        case 3:
          run("put " + std::to_string(++records + 10) + " v");
          log.push_back("put");
          break;
        default: {
          // A wrong password, or one that was in effect before, is refused.
          const std::string other = inEffect == "pw0" ? "nope" : "pw0";
          ASSERT_TRUE(fails("rebuild", other)) << ::testing::PrintToString(log);
          log.push_back("rebuild refused");
          ASSERT_NE(container, nullptr);
          break;
        }
      }
    }
    ASSERT_FALSE(fails("rebuild", inEffect)) << ::testing::PrintToString(log);
    ASSERT_NE(container, nullptr);
    run("close");
    run("open " + name);
    typed("cd \\p", inEffect);
    ASSERT_NE(container->currentEntry, nullptr) << ::testing::PrintToString(log);
    EXPECT_EQ(container->currentEntry->recordCount, records);
    EXPECT_EQ(container->currentEntry->childCount, children - moved);
    run("close");
  }
}

// ---------------------------------------------------------------------------
// Copies between entries of different widths

// Sessions of records in top-level entries of one to four values (one or
// two in format 2), unstamped so that a deleted slot is taken again at
// once: put, del, undel, copy and type, against a model in which a record
// holds exactly the values it was last given (a put's words, a copy's
// source values cut to the destination's width), every other value empty.
// After each command the records of the entry it touched must show those
// values; every few commands the closed file's records must hold them,
// value by value, with nothing of an earlier record left in a slot.
class WidthCopyModel : public testing::SessionFixture {
 protected:
  struct Record {
    std::int32_t key = 0;
    std::vector<std::string> values;  // as many as the entry's width
    int state = 0;                    // 0 never used, 1 live, 2 deleted
  };
  struct Box {
    std::string name;
    std::size_t width = 1;
    std::vector<Record> slots;  // the record chain, block after block
  };

  bool session(unsigned seed, int format, int steps) {
    random_.seed(seed);
    seed_ = seed;
    log_.clear();
    boxes_.clear();
    file_ = "w" + std::to_string(seed) + ".zoz";
    tick = true;
    run("new " + file_ + " -v=" + std::to_string(format));
    run("waste 60000");
    if (container == nullptr) return fail("no container");
    for (int i = 0; i < 3; ++i) {
      Box box{"w" + std::to_string(i), static_cast<std::size_t>(1 + pick(format == 3 ? 4 : 2)), {}};
      // Before format 3 the width is the record size: 13 one value, 21 two.
      const std::size_t width = format == 3 ? box.width : (box.width == 1 ? 13 : 21);
      say("md \\" + box.name + " " + std::to_string(width));
      boxes_.push_back(box);
    }
    for (int step = 0; step < steps; ++step) {
      if (!perform(step)) return false;
      if (step % 20 == 19 && !checkFile()) return false;
    }
    return checkFile();
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string address(std::size_t box, std::int32_t key) const {
    return "\\" + boxes_[box].name + "\\" + std::to_string(key);
  }
  std::int32_t someKey() { return 1 + pick(5); }

  Record* live(std::size_t box, std::int32_t key) {
    for (Record& r : boxes_[box].slots) {
      if (r.state == 1 && r.key == key) return &r;
    }
    return nullptr;
  }
  // Stores values (cut or padded to the width) as the record chain does:
  // the live slot of the key, or the first slot never used or deleted, or
  // a new block of eight.
  void store(std::size_t box, std::int32_t key, std::vector<std::string> values) {
    Box& b = boxes_[box];
    values.resize(b.width);
    if (Record* r = live(box, key)) {
      r->values = values;
      return;
    }
    for (Record& r : b.slots) {
      if (r.state != 1) {
        r = {key, values, 1};
        return;
      }
    }
    b.slots.resize(b.slots.size() + 8);
    b.slots[b.slots.size() - 8] = {key, values, 1};
  }

  // Runs a line; the answers go first.
  std::string say(const std::string& line, const std::string& answers = "") {
    log_ += "  " + line + (answers.empty() ? "" : "  [" + answers + "]") + "\n";
    console.type(answers);
    return run(line);
  }

  bool perform(int step) {
    const std::size_t from = static_cast<std::size_t>(pick(3));
    const std::int32_t key = someKey();
    std::size_t touched = from;
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {  // put one word for up to every value
        std::vector<std::string> words;
        std::string line = "put " + address(from, key);
        const int count = 1 + pick(static_cast<int>(boxes_[from].width));
        for (int i = 0; i < count; ++i) {
          words.push_back("v" + std::to_string(step) + "_" + std::to_string(i));
          line += " " + words.back();
        }
        say(line, live(from, key) != nullptr ? "y" : "");
        store(from, key, words);
        break;
      }
      case 3: {
        say("del " + address(from, key));
        if (Record* r = live(from, key)) r->state = 2;
        break;
      }
      case 4: {  // the first deleted record in chain order comes back
        std::vector<Record>& slots = boxes_[from].slots;
        auto dead =
            std::find_if(slots.begin(), slots.end(), [](const Record& r) { return r.state == 2; });
        Record* twin = dead != slots.end() ? live(from, dead->key) : nullptr;
        say("undel \\" + boxes_[from].name, twin != nullptr ? "y" : "");
        if (twin != nullptr) twin->state = 2;
        if (dead != slots.end()) dead->state = 1;
        break;
      }
      default: {  // copy to an entry (the same key) or to a record address
        const std::size_t to = static_cast<std::size_t>(pick(3));
        const bool toEntry = pick(2) == 0;
        const std::int32_t target = toEntry ? key : someKey();
        touched = to;
        Record* source = live(from, key);
        const bool itself = to == from && target == key;
        const bool asks = source != nullptr && !itself && live(to, target) != nullptr;
        say("copy " + address(from, key) + " " +
                (toEntry ? "\\" + boxes_[to].name : address(to, target)),
            asks ? "y" : "");
        if (source != nullptr && !itself) store(to, target, source->values);
        break;
      }
    }
    if (console.pendingKeys() != 0) return fail("a question the model expects was not asked");
    return checkRecords(touched);
  }

  // "type" of every live record of the box: its values that are not empty.
  bool checkRecords(std::size_t box) {
    for (const Record& r : boxes_[box].slots) {
      if (r.state != 1) continue;
      std::string expected;
      for (const std::string& v : r.values) expected += v;
      // Without line ends: a row of the screen is 80 columns wide, and
      // where the cursor stood decides where a value's row breaks.
      std::string shown = run("type " + address(box, r.key));
      shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
      if (shown != expected) {
        return fail("type " + address(box, r.key) + " shows: " + shown + "\nexpected: " + expected);
      }
    }
    return true;
  }

  // Closes the container and compares every live record of the file, value
  // by value (their lengths), with the model; then opens it again.
  bool checkFile() {
    run("close");
    std::string expected;
    for (const Box& b : boxes_) {
      expected += "\\" + b.name;
      for (const Record& r : b.slots) {
        if (r.state != 1) continue;
        expected += " " + std::to_string(r.key) + "=";
        for (std::size_t i = 0; i < r.values.size(); ++i) {
          expected += (i > 0 ? "," : "") + std::to_string(r.values[i].size());
        }
      }
      expected += "\n";
    }
    const ContainerCheck check = checkContainer(files.contents(file_));
    std::string problems;
    for (const std::string& p : check.problems) problems += "  " + p + "\n";
    if (!problems.empty() || check.tree != expected) {
      return fail("the closed file: problems:\n" + problems + "its records:\n" + check.tree +
                  "the model expects:\n" + expected);
    }
    log_ += "  (closed and checked)\n";
    run("open " + file_);
    return container != nullptr || fail("the container does not open again");
  }

  bool fail(const std::string& what) {
    ADD_FAILURE() << "seed " << seed_ << ", " << file_ << ": " << what << "\nthe session:\n"
                  << log_;
    return false;
  }

  std::mt19937 random_;
  unsigned seed_ = 0;
  std::vector<Box> boxes_;
  std::string file_;
  std::string log_;
};

class WidthCopySessions : public WidthCopyModel, public ::testing::WithParamInterface<Plan> {};

TEST_P(WidthCopySessions, AgreeWithTheModel) {
  const Plan& plan = GetParam();
  session(plan.seed, plan.format, plan.steps);
}

// Before copies wrote every value of the record they make, each of these
// sessions found a copy that kept values of the record the slot held
// before (a deleted one, or the live one it replaced).
Plan widthPlanOf(unsigned seed) { return {seed, seed % 3 == 0 ? 2 : 3, 150}; }
INSTANTIATE_TEST_SUITE_P(Widths, WidthCopySessions,
                         ::testing::Values(widthPlanOf(1), widthPlanOf(2), widthPlanOf(3),
                                           widthPlanOf(4), widthPlanOf(6), widthPlanOf(9)),
                         planName);

// More of them when asked for:
//   TV_MODEL_SEEDS=400 tests/shell_model_test --gtest_filter='WidthSearch/*'
std::vector<Plan> widthSearchPlans() {
  std::vector<Plan> plans;
  for (const Plan& plan : searchPlans()) plans.push_back(widthPlanOf(plan.seed));
  return plans;
}
INSTANTIATE_TEST_SUITE_P(WidthSearch, WidthCopySessions, ::testing::ValuesIn(widthSearchPlans()),
                         planName);

}  // namespace
}  // namespace tv
