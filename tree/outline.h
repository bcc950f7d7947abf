// The drawn tree: the entries below the current entry (or a path), one line
// each, joined by line-drawing characters, with their record and child
// counts.  A protected entry that is not open is drawn without what lies
// below it.
#pragma once

#include "store/container.h"

namespace tv {

// Draws the entries below path (null or empty: the current entry, or the
// top level when there is none).  The first line is the path where the
// drawing starts; each entry below is its branch, its name and the command
// file's counts text.  A path that cannot be resolved is reported as the
// other commands report it.
void drawTreeCommand(StoreHandle& store, const char* path);

}  // namespace tv
