// Scripts from files, from the command line and from records.
#include "shell/scripts.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/progress.h"
#include "console/text.h"
#include "platform/files.h"
#include "platform/posix.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tree/node.h"

namespace tv {

ScriptState scriptState;

namespace {

// A script text of this many bytes or more shows its progress.
constexpr std::int64_t kScriptProgressBytes = 32 * 1024;

// The lines of a text read whole, cut in place.
class TextLines {
 public:
  explicit TextLines(std::string text) : text_(std::move(text)) {
    // The text ends at its first NUL, as a script file read as text would.
    text_.resize(std::strlen(text_.c_str()));
    line_ = text_.data();
  }

  // How far the lines have come, of all there is, in bytes.
  [[nodiscard]] std::int64_t done() const {
    return line_ != nullptr ? line_ - text_.data() : static_cast<std::int64_t>(text_.size());
  }
  [[nodiscard]] std::int64_t total() const { return static_cast<std::int64_t>(text_.size()); }

  // The next line (ended at a CR or a LF), or null after the last.
  char* next() {
    char* line = line_;
    if (line == nullptr) return nullptr;
    if (std::optional<std::size_t> end = findAnyOf(line, "\r\n")) {
      line[*end] = '\0';
      line_ = line + *end + 1;
    } else {
      line_ = nullptr;
    }
    return line;
  }

 private:
  std::string text_;
  char* line_ = nullptr;
};

// The lines of a script file too long to be read whole (a dump of a
// container, say), read a piece at a time: they end as those of the text
// read whole do, at a CR, a LF or a CR LF, and the text at its first NUL.
class FileLines {
 public:
  explicit FileLines(std::unique_ptr<platform::File> file)
      : file_(std::move(file)), total_(std::max<std::int64_t>(file_->length(), 0)) {}
  FileLines(const FileLines&) = delete;
  FileLines& operator=(const FileLines&) = delete;
  ~FileLines() { (void)file_->close(); }  // nothing was written

  // How far the lines have come, of all there is, in bytes.
  [[nodiscard]] std::int64_t done() const {
    return read_ - static_cast<std::int64_t>(size_ - pos_);
  }
  [[nodiscard]] std::int64_t total() const { return total_; }

  // The next line, valid until the next call, or null after the last.
  char* next() {
    if (ended_) return nullptr;
    line_.clear();
    for (;;) {
      if (pos_ == size_ && !fill()) {
        ended_ = true;
        break;
      }
      const char ch = buffer_[pos_++];
      if (ch == '\0') {
        ended_ = true;
        break;
      }
      if (ch == '\n') break;
      if (ch == '\r') {
        if ((pos_ < size_ || fill()) && buffer_[pos_] == '\n') ++pos_;
        break;
      }
      line_ += ch;
    }
    return line_.data();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  bool fill() {
    size_ = file_->read(buffer_.data(), buffer_.size());
    read_ += static_cast<std::int64_t>(size_);
    pos_ = 0;
    return size_ > 0;
  }

  std::unique_ptr<platform::File> file_;
  std::vector<char> buffer_ = std::vector<char>(kPiece);
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  std::int64_t read_ = 0;   // bytes read from the file so far
  std::int64_t total_ = 0;  // the file's size
  bool ended_ = false;
  std::string line_;
};

// The name of a quit signal, as the notice of a stop gives it.
const char* quitSignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a signal";
  }
}

// Asked before each line: true when the script is to stop there.  Only the
// innermost of the scripts that stop says so, naming the line that did not
// run, as coming from where the script was started (outerPlace); a quit
// signal leaves the quit status, which ends every script and then the
// program.
bool stopsBefore(std::int64_t lineNumber, const char* name, const std::string& outerPlace,
                 CommandStatus& status) {
  if (scriptState.stopped) return true;
  if (!platform::stopRequested()) return false;
  scriptState.stopped = true;
  const int signal = platform::quitSignal();
  if (signal != 0) status = kStatusQuit;
  messageState.place = outerPlace;
  const std::string why = signal != 0 ? quitSignalName(signal) : "Ctrl-C";
  const std::string where = name != nullptr ? name : "the entry's script";
  showNotice(("Stopped by " + why + " before line " + std::to_string(lineNumber) + " of " + where)
                 .c_str());
  return true;
}

// Runs the lines one after another; see runScriptText.
template <typename Lines>
std::unique_ptr<StoreHandle> runLines(std::unique_ptr<StoreHandle> container, Lines& lines,
                                      CommandStatus& status, const char* name) {
  if (scriptState.scriptDepth >= kMaxScriptDepth) {
    scriptState.unwinding = true;
    return container;
  }
  ++scriptState.scriptDepth;
  // A long script shows at a terminal how far it has come.
  std::optional<ProgressScope> progress;
  if (scriptState.scriptDepth == 1 && lines.total() >= kScriptProgressBytes) progress.emplace();
  const std::string outerPlace = messageState.place;
  std::int64_t lineNumber = 0;
  while (char* line = lines.next()) {
    ++lineNumber;
    if (stopsBefore(lineNumber, name, outerPlace, status)) break;
    showProgress("Script", lines.done(), lines.total());
    // Trimmed as the prompt trims a typed line: an indented command runs,
    // an indented comment is one.
    trimLine(line);
    bool lineFailed = false;
    if (line[0] != '\0' && !stripComment(line)) {
      if (name != nullptr) {
        messageState.place = std::string(name) + ':' + std::to_string(lineNumber) + ": ";
      }
      const std::int64_t failuresBefore = dispatchState.failures;
      container = dispatchCommand(std::move(container), line, status);
      lineFailed = dispatchState.failures != failuresBefore;
    }
    if (lineFailed && scriptState.stopAtFailure) break;
    if (endsTheProgram(status) || status == kStatusEndScript) break;
    if (!succeeded(statusCode)) break;
    // A nest that met the depth limit ends up to its outermost script.
    if (scriptState.unwinding && scriptState.scriptDepth > 1) break;
  }
  messageState.place = outerPlace;
  if (--scriptState.scriptDepth <= 1) scriptState.unwinding = false;
  if (status == kStatusEndScript) status = 0;
  return container;
}

// Runs a text's lines; see runScriptText.
std::unique_ptr<StoreHandle> runText(std::unique_ptr<StoreHandle> container, std::string text,
                                     CommandStatus& status, const char* name) {
  TextLines lines(std::move(text));
  return runLines(std::move(container), lines, status, name);
}

// A run that no script runs around is a new outermost one: a stop said
// before is over.
void startRun() {
  if (scriptState.scriptDepth == 0) scriptState.stopped = false;
}

}  // namespace

