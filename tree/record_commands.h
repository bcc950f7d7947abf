// The record commands of the prompt: deleting a record, bringing deleted
// records back, giving a record another key, and the storage line of an
// entry.  They are thin layers over findRecord and changeRecordState; what
// they add is the order of their questions and their messages.  Storing,
// showing and exporting records live elsewhere.
#pragma once

#include <cstdint>

#include "store/container.h"

namespace tv {

// del: deletes the record at address ("[entry\]key").  A key that is not
// live shows message entry 4 with the key; a path that does not
// resolve was reported by the resolution and changes nothing.
void deleteRecordCommand(StoreHandle& store, const char* address);

// undel and revive (code kCmdUndel or kCmdRevive): revive deleted records
// of the entry path (null: the current entry).  undel revives the first
// deleted record in chain order, revive offers every deleted record in
// chain order with a y/n/Esc/all question.
// A live record of the same key gives way only when the overwrite question
// (message entry 8) is answered y or a.  Prints "< None >" when the entry
// has no deleted record.
void reviveCommand(StoreHandle& store, const char* path, std::int16_t code);

// rekey: gives the record at address the key newKey (a signed decimal
// number).  Only the key bytes of the slot change; its stamp stays.  Shows
// message entry 10 with the new key when that key is live, entry 4 with
// the old key when the old key is not.
void rekeyCommand(StoreHandle& store, const char* address, const char* newKey);

// space: prints the storage line of the entry path (null: the current
// entry; nothing at the root): full path and stamp, record and byte count,
// child count (formats 1-3), values per record, stamp mark and slots per
// block.
void spaceCommand(StoreHandle& store, const char* path);

}  // namespace tv
