// Sibling-chain indexes and the kept path of the current entry.
//
// An index is the walk of one chain written down: its nodes in chain order
// (position, status, stamp, folded-name hash, whether the node records its
// own position), and where the walk stopped (tailNext: a position below 10,
// or one already in the chain).  A changed link of the last node leaves the
// rest to be walked at the next answer (pending), so that a node linked
// before it is written is read as it is then.  Any other changed link cuts
// the chain after that node and walks on from the new link.
//
// Per store: the chains by head position, one table from every indexed
// position to its chain and place, and the sorted positions of every node
// the caches know, against which the record layer's writes are checked.
// A node that two chains reach (a damaged file) belongs to the chain that
// reached it last; the other one is dropped.
//
// Memory per indexed node: 16 bytes in its chain, 8 in the position table
// and 4 in the name table (each at most three quarters full), 4 among the
// sorted positions, and two bits.
#include "store/sibling_index.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/chain_index.h"
#include "store/format.h"
#include "store/min_max_tree.h"

namespace tv {

SiblingIndexSettings siblingIndexSettings;

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Positions below this hold no node: the walk ends there.
constexpr std::int32_t kLowest = kFirstNodePosition;

char foldLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the name with its letters folded.
std::uint32_t nameHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(foldLetter(c));
    h *= 16777619u;
  }
  return h;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldLetter(a[i]) != foldLetter(b[i])) return false;
  }
  return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool reusableAge(std::uint32_t stamp, Stamp now) {
  return static_cast<std::uint32_t>(now - stamp) >= kNodeReuseAge;
}

// One node of an indexed chain.
struct Sibling {
  std::int32_t pos = 0;
  std::uint32_t stamp = 0;
  std::uint32_t hash = 0;  // of the folded name
  std::uint8_t status = 0;
  bool placed = false;  // the node records pos as its own position
};

// Members of a chain by their number, in a MinMaxTree
// (store/min_max_tree.h) over their stamps as the chain's items hold them,
// so that the first member from some number on whose stamp passes a test
// is found in O(log n) plus a scan of one group, provided the test fails
// for a whole node when its two bounds say so (mayHold).
class StampSet {
 public:
  void add(std::size_t i, const std::vector<Sibling>& items) { tree_.add(i, items[i].stamp); }
  void remove(std::size_t i, const std::vector<Sibling>& items) {
    tree_.remove(i, stampsOf(items));
  }
  // After the stamp of member i changed.
  void restamp(std::size_t i, const std::vector<Sibling>& items) {
    tree_.restamp(i, stampsOf(items));
  }
  // The first member in [from, to) whose stamp passes fits, or kNone.
  template <typename Fits, typename MayHold>
  std::uint32_t first(std::size_t from, std::size_t to, const std::vector<Sibling>& items,
                      const Fits& fits, const MayHold& mayHold) const {
    const std::size_t i = tree_.first(from, to, stampsOf(items), fits, mayHold);
    return i == MinMaxTree::kNone ? kNone : static_cast<std::uint32_t>(i);
  }

 private:
  // The stamp of a member, for the tree.
  struct ItemStamps {
    const std::vector<Sibling>& items;
    std::uint32_t operator()(std::size_t i) const { return items[i].stamp; }
  };
  static ItemStamps stampsOf(const std::vector<Sibling>& items) { return ItemStamps{items}; }

  MinMaxTree tree_;
};

