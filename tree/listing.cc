// Entry lines: the one-line summary of an entry that the change of
// directory, the container line and the show command print.  The texts come
// from the command file and are filled by formatText, never used as printf
// formats.
#include "tree/listing.h"

#include <cstring>
#include <string>
#include <string_view>

#include "console/format.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "store/sibling_index.h"
#include "store/stamps.h"
#include "tree/paths.h"

namespace tv {

void printEntryLine(StoreHandle& store, const EntryNode* node, std::size_t skip) {
  if (node == nullptr || node->status != kNodeLive) return;
  if (skip == 0) {
    // The name field always holds its terminator.
    printEntryLine(store, node, skip, node->name);
  } else if (node == store.currentEntry) {
    printEntryLine(store, node, skip, keptCurrentPath(store).c_str());
  } else {
    printEntryLine(store, node, skip, fullPath(store, *node).c_str());
  }
}

void printEntryLine(StoreHandle& store, const EntryNode* node, std::size_t skip, const char* text) {
  if (node == nullptr || node->status != kNodeLive) return;
  freshLine();
  platform::Console& console = platform::console();
  // The entry text is printed from index skip on; a text shorter than that
  // prints nothing of itself.
  std::string_view entryText = commandText(TXT_ENTRY_LINE);
  entryText.remove_prefix(skip < entryText.size() ? skip : entryText.size());
  console.write(
      formatText(entryText, {FormatArg::text(text), FormatArg::number32(node->recordCount),
                             FormatArg::number32(node->byteCount)}));
  if (store.formatVersion >= 1 && store.formatVersion <= 3) {
    console.write(
        formatText(commandText(TXT_ENTRY_RECORDS), {FormatArg::number32(node->childCount)}));
  }
  console.write(formatStamp(node->stamp, store.flags));
  console.newline();
}

}  // namespace tv
