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
#include "tree/paths.h"
#include "tree/stamps.h"

namespace tv {

void printEntryLine(StoreHandle& store, const EntryNode* node, std::size_t skip) {
  if (node == nullptr || node->status != kNodeLive) return;
  const std::string text = skip != 0
                               ? fullPath(store, *node)
                               : std::string(node->name, strnlen(node->name, sizeof node->name));
  freshLine();
  platform::Console& console = platform::console();
  // The entry text is printed from index skip on; a text shorter than that
  // prints nothing of itself.
  std::string_view entryText = commandText(TXT_ENTRY_LINE);
  entryText.remove_prefix(skip < entryText.size() ? skip : entryText.size());
  console.write(
      formatText(entryText, {FormatArg::text(text.c_str()), FormatArg::number32(node->recordCount),
                             FormatArg::number32(node->byteCount)}));
  if (store.formatVersion >= 1 && store.formatVersion <= 3) {
    console.write(
        formatText(commandText(TXT_ENTRY_RECORDS), {FormatArg::number32(node->childCount)}));
  }
  console.write(formatStamp(node->stamp, store.flags));
  console.newline();
}

}  // namespace tv