// The live nodes of a chain by name: open addressing over their numbers,
// each hashed by its item's name hash.  Several live nodes may share a
// hash (the same name in a damaged file, or two names that collide).
class NameTable {
 public:
  void insert(std::uint32_t i, const std::vector<Sibling>& items) {
    if ((count_ + 1) * 4 > slots_.size() * 3)
      rehash(std::max<std::size_t>(8, slots_.size() * 2), items);
    std::size_t b = home(items[i].hash);
    while (slots_[b] != kNone) b = next(b);
    slots_[b] = i;
    ++count_;
  }
  // Erases member i.  REQUIRES: items[i].hash is the hash it was added with.
  void erase(std::uint32_t i, const std::vector<Sibling>& items) {
    if (slots_.empty()) return;
    std::size_t b = home(items[i].hash);
    while (slots_[b] != i) {
      if (slots_[b] == kNone) return;
      b = next(b);
    }
    for (std::size_t j = next(b); slots_[j] != kNone; j = next(j)) {
      const std::size_t k = home(items[slots_[j]].hash);
      const bool stays = b <= j ? (b < k && k <= j) : (b < k || k <= j);
      if (stays) continue;
      slots_[b] = slots_[j];
      b = j;
    }
    slots_[b] = kNone;
    --count_;
  }
  // The members with hash h, in chain order, appended to out.
  void find(std::uint32_t h, const std::vector<Sibling>& items,
            std::vector<std::uint32_t>& out) const {
    out.clear();
    if (slots_.empty()) return;
    for (std::size_t b = home(h); slots_[b] != kNone; b = next(b)) {
      if (items[slots_[b]].hash == h) out.push_back(slots_[b]);
    }
    if (out.size() > 1) std::sort(out.begin(), out.end());
  }

 private:
  std::size_t next(std::size_t b) const { return b + 1 == slots_.size() ? 0 : b + 1; }
  std::size_t home(std::uint32_t h) const {
    return static_cast<std::size_t>((std::uint64_t{h * 0x9E3779B1u} * slots_.size()) >> 32);
  }
  void rehash(std::size_t size, const std::vector<Sibling>& items) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(size, kNone);
    count_ = 0;
    for (std::uint32_t i : old) {
      if (i != kNone) insert(i, items);
    }
  }

  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

// One indexed chain.
struct Chain {
  std::int32_t head = 0;
  std::vector<Sibling> items;            // in chain order
  std::int32_t tailNext = 0;             // where the walk stopped after the last item
  bool pending = false;                  // the walk goes on at tailNext, not yet read
  NameTable live;                        // the live items
  StampSet notLive;                      // items of any other status (reusable by age)
  StampSet deleted;                      // items of status 2 (restorable by stamp)
  std::vector<std::uint32_t> misplaced;  // items that do not record their position, ascending
};

// Where an indexed position is: its chain and its number there.
struct Place {
  std::uint32_t chain = kNone;
  std::uint32_t item = 0;
};

// The kept path of the current entry.
struct KeptPath {
  bool valid = false;
  const EntryNode* entry = nullptr;     // the current entry it was made for
  std::string text;                     // "\a\b\c"
  std::vector<std::int32_t> positions;  // the top-level ancestor first, the entry last
  std::vector<std::uint32_t> starts;    // where each name's backslash is in text
  std::unordered_set<std::int32_t> members;
  std::int32_t topParent = 0;  // the parent link of positions[0] as read
  bool cut = false;            // the walk up stopped at a position met again
};

}  // namespace

struct SiblingIndexes {
  std::vector<std::unique_ptr<Chain>> chains;  // by number; null: free
  std::vector<std::uint32_t> freeChains;
  std::unordered_map<std::int32_t, std::uint32_t> byHead;
  std::vector<Place> table;  // positions to places, open addressing
  std::size_t tableCount = 0;
  // Every node position the caches know (also of chains since dropped):
  // sorted, and those added out of order.
  std::vector<std::int32_t> known;
  std::vector<std::int32_t> knownLate;
  std::int32_t knownTop = 0;  // no known position above this
  // The current entry as last checked.
  const EntryNode* current = nullptr;
  std::int32_t currentPos = 0;
  std::int32_t currentPassHash = 0;
  std::int32_t currentChildPos = 0;
  // A position whose file bytes differ from the current entry held there.
  std::int32_t divergent = 0;
  KeptPath kept;
  std::string scratchPath;
  std::vector<std::uint32_t> candidates;
};

