// Paths and names: sibling-chain search, path resolution with "." and "..",
// name rules, full paths, record references, the current entry (change of
// directory, and its restoration when a container is opened).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/container.h"
#include "tree/node.h"

namespace tv {

// The first live node of the chain at startPos named name (letters in any
// case); a name of one separator matches the first live node.  Null when
// none; every node read and not returned is released.
[[nodiscard]] EntryNode* findInChain(StoreHandle& store, const char* name, std::int32_t startPos);

// The first live node of the chain at startPos that a name typed by the
// user denotes: the name as checkName stores it (cut before a character
// that does not fit), or else, for a name stored cut inside a character,
// the name cut at the byte.  Null when none.
[[nodiscard]] EntryNode* findNamed(StoreHandle& store, std::string_view typed,
                                   std::int32_t startPos);

// The first node of the chain deleted since the container was opened
// (StoreHandle::deletedHere) that is still deleted, or null.
[[nodiscard]] EntryNode* findDeleted(StoreHandle& store, std::int32_t startPos);

// Resolves path (null: the current entry).  Without forCreate gives the
// entry (null with success: the root); with forCreate the directory that
// would hold the last component, failing with 7 when it exists.  A run of
// separators counts as one; a separator at the end gives the root (the
// directory reached, with forCreate).  Each component is looked up as
// findNamed does.  Sets statusCode (2, 6, 7); reports nothing.
[[nodiscard]] EntryNode* resolvePath(StoreHandle* store, const char* path, bool forCreate);

// resolvePath for commands: asks the password of a protected entry that is
// not the current one, unpacks the node, and reports a failure with the
// path as pre-text.
[[nodiscard]] EntryNode* openPath(StoreHandle* store, const char* path);

// How many bytes of text a name keeps: all of it when it fits in capacity
// bytes, else capacity bytes or one less, so that it never ends inside a
// two-byte character.
[[nodiscard]] std::size_t storedNameLength(std::string_view text, std::size_t capacity);

// Checks a new entry name and copies the storedNameLength bytes of it into
// field (capacity + 1 bytes).  Returns false with statusCode 9 (field
// unchanged) for an invalid name.
bool checkName(char* field, const char* text, std::size_t capacity);

// True for a record number: a run of digits, '+' and '-' that ends the text
// or stops at a blank.
[[nodiscard]] bool isRecordNumber(const char* text);

// The key a record number (a text isRecordNumber gives true for) stands
// for: its leading number, or nullopt when that is beyond the 32 bits of a
// key.
[[nodiscard]] std::optional<std::int32_t> recordKey(const char* text);

// Parses "number" or "path\number": gives the entry (null for the root, or
// the current entry) and stores the number.  statusCode 11 when the part
// after the last backslash is no number, 21 when a reference without one is
// no number, 25 (kStatusKeyRange) when the number is beyond the 32 bits of
// a key; the number is then left as it was.
// REQUIRES: the caller releases the entry (releaseNode).
[[nodiscard]] EntryNode* parseRecordRef(StoreHandle* store, const char* text, std::int32_t& number);

// What a refused record key is told with: the keys a record can have.
inline constexpr const char* kKeyRangeText =
    "A record key is a whole number from -2147483648 to 2147483647.";

// The text that says why parseRecordRef refused a reference for its key:
// message entry 11 for a key that is no number (status 11 or 21),
// kKeyRangeText for one beyond 32 bits (25); null for any other status.
[[nodiscard]] const char* badKeyText(std::int16_t status);

// The change-directory command: makes path the current entry and shows its
// entry line; without a path shows the current entry's line again.
void changeDirectory(StoreHandle* store, const char* path);

// Opens a container and restores its saved current entry when that entry
// and its ancestors are not protected.
[[nodiscard]] std::unique_ptr<StoreHandle> openContainerAt(const char* name, bool report);

}  // namespace tv
