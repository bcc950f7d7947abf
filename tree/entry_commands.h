// The commands that change existing entries: ren, rd, restore (and
// undelete), move, and copy, which copies the values of one record to
// another entry.  A deleted entry is only marked: it keeps its place
// in its chain, its children and its records, and can be restored until
// the container is next saved.  Creating entries lives in tree/create.
#pragma once

#include "store/container.h"
#include "tree/node.h"

namespace tv {

// Deletes (d = -1) or restores (d = +1) node: counts it and every live
// entry below it out of (or back into) the header's entryCount,
// totalRecords and usedBytes, adjusts the parent's childCount and
// byteCount (or the header's topLevelCount), and writes the node's head
// with its new status and a fresh stamp.  knownParent, when it is the
// node's parent, is changed in memory and marked dirty; otherwise the
// parent is read and released here.  A protected entry below node whose
// children are hidden is asked for its password, so that they are counted;
// after a refusal nothing is changed and the result is false.
// REQUIRES: node is a live (d = -1) or deleted (d = +1) entry; knownParent
// may be null.
bool deleteOrRestore(StoreHandle& store, EntryNode* knownParent, EntryNode& node, int d);

// ren: renames the entry path to newName (cut to the format's name
// length).  A live sibling of that name (letters in any case, the entry
// itself included) shows message entry 10, an invalid name entry 9, each
// after the new name.
void renameCommand(StoreHandle& store, const char* path, const char* newName);

// rd: deletes the entry path; refuses (command text 17) the current
// entry and its ancestors.
void deleteEntryCommand(StoreHandle& store, const char* path);

// restore, undelete: restores the first entry of the directory path (null:
// the current entry) that was deleted since the container was opened, and
// prints command text 12 with its name, or with "< None >".
void restoreCommand(StoreHandle& store, const char* path);

// move: moves the entry path to the end of the child chain of
// destination (the root for "\").  Refused with a notice: the current
// entry or an ancestor of it (command text 17), an entry that does not
// resolve (message entry 9), the entry itself as destination (command text
// 7), a destination inside the entry, or a move out of or into a protected
// directory that is not the current entry (command text 15).
void moveCommand(StoreHandle& store, const char* path, const char* destination);

// copy: copies the values of the record source ("[entry\]key") to
// destination: an entry (the same key there) or a record reference.  An
// existing record there is overwritten only when the question is answered
// y or a.  The record there gets every value of its entry written: those
// beyond the source's are empty; source values beyond them are not stored
// and the command fails naming them.  Refused with a notice: the top level
// as the destination, and the record itself.
void copyRecordCommand(StoreHandle& store, const char* source, const char* destination);

}  // namespace tv