namespace {

SiblingIndexes* existingIndexes(StoreHandle& store) {
  return static_cast<SiblingIndexes*>(treeCacheSlot(store).get());
}

SiblingIndexes& indexesOf(StoreHandle& store) {
  std::shared_ptr<void>& slot = treeCacheSlot(store);
  if (!slot) slot = std::make_shared<SiblingIndexes>();
  return *static_cast<SiblingIndexes*>(slot.get());
}

std::int32_t headerEnd(const StoreHandle& store) {
  return static_cast<std::int32_t>(kHeadSize + store.restLength);
}

// ---- The position table ----

std::int32_t positionOf(const SiblingIndexes& ix, const Place& p) {
  return ix.chains[p.chain]->items[p.item].pos;
}

std::size_t homeOf(const SiblingIndexes& ix, std::int32_t pos) {
  const std::uint64_t mixed = std::uint64_t{static_cast<std::uint32_t>(pos)} * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(((mixed >> 32) * ix.table.size()) >> 32);
}

std::size_t nextBucket(const SiblingIndexes& ix, std::size_t b) {
  return b + 1 == ix.table.size() ? 0 : b + 1;
}

Place* findPlace(SiblingIndexes& ix, std::int32_t pos) {
  if (ix.table.empty()) return nullptr;
  for (std::size_t b = homeOf(ix, pos); ix.table[b].chain != kNone; b = nextBucket(ix, b)) {
    if (positionOf(ix, ix.table[b]) == pos) return &ix.table[b];
  }
  return nullptr;
}

void insertPlace(SiblingIndexes& ix, Place place);

void rehashPlaces(SiblingIndexes& ix, std::size_t size) {
  std::vector<Place> old = std::move(ix.table);
  ix.table.assign(size, Place{});
  ix.tableCount = 0;
  for (const Place& p : old) {
    if (p.chain != kNone) insertPlace(ix, p);
  }
}

// REQUIRES: the position of place is not in the table.
void insertPlace(SiblingIndexes& ix, Place place) {
  if ((ix.tableCount + 1) * 4 > ix.table.size() * 3) {
    rehashPlaces(ix, std::max<std::size_t>(16, ix.table.size() * 2));
  }
  std::size_t b = homeOf(ix, positionOf(ix, place));
  while (ix.table[b].chain != kNone) b = nextBucket(ix, b);
  ix.table[b] = place;
  ++ix.tableCount;
}

void erasePlace(SiblingIndexes& ix, std::int32_t pos) {
  if (ix.table.empty()) return;
  std::size_t b = homeOf(ix, pos);
  while (ix.table[b].chain == kNone || positionOf(ix, ix.table[b]) != pos) {
    if (ix.table[b].chain == kNone) return;
    b = nextBucket(ix, b);
  }
  for (std::size_t j = nextBucket(ix, b); ix.table[j].chain != kNone; j = nextBucket(ix, j)) {
    const std::size_t k = homeOf(ix, positionOf(ix, ix.table[j]));
    const bool stays = b <= j ? (b < k && k <= j) : (b < k || k <= j);
    if (stays) continue;
    ix.table[b] = ix.table[j];
    b = j;
  }
  ix.table[b] = Place{};
  --ix.tableCount;
}

void addKnown(SiblingIndexes& ix, std::int32_t pos) {
  if (ix.known.empty() || pos > ix.known.back()) {
    ix.known.push_back(pos);
  } else {
    ix.knownLate.push_back(pos);
  }
  ix.knownTop = std::max(ix.knownTop, pos);
}

// ---- Chains ----

void dropAll(SiblingIndexes& ix) {
  ix.chains.clear();
  ix.freeChains.clear();
  ix.byHead.clear();
  ix.table.clear();
  ix.tableCount = 0;
  ix.known.clear();
  ix.knownLate.clear();
  ix.knownTop = 0;
  ix.divergent = 0;
  ix.kept = KeptPath{};
}

void dropChain(SiblingIndexes& ix, std::uint32_t id) {
  Chain& chain = *ix.chains[id];
  for (const Sibling& s : chain.items) erasePlace(ix, s.pos);
  ix.byHead.erase(chain.head);
  ix.chains[id].reset();
  ix.freeChains.push_back(id);
}

// Files the item's status, stamp and placement in the chain's sets.
void fileItem(Chain& chain, std::uint32_t i) {
  const Sibling& s = chain.items[i];
  if (s.status == kNodeLive) {
    chain.live.insert(i, chain.items);
  } else {
    chain.notLive.add(i, chain.items);
    if (s.status == kNodeDeleted) chain.deleted.add(i, chain.items);
  }
  if (!s.placed) {
    chain.misplaced.insert(std::upper_bound(chain.misplaced.begin(), chain.misplaced.end(), i), i);
  }
}

void unfileItem(Chain& chain, std::uint32_t i) {
  const Sibling& s = chain.items[i];
  if (s.status == kNodeLive) {
    chain.live.erase(i, chain.items);
  } else {
    chain.notLive.remove(i, chain.items);
    chain.deleted.remove(i, chain.items);
  }
  if (!s.placed) {
    auto at = std::lower_bound(chain.misplaced.begin(), chain.misplaced.end(), i);
    if (at != chain.misplaced.end() && *at == i) chain.misplaced.erase(at);
  }
}

Sibling siblingOf(std::int32_t pos, const EntryNode& node) {
  Sibling s;
  s.pos = pos;
  s.stamp = node.stamp;
  s.hash = nameHash(nodeName(node));
  s.status = node.status;
  s.placed = node.selfPos == pos;
  return s;
}

bool inChain(SiblingIndexes& ix, std::uint32_t id, std::int32_t pos) {
  const Place* p = findPlace(ix, pos);
  return p != nullptr && p->chain == id;
}

// Walks on from the chain's tailNext as the walk would, adding the nodes it
// reads.  False when the chain cannot be indexed (it runs through the
// header); the chain is then dropped.
bool extend(StoreHandle& store, SiblingIndexes& ix, std::uint32_t id) {
  Chain* chain = ix.chains[id].get();
  std::int32_t pos = chain->tailNext;
  chain->pending = false;
  const std::int32_t lowestPlain = headerEnd(store);
  while (pos >= kLowest && !inChain(ix, id, pos)) {
    if (pos < lowestPlain) {
      dropChain(ix, id);
      return false;
    }
    if (const Place* other = findPlace(ix, pos)) {
      dropChain(ix, other->chain);
      chain = ix.chains[id].get();
    }
    const NodeRef node = readNodeRef(store, pos);
    if (!node) break;
    const std::int32_t next = node->nextPos;
    chain->items.push_back(siblingOf(pos, *node));
    const auto i = static_cast<std::uint32_t>(chain->items.size() - 1);
    fileItem(*chain, i);
    insertPlace(ix, Place{id, i});
    addKnown(ix, pos);
    pos = next;
  }
  chain->tailNext = pos;
  return true;
}

// Cuts the chain after item i (none after it is left).
void truncateAfter(SiblingIndexes& ix, std::uint32_t id, std::size_t keep) {
  Chain& chain = *ix.chains[id];
  while (chain.items.size() > keep) {
    const auto i = static_cast<std::uint32_t>(chain.items.size() - 1);
    unfileItem(chain, i);
    erasePlace(ix, chain.items[i].pos);
    chain.items.pop_back();
  }
}

// The next link of item i as the index has it.
std::int32_t impliedNext(const Chain& chain, std::size_t i) {
  return i + 1 < chain.items.size() ? chain.items[i + 1].pos : chain.tailNext;
}

// Item i now links to next.
void relink(SiblingIndexes& ix, std::uint32_t id, std::uint32_t i, std::int32_t next) {
  Chain& chain = *ix.chains[id];
  if (impliedNext(chain, i) == next) return;
  truncateAfter(ix, id, std::size_t{i} + 1);
  chain.tailNext = next;
  chain.pending = next >= kLowest && !inChain(ix, id, next);
}

// Brings item i in line with the node as it now reads.
void updateItem(SiblingIndexes& ix, std::uint32_t id, std::uint32_t i, const EntryNode& image,
                NodeBytes bytes) {
  Chain& chain = *ix.chains[id];
  if (bytes != NodeBytes::next) {
    Sibling now = siblingOf(chain.items[i].pos, image);
    if (bytes == NodeBytes::head) now.hash = chain.items[i].hash;
    const Sibling& was = chain.items[i];
    if (now.status != was.status || now.stamp != was.stamp || now.hash != was.hash ||
        now.placed != was.placed) {
      unfileItem(chain, i);
      chain.items[i] = now;
      fileItem(chain, i);
      chain.notLive.restamp(i, chain.items);
      chain.deleted.restamp(i, chain.items);
    }
  }
  relink(ix, id, i, image.nextPos);
}

// Before an answer: the current entry as it is in memory is what a walk
// reads at its position.
void syncCurrent(StoreHandle& store, SiblingIndexes& ix) {
  const EntryNode* cur = store.currentEntry;
  if (ix.divergent != 0 && (cur == nullptr || cur->selfPos != ix.divergent)) {
    if (const Place* p = findPlace(ix, ix.divergent)) dropChain(ix, p->chain);
    ix.divergent = 0;
  }
  // A protected directory's chain is known only while its links are open.
  if (ix.current != nullptr && ix.currentPassHash != 0 &&
      (cur != ix.current || cur->selfPos != ix.currentPos || cur->passHash != ix.currentPassHash ||
       cur->childPos != ix.currentChildPos)) {
    dropSiblingIndex(store, ix.currentChildPos);
  }
  if (cur != nullptr && cur->passHash != ix.currentPassHash && cur == ix.current) {
    dropSiblingIndex(store, cur->childPos);
  }
  ix.current = cur;
  ix.currentPos = cur != nullptr ? cur->selfPos : 0;
  ix.currentPassHash = cur != nullptr ? cur->passHash : 0;
  ix.currentChildPos = cur != nullptr ? cur->childPos : 0;
  if (cur == nullptr) return;
  if (Place* p = findPlace(ix, cur->selfPos)) {
    const Place place = *p;
    updateItem(ix, place.chain, place.item, *cur, NodeBytes::whole);
  }
}

// A container whose write failed may read back as its last checkpoint left
// it: only walks are sure of it then.
bool usable(const StoreHandle& store) { return siblingIndexSettings.enabled && !store.writeFailed; }

// The indexed chain at start, walked to its end; null when it cannot be
// indexed.  REQUIRES: start >= kLowest.
Chain* chainAt(StoreHandle& store, SiblingIndexes& ix, std::int32_t start, std::uint32_t& id) {
  syncCurrent(store, ix);
  auto it = ix.byHead.find(start);
  if (it == ix.byHead.end()) {
    if (start < headerEnd(store)) return nullptr;
    if (!ix.freeChains.empty()) {
      id = ix.freeChains.back();
      ix.freeChains.pop_back();
    } else {
      id = static_cast<std::uint32_t>(ix.chains.size());
      ix.chains.emplace_back();
    }
    ix.chains[id] = std::make_unique<Chain>();
    ix.chains[id]->head = start;
    ix.chains[id]->tailNext = start;
    ix.byHead[start] = id;
    if (!extend(store, ix, id)) return nullptr;
  } else {
    id = it->second;
    if (ix.chains[id]->pending && !extend(store, ix, id)) return nullptr;
  }
  // extend may have dropped a chain that shared a node with this one; this
  // one stays.
  return ix.chains[id].get();
}

// The first item of the chain that is live and named name, confirmed by
// reading it: kNone when there is none.  With found, the node read is
// handed over there instead of released.
std::uint32_t firstLiveNamed(StoreHandle& store, SiblingIndexes& ix, Chain& chain,
                             std::string_view name, NodeRef* found = nullptr) {
  chain.live.find(nameHash(name), chain.items, ix.candidates);
  for (std::uint32_t i : ix.candidates) {
    NodeRef node = readNodeRef(store, chain.items[i].pos);
    if (!node) continue;
    if (node->status != kNodeLive || !sameName(nodeName(*node), name)) continue;
    if (found != nullptr) *found = std::move(node);
    return i;
  }
  return kNone;
}

}  // namespace