std::unique_ptr<StoreHandle> runScriptFile(std::unique_ptr<StoreHandle> container, const char* name,
                                           CommandStatus& status) {
  if (scriptState.scriptDepth >= kMaxScriptDepth) {
    scriptState.unwinding = true;
    return container;
  }
  startRun();
  // A script longer than the file reader takes is read a line at a time.
  if (std::unique_ptr<platform::File> file = openOnPath(name, platform::OpenMode::readBinary);
      file != nullptr && file->length() > static_cast<std::int64_t>(kMaxFileImage)) {
    statusCode = kStatusOk;
    FileLines lines(std::move(file));
    return runLines(std::move(container), lines, status, name);
  }
  // What the reader says about a file it cannot read is a failure.
  const bool wasFailing = messageState.failing;
  messageState.failing = true;
  std::optional<FileImage> image = loadFileImage(name, true);
  messageState.failing = wasFailing;
  statusCode = kStatusOk;
  if (!image) {
    ++dispatchState.failures;
    return container;
  }
  return runText(std::move(container), std::move(image->text), status, name);
}

std::unique_ptr<StoreHandle> runScriptText(std::unique_ptr<StoreHandle> container, std::string text,
                                           CommandStatus& status, const char* name) {
  startRun();
  return runText(std::move(container), std::move(text), status, name);
}

std::unique_ptr<StoreHandle> runEntryScripts(std::unique_ptr<StoreHandle> container, bool top,
                                             CommandStatus& status) {
  if (!container) return container;
  startRun();
  StoreHandle* store = container.get();
  // The current entry stays the handle's; the top entry is a copy.
  NodeRef node(*store, top ? readNode(*store, store->header.rootEntry) : store->currentEntry);
  if (!node) return container;
  if (top) unpackNode(*store, *node);
  std::vector<Value> values(static_cast<std::size_t>(node->dau > 0 ? node->dau : 0));
  bool read = getRecord(*store, *node, kScriptRecordKey, values, true);
  // The node goes back before the scripts run: they may close the container.
  node.reset();
  if (read) {
    for (Value& value : values) {
      // A nest that met the depth limit runs no further value either.
      // So does one stopped for a Ctrl-C.
      if (!succeeded(statusCode) || endsTheProgram(status) || scriptState.unwinding ||
          scriptState.stopped)
        break;
      if (value.data == nullptr) continue;
      std::string script(value.data, value.length);
      container = runText(std::move(container), std::move(script), status, nullptr);
    }
  }
  freeValues(values);
  return container;
}

}  // namespace tv
