// Scripts from files, from the command line and from records.
#include "shell/scripts.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/progress.h"
#include "console/text.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tree/node.h"

namespace tv {

ScriptState scriptState;

namespace {

// A script text of this many bytes or more shows its progress.
constexpr std::size_t kScriptProgressBytes = 32 * 1024;

}  // namespace

std::unique_ptr<StoreHandle> runScriptFile(std::unique_ptr<StoreHandle> container, const char* name,
                                           CommandStatus& status) {
  if (scriptState.scriptDepth >= kMaxScriptDepth) {
    scriptState.unwinding = true;
    return container;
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
  return runScriptText(std::move(container), std::move(image->text), status, name);
}

std::unique_ptr<StoreHandle> runScriptText(std::unique_ptr<StoreHandle> container, std::string text,
                                           CommandStatus& status, const char* name) {
  if (scriptState.scriptDepth >= kMaxScriptDepth) {
    scriptState.unwinding = true;
    return container;
  }
  ++scriptState.scriptDepth;
  // The text ends at its first NUL, as a script file read as text would.
  text.resize(std::strlen(text.c_str()));
  char* line = text.data();
  // A long script shows at a terminal how far it has come.
  std::optional<ProgressScope> progress;
  if (scriptState.scriptDepth == 1 && text.size() >= kScriptProgressBytes) progress.emplace();
  const std::string outerPlace = messageState.place;
  std::int64_t lineNumber = 0;
  for (;;) {
    ++lineNumber;
    char* next = nullptr;
    if (std::optional<std::size_t> end = findAnyOf(line, "\r\n")) {
      line[*end] = '\0';
      next = line + *end + 1;
    }
    // Trimmed as the prompt trims a typed line: an indented command runs,
    // an indented comment is one.
    showProgress("Script", line - text.data(), static_cast<std::int64_t>(text.size()));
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
    if (next == nullptr || endsTheProgram(status) || status == kStatusEndScript) break;
    if (!succeeded(statusCode)) break;
    // A nest that met the depth limit ends up to its outermost script.
    if (scriptState.unwinding && scriptState.scriptDepth > 1) break;
    line = next;
  }
  messageState.place = outerPlace;
  if (--scriptState.scriptDepth <= 1) scriptState.unwinding = false;
  if (status == kStatusEndScript) status = 0;
  return container;
}

std::unique_ptr<StoreHandle> runEntryScripts(std::unique_ptr<StoreHandle> container, bool top,
                                             CommandStatus& status) {
  if (!container) return container;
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
      if (!succeeded(statusCode) || endsTheProgram(status) || scriptState.unwinding) break;
      if (value.data == nullptr) continue;
      std::string script(value.data, value.length);
      container = runScriptText(std::move(container), std::move(script), status);
    }
  }
  freeValues(values);
  return container;
}

}  // namespace tv