std::optional<EntryNode*> indexedFindLive(StoreHandle& store, std::string_view name,
                                          std::int32_t start) {
  if (!usable(store)) return std::nullopt;
  if (name.size() == 1 && isSeparator(name[0])) return std::nullopt;
  if (start < kLowest) return nullptr;
  SiblingIndexes& ix = indexesOf(store);
  std::uint32_t id = 0;
  Chain* chain = chainAt(store, ix, start, id);
  if (chain == nullptr) return std::nullopt;
  // No stored name is longer than its field.
  if (name.size() >= sizeof EntryNode::name) return nullptr;
  NodeRef found;
  (void)firstLiveNamed(store, ix, *chain, name, &found);
  return found.release();
}

std::optional<CreatePlace> indexedCreatePlace(StoreHandle& store, std::int32_t start,
                                              std::int32_t dirSelf, Stamp now) {
  if (!usable(store)) return std::nullopt;
  CreatePlace place;
  if (start < kLowest || start == dirSelf) return place;
  SiblingIndexes& ix = indexesOf(store);
  std::uint32_t id = 0;
  Chain* chain = chainAt(store, ix, start, id);
  if (chain == nullptr) return std::nullopt;
  // The walk ends before a node that does not record its own position and
  // before the receiving directory itself.
  std::size_t cut = chain->items.size();
  if (!chain->misplaced.empty()) cut = chain->misplaced.front();
  if (dirSelf != 0) {
    if (const Place* p = findPlace(ix, dirSelf); p != nullptr && p->chain == id) {
      cut = std::min<std::size_t>(cut, p->item);
    }
  }
  if (cut == 0) return place;
  auto old = [now](std::uint32_t stamp) { return reusableAge(stamp, now); };
  auto mayHold = [now, &old](std::uint32_t mn, std::uint32_t mx) {
    if (old(mn) || old(mx)) return true;
    const std::uint32_t youngFrom = now - (kNodeReuseAge - 1);
    if (youngFrom <= now) return false;  // [youngFrom, now] holds every stamp in [mn, mx]
    return !(mx <= now || mn >= youngFrom);
  };
  // The current entry is never taken over: its copy in memory would be
  // written over the new node.
  const std::int32_t currentPos = store.currentEntry != nullptr ? store.currentEntry->selfPos : 0;
  for (std::size_t from = 0;;) {
    const std::uint32_t i = chain->notLive.first(from, cut, chain->items, old, mayHold);
    if (i == kNone) break;
    if (chain->items[i].pos != currentPos) {
      place.slot = chain->items[i].pos;
      place.last = place.slot;
      return place;
    }
    from = std::size_t{i} + 1;
  }
  place.last = chain->items[cut - 1].pos;
  return place;
}

