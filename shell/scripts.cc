// Scripts from files, from the command line and from records.
#include "shell/scripts.h"

#include <cstring>
#include <optional>
#include <vector>

#include "console/text.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tree/node.h"

namespace tv {

ScriptState scriptState;

std::unique_ptr<StoreHandle> runScriptFile(std::unique_ptr<StoreHandle> container, const char* name,
                                           CommandStatus& status) {
  if (scriptState.scriptDepth >= kMaxScriptDepth) {
    scriptState.unwinding = true;
    return container;
  }
  std::optional<FileImage> image = loadFileImage(name, true);
  statusCode = kStatusOk;
  if (!image) return container;
  return runScriptText(std::move(container), std::move(image->text), status);
}

std::unique_ptr<StoreHandle> runScriptText(std::unique_ptr<StoreHandle> container, std::string text,
                                           CommandStatus& status) {
  if (scriptState.scriptDepth >= kMaxScriptDepth) {
    scriptState.unwinding = true;
    return container;
  }
  ++scriptState.scriptDepth;
  // The text ends at its first NUL, as a script file read as text would.
  text.resize(std::strlen(text.c_str()));
  char* line = text.data();
  for (;;) {
    char* next = nullptr;
    if (std::optional<std::size_t> end = findAnyOf(line, "\r\n")) {
      line[*end] = '\0';
      next = line + *end + 1;
    }
    // Trimmed as the prompt trims a typed line: an indented command runs,
    // an indented comment is one.
    trimLine(line);
    if (line[0] != '\0' && !stripComment(line)) {
      container = dispatchCommand(std::move(container), line, status);
    }
    if (next == nullptr || endsTheProgram(status) || status == kStatusEndScript) break;
    if (!succeeded(statusCode)) break;
    // A nest that met the depth limit ends up to its outermost script.
    if (scriptState.unwinding && scriptState.scriptDepth > 1) break;
    line = next;
  }
  if (--scriptState.scriptDepth <= 1) scriptState.unwinding = false;
  if (status == kStatusEndScript) status = 0;
  return container;
}

std::unique_ptr<StoreHandle> runEntryScripts(std::unique_ptr<StoreHandle> container, bool top,
                                             CommandStatus& status) {
  if (!container) return container;
  StoreHandle* store = container.get();
  EntryNode* node = nullptr;
  if (top) {
    node = readNode(*store, store->header.rootEntry);
    if (node == nullptr) return container;
    unpackNode(*store, *node);
  } else {
    node = store->currentEntry;
    if (node == nullptr) return container;
  }
  std::vector<Value> values(static_cast<std::size_t>(node->dau > 0 ? node->dau : 0));
  bool read = getRecord(*store, *node, kScriptRecordKey, values, true);
  // The node goes back before the scripts run: they may close the container.
  if (top) releaseNode(*store, node);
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
