// Entry lines: one line per entry with its path or name, its record and
// byte counts, its child count and its stamp.
#pragma once

#include <cstddef>

#include "store/container.h"
#include "tree/node.h"

namespace tv {

// Prints the entry line of a live node (null or non-live nodes print
// nothing): the command file's entry text from character skip on, filled
// with the full path (skip not 0) or the name, recordCount and byteCount;
// the child count in formats 1-3; the stamp; a newline.
void printEntryLine(StoreHandle& store, const EntryNode* node, std::size_t skip);

// The same with the path (skip not 0) or name already made: text, which
// stays live during the call.
void printEntryLine(StoreHandle& store, const EntryNode* node, std::size_t skip, const char* text);

}  // namespace tv