std::optional<std::int32_t> indexedLast(StoreHandle& store, std::int32_t start) {
  if (!usable(store)) return std::nullopt;
  if (start < kLowest) return 0;
  SiblingIndexes& ix = indexesOf(store);
  std::uint32_t id = 0;
  Chain* chain = chainAt(store, ix, start, id);
  if (chain == nullptr) return std::nullopt;
  return chain->items.empty() ? 0 : chain->items.back().pos;
}

std::optional<ChainNeighbour> indexedPrevious(StoreHandle& store, std::int32_t start,
                                              std::int32_t target) {
  if (!usable(store)) return std::nullopt;
  ChainNeighbour answer;
  if (start < kLowest) return answer;
  SiblingIndexes& ix = indexesOf(store);
  std::uint32_t id = 0;
  Chain* chain = chainAt(store, ix, start, id);
  if (chain == nullptr) return std::nullopt;
  const Place* p = findPlace(ix, target);
  if (p == nullptr || p->chain != id) return answer;
  answer.found = true;
  answer.previous = p->item == 0 ? 0 : chain->items[p->item - 1].pos;
  return answer;
}

std::optional<RestoreChoice> indexedRestoreChoice(StoreHandle& store, std::int32_t start) {
  if (!usable(store)) return std::nullopt;
  RestoreChoice choice;
  if (start < kLowest) return choice;
  SiblingIndexes& ix = indexesOf(store);
  std::uint32_t id = 0;
  Chain* chain = chainAt(store, ix, start, id);
  if (chain == nullptr) return std::nullopt;
  // Restore walks again from each candidate's next link: the same nodes as
  // the rest of this chain only when it ends at a position below 10 and
  // every node records its own position.
  if (chain->tailNext >= kLowest || !chain->misplaced.empty()) return std::nullopt;
  // Only this session's deletions count (StoreHandle::deletedHere); none
  // of them is stamped before its least stamp, so the search passes over
  // what is older and asks the positions of the rest.
  const SessionDeletions& here = store.deletedHere;
  if (here.positions.empty()) return choice;
  const std::uint32_t least = here.leastStamp;
  auto later = [least](std::uint32_t stamp) { return stamp >= least; };
  auto mayHold = [least](std::uint32_t, std::uint32_t mx) { return mx >= least; };
  std::string name;
  for (std::size_t from = 0;;) {
    const std::uint32_t i =
        chain->deleted.first(from, chain->items.size(), chain->items, later, mayHold);
    if (i == kNone) return choice;
    if (!here.holds(chain->items[i].pos)) {
      from = std::size_t{i} + 1;
      continue;
    }
    {
      const NodeRef candidate = readNodeRef(store, chain->items[i].pos);
      if (!candidate) return std::nullopt;
      name.assign(nodeName(*candidate));
    }
    // firstLiveNamed reads nodes, which may bring the chain in line.
    chain = ix.chains[id].get();
    if (chain == nullptr) return std::nullopt;
    if (firstLiveNamed(store, ix, *chain, name) == kNone) {
      choice.found = chain->items[i].pos;
      return choice;
    }
    if (choice.takenName.empty()) choice.takenName = name;
    from = std::size_t{i} + 1;
  }
}

