// --json: the program's files and search path as at start-up, then the
// container opened and the document written.  The container is taken for
// reading only: the export never changes a byte of it, not even the saved
// current entry or a rebuild at the close.
#include "shell/json_action.h"

#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "platform/standard_output.h"
#include "shell/files.h"
#include "shell/interactive.h"
#include "shell/messages.h"
#include "store/container.h"
#include "tree/json.h"

namespace tv {

namespace {

// The document on standard output; a failure is noted for the program's
// end, which says it.
class StandardOutputSink final : public JsonSink {
 public:
  void write(std::string_view text) override {
    if (ok_) ok_ = platform::writeStandardOutput(text);
  }
  // True when every piece and the final flush reached standard output.
  bool finish() { return platform::flushStandardOutput() && ok_; }

 private:
  bool ok_ = true;
};

}  // namespace

int runJsonAction(const JsonRequest& request) {
  loadMessagesAndSearchPath(startProgramFiles(), request.chinese ? "tessarav.chi" : "tessarav.chr");
  // Opened for reading only: a container that was not closed is shown as
  // its last checkpoint left it, and nothing is written to it.
  containerState.readingOnly = true;
  std::unique_ptr<StoreHandle> store = openContainer(request.container.c_str(), true);
  if (!store) return 1;
  // Nothing is written from here on: the handle refuses every write.
  store->readOnly = true;

  const bool personTypes = startAnswerPromptsAtTerminal();
  StandardOutputSink sink;
  const bool written = writeTreeJson(*store, request.path.c_str(), personTypes, sink);
  if (!written) {
    // As a command reports a path that names no entry: the path, then why.
    activePrinter()(messageText(static_cast<std::size_t>(statusCode)), request.path.c_str(),
                    MSG_NEWLINE);
  }
  (void)closeContainer(std::move(store), nullptr);
  if (!written) return 1;
  return sink.finish() ? 0 : 1;
}

}  // namespace tv
