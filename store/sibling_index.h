// In-memory indexes of sibling chains, so that finding a name, choosing the
// place of a new entry and finding a deleted entry cost the same however
// many siblings a directory has.  An index is made by one walk of a chain
// (with the walk's own rules: a position met again ends it, a position
// below 10 ends it, a link past the end of the file reads as a free node)
// and is kept true by every write of node bytes (tree/node), by the
// current entry as it is in memory (checked before every answer), and by
// the record layer, whose writes over an indexed node drop everything.
// Every answer is the one the walk of the chain would give at that moment;
// where an index cannot say (a name of one separator, a chain that runs
// through the container's header), the caller walks.
//
// Indexes are made only from the chain heads the callers hand over, which
// are the links a walk would follow: the children of a protected entry are
// indexed only while its links are decoded, and the index of such a chain
// is dropped when the entry is written back, when it stops being current,
// or when its password changes.
//
// The same store keeps the path of the current entry (the prompt's text),
// see currentEntryPath in tree/paths.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/container.h"
#include "store/stamps.h"
#include "tree/node.h"

namespace tv {

// Whether the indexes answer at all.  Tests turn them off to run the plain
// chain walks, which stay the reference for every answer.
struct SiblingIndexSettings {
  bool enabled = true;
};
extern SiblingIndexSettings siblingIndexSettings;

// ---- Answers (nullopt: walk the chain instead) ----

// The first live node named name (letters folded) in the chain at start,
// as readNode gives it (the caller releases it), or null when there is none.
[[nodiscard]] std::optional<EntryNode*> indexedFindLive(StoreHandle& store, std::string_view name,
                                                        std::int32_t start);

// What the creation walk finds in the chain at start (the receiving
// directory at dirSelf, 0 at the top level): the first reusable node at
// the moment now, and the last node it looked at.
struct CreatePlace {
  std::int32_t slot = 0;  // the node to take over, or 0
  std::int32_t last = 0;  // the last node looked at (the slot when one is taken), or 0
};
[[nodiscard]] std::optional<CreatePlace> indexedCreatePlace(StoreHandle& store, std::int32_t start,
                                                            std::int32_t dirSelf, Stamp now);

// The last node of the chain at start, whatever its status; 0 for none.
[[nodiscard]] std::optional<std::int32_t> indexedLast(StoreHandle& store, std::int32_t start);

// The node before target in the chain at start (0 when target is first),
// and whether target is in the chain at all.
struct ChainNeighbour {
  bool found = false;
  std::int32_t previous = 0;
};
[[nodiscard]] std::optional<ChainNeighbour> indexedPrevious(StoreHandle& store, std::int32_t start,
                                                            std::int32_t target);

// What restore chooses in the chain at start: the first node deleted since
// the container was opened (StoreHandle::deletedHere) whose name no live sibling has, else none and the name of
// the first such node whose name was taken (empty when there was none).
struct RestoreChoice {
  std::int32_t found = 0;
  std::string takenName;
};
[[nodiscard]] std::optional<RestoreChoice> indexedRestoreChoice(StoreHandle& store,
                                                                std::int32_t start);

// ---- Notes of writes ----

// Which bytes of a node a write puts in the file.
enum class NodeBytes {
  whole,  // the whole stored node
  head,   // the first 36 bytes (the links, counts, status; no name)
  next,   // the 4 bytes of nextPos
};

// Before bytes of the node image are written at pos.  writer is the node in
// memory that is written (null for a link written without reading the node).
void noteNodeWrite(StoreHandle& store, const EntryNode* writer, std::int32_t pos,
                   const EntryNode& image, NodeBytes bytes);

// Before the record layer writes size bytes at pos.
void noteRecordWrite(StoreHandle& store, std::int64_t pos, std::size_t size);

// Drops the index of the chain at start (a protected directory's chain,
// once its decoded links are no longer in use).
void dropSiblingIndex(StoreHandle& store, std::int32_t start);

// ---- The current entry's path ----

// The full path of the current entry (empty at the top level), kept between
// commands.  REQUIRES: the caller uses it before the next change.
[[nodiscard]] const std::string& keptCurrentPath(StoreHandle& store);

// The number of indexed chains and nodes (for tests).
struct SiblingIndexCounts {
  std::size_t chains = 0;
  std::size_t nodes = 0;
};
[[nodiscard]] SiblingIndexCounts siblingIndexCounts(StoreHandle& store);

}  // namespace tv