void noteNodeWrite(StoreHandle& store, const EntryNode* writer, std::int32_t pos,
                   const EntryNode& image, NodeBytes bytes) {
  SiblingIndexes* ixp = existingIndexes(store);
  // A container that takes no writes keeps its bytes.
  if (ixp == nullptr || !store.writable()) return;
  SiblingIndexes& ix = *ixp;
  // A protected directory written back: its links are stored hidden again.
  if (writer != nullptr && writer->passHash != 0 && bytes == NodeBytes::whole &&
      writer != store.currentEntry) {
    dropSiblingIndex(store, writer->childPos);
  }
  KeptPath& kept = ix.kept;
  if (kept.valid && bytes != NodeBytes::next && kept.members.count(pos) != 0 &&
      writer != store.currentEntry) {
    // An entry on the kept path: its name and parent make the path.  (The
    // current entry in memory is compared when the path is used.)
    const std::size_t k = static_cast<std::size_t>(
        std::find(kept.positions.begin(), kept.positions.end(), pos) - kept.positions.begin());
    const std::int32_t parent = k == 0 ? kept.topParent : kept.positions[k - 1];
    // The last name runs to the end of the text.
    const std::size_t end = k + 1 < kept.starts.size() ? kept.starts[k + 1] : kept.text.size();
    const std::string_view name =
        std::string_view(kept.text).substr(kept.starts[k] + 1, end - kept.starts[k] - 1);
    if (image.parentPos != parent || (bytes == NodeBytes::whole && nodeName(image) != name)) {
      kept.valid = false;
    }
  }
  const Place* p = findPlace(ix, pos);
  if (p == nullptr) return;
  // A walk reads the current entry from memory, not what lies under it.
  if (store.currentEntry != nullptr && store.currentEntry->selfPos == pos &&
      writer != store.currentEntry) {
    ix.divergent = pos;
    return;
  }
  if (ix.divergent == pos) ix.divergent = 0;
  const Place place = *p;
  updateItem(ix, place.chain, place.item, image, bytes);
}

void noteRecordWrite(StoreHandle& store, std::int64_t pos, std::size_t size) {
  SiblingIndexes* ixp = existingIndexes(store);
  if (ixp == nullptr || !store.writable() || (ixp->known.empty() && ixp->knownLate.empty())) return;
  SiblingIndexes& ix = *ixp;
  if (pos >= std::int64_t{ix.knownTop} + static_cast<std::int64_t>(kMaxNodeSize)) return;
  if (!ix.knownLate.empty()) {
    std::sort(ix.knownLate.begin(), ix.knownLate.end());
    const std::size_t middle = ix.known.size();
    ix.known.insert(ix.known.end(), ix.knownLate.begin(), ix.knownLate.end());
    std::inplace_merge(ix.known.begin(), ix.known.begin() + static_cast<std::ptrdiff_t>(middle),
                       ix.known.end());
    ix.knownLate.clear();
  }
  // A node at p covers [p, p + nodeSize).
  const std::int64_t from = pos - std::int64_t{store.nodeSize} + 1;
  auto it = std::lower_bound(ix.known.begin(), ix.known.end(), from,
                             [](std::int32_t a, std::int64_t b) { return a < b; });
  if (it != ix.known.end() && *it < pos + static_cast<std::int64_t>(size)) dropAll(ix);
}

void dropSiblingIndex(StoreHandle& store, std::int32_t start) {
  SiblingIndexes* ix = existingIndexes(store);
  if (ix == nullptr) return;
  auto it = ix->byHead.find(start);
  if (it != ix->byHead.end()) dropChain(*ix, it->second);
}

const std::string& keptCurrentPath(StoreHandle& store) {
  static const std::string kEmpty;
  const EntryNode* cur = store.currentEntry;
  if (cur == nullptr) return kEmpty;
  SiblingIndexes& ix = indexesOf(store);
  if (!usable(store)) {
    ix.kept.valid = false;
    fullPath(store, *cur, ix.scratchPath);
    return ix.scratchPath;
  }
  KeptPath& kept = ix.kept;
  const std::string_view name = nodeName(*cur);
  auto lastName = [&kept] { return std::string_view(kept.text).substr(kept.starts.back() + 1); };
  if (kept.valid && kept.entry == cur && kept.positions.back() == cur->selfPos) {
    const std::int32_t parent =
        kept.positions.size() >= 2 ? kept.positions[kept.positions.size() - 2] : kept.topParent;
    if (cur->parentPos == parent) {
      if (lastName() != name) {
        kept.text.resize(kept.starts.back() + 1);
        kept.text.append(name);
      }
      return kept.text;
    }
  } else if (kept.valid && !pathIsName(*cur) && cur->parentPos == kept.positions.back() &&
             kept.members.count(cur->selfPos) == 0 && cur->selfPos >= headerEnd(store)) {
    // A child of the entry it was kept for.
    kept.entry = cur;
    kept.starts.push_back(static_cast<std::uint32_t>(kept.text.size()));
    kept.text += '\\';
    kept.text.append(name);
    kept.positions.push_back(cur->selfPos);
    kept.members.insert(cur->selfPos);
    addKnown(ix, cur->selfPos);
    return kept.text;
  } else if (kept.valid && !kept.cut && kept.positions.size() >= 2 &&
             kept.positions[kept.positions.size() - 2] == cur->selfPos) {
    // Its parent.
    kept.members.erase(kept.positions.back());
    kept.positions.pop_back();
    kept.text.resize(kept.starts.back());
    kept.starts.pop_back();
    kept.entry = cur;
    const std::int32_t parent =
        kept.positions.size() >= 2 ? kept.positions[kept.positions.size() - 2] : kept.topParent;
    if (lastName() == name && cur->parentPos == parent) return kept.text;
  }
  // Made anew, the walk of fullPath written down.
  kept = KeptPath{};
  std::vector<std::string> names;
  names.emplace_back(name);
  kept.positions.push_back(cur->selfPos);
  kept.members.insert(cur->selfPos);
  bool plain = cur->selfPos >= headerEnd(store);
  kept.topParent = cur->parentPos;
  if (!pathIsName(*cur)) {
    for (std::int32_t pos = cur->parentPos; pos > 0;) {
      if (kept.members.count(pos) != 0) {
        kept.cut = true;
        break;
      }
      const NodeRef ancestor = readNodeRef(store, pos);
      if (!ancestor) break;
      if (pos < headerEnd(store)) plain = false;
      names.emplace_back(nodeName(*ancestor));
      kept.positions.push_back(pos);
      kept.members.insert(pos);
      kept.topParent = ancestor->parentPos;
      pos = ancestor->parentPos;
    }
  }
  std::reverse(kept.positions.begin(), kept.positions.end());
  for (auto n = names.rbegin(); n != names.rend(); ++n) {
    kept.starts.push_back(static_cast<std::uint32_t>(kept.text.size()));
    kept.text += '\\';
    kept.text += *n;
  }
  kept.entry = cur;
  kept.valid = plain;
  for (std::int32_t pos : kept.positions) addKnown(ix, pos);
  return kept.text;
}

SiblingIndexCounts siblingIndexCounts(StoreHandle& store) {
  SiblingIndexCounts counts;
  SiblingIndexes* ix = existingIndexes(store);
  if (ix == nullptr) return counts;
  for (const auto& chain : ix->chains) {
    if (!chain) continue;
    ++counts.chains;
    counts.nodes += chain->items.size();
  }
  return counts;
}

}  // namespace tv
