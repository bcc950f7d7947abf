// What the record store and the tree cost on a real file: storing, finding,
// deleting and reviving records in one entry of 10^3 to 10^6 records (with
// pre-allocation 8 and 64, stamped and not), creating entries among 10^4
// siblings, walking 10^5 entries and rebuilding 10^5 records; and the
// first search after an open, which pays for whatever the store prepares
// on first use (the other benchmarks do that search before they time).
//
// Every container is built once per run of the program through the store's
// own calls and kept as a pristine file in a temporary directory; a
// benchmark that changes the container starts each iteration from a fresh
// copy, outside the timed region (manual time), and then times a batch of
// operations.  Figures are items per second.  Building the large pristine
// files costs what storing that many records costs, so the 10^5 and 10^6
// entries are worth a --benchmark_filter of their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "store/container.h"
#include "store/records.h"
#include "tree/create.h"
#include "tree/node.h"
#include "tree/paths.h"
#include "tree/rebuild.h"
#include "tree/walk.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Operations timed per iteration by the benchmarks that change the
// container: at most a hundredth of the records, so that the entry keeps
// its size, and at least kBatch, so that the timer is not what is measured.
constexpr std::int32_t kBatch = 256;
constexpr int kFormat = 3;
constexpr char kWorkName[] = "work.zoz";

// Answers every question with Esc and every prompt with Alt-X, as batch
// input at its end does; the rows are dropped.
class QuietConsole final : public platform::Console, private platform::RowListener {
 public:
  QuietConsole() : Console(platform::TextScreen::Mode::endless) { screen_.setListener(this); }
  KeyCode readKey(platform::KeyWait wait) override {
    return wait == platform::KeyWait::prompt ? KEY_ALT_X : KEY_ESC;
  }

 private:
  void rowEnded(const platform::Row&) override {}
};

// The real platform, working in a temporary directory that is removed at
// the end of the program.
class BenchPlatform {
 public:
  BenchPlatform() : environment_("store_bench") {
    std::string pattern = (fs::temp_directory_path() / "tv-store-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    fs::current_path(dir_);
    (void)platform::install({&console_, &files_, &clock_, &environment_});
  }
  ~BenchPlatform() {
    std::error_code ignored;
    fs::current_path(dir_.parent_path(), ignored);
    fs::remove_all(dir_, ignored);
  }

 private:
  QuietConsole console_;
  platform::PosixFileSystem files_;
  platform::SystemClock clock_;
  platform::ProcessEnvironment environment_;
  fs::path dir_;
};

void usePlatform() { static BenchPlatform benchPlatform; }

std::string valueText(std::int32_t key) { return "value" + std::to_string(key); }

bool storeText(StoreHandle& store, EntryNode& node, std::int32_t key, const std::string& text) {
  Value value;
  value.data = text.c_str();  // length 0: a NUL-ended text
  return putRecord(store, node, key, std::span(&value, 1), false);
}

// The keys 1..count in an order fixed for every run.
std::vector<std::int32_t> shuffledKeys(std::int32_t count) {
  std::vector<std::int32_t> keys(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) keys[static_cast<std::size_t>(i)] = i + 1;
  std::mt19937 random(20261222);
  std::shuffle(keys.begin(), keys.end(), random);
  return keys;
}

// One geometry of the entry \data.
struct Shape {
  std::int32_t records;
  std::uint8_t preAlloc;
  bool stamped;
};

std::int32_t batchFor(std::int32_t records) { return std::max(kBatch, records / 100); }

Shape shapeOf(const benchmark::State& state) {
  return {static_cast<std::int32_t>(state.range(0)), static_cast<std::uint8_t>(state.range(1)),
          state.range(2) != 0};
}

std::string nameOf(const char* kind, const Shape& shape) {
  return std::string(kind) + "-" + std::to_string(shape.records) + "-" +
         std::to_string(shape.preAlloc) + (shape.stamped ? "-t" : "") + ".zoz";
}

// An open copy of a pristine container with \data (when there is one) as
// its current entry.
struct Opened {
  std::unique_ptr<StoreHandle> store;
  EntryNode* node = nullptr;
};

Opened openCopy(const std::string& pristine, bool withData = true) {
  fs::copy_file(pristine, kWorkName, fs::copy_options::overwrite_existing);
  Opened opened;
  opened.store = openContainer(kWorkName, false);
  if (!opened.store) std::abort();
  if (withData) {
    opened.node = openPath(opened.store.get(), "\\data");
    if (opened.node == nullptr) std::abort();
    opened.store->currentEntry = opened.node;
  }
  return opened;
}

// One search for a key the entry does not hold, so that whatever the store
// does on its first search after an open is done before the timed region.
void warmUp(Opened& opened) {
  benchmark::DoNotOptimize(findRecord(opened.store.get(), opened.node, 0, FindMode::find));
}

void closeCopy(Opened& opened) {
  (void)closeContainer(std::move(opened.store), nullptr);
  opened.node = nullptr;
}

// The pristine file of \data holding shape.records records 1..n, built on
// first use.
const std::string& recordsFile(const Shape& shape) {
  static std::map<std::string, std::string> built;
  const std::string name = nameOf("records", shape);
  auto found = built.find(name);
  if (found != built.end()) return found->second;
  auto store = createContainer(name.c_str(), kFormat);
  if (!store) std::abort();
  EntryNode* node = createEntry(*store, "\\data", 1, shape.preAlloc, shape.stamped ? 1 : 0);
  if (node == nullptr) std::abort();
  unpackNode(*store, *node);
  store->currentEntry = node;
  for (std::int32_t key = 1; key <= shape.records; ++key) {
    if (!storeText(*store, *node, key, valueText(key))) std::abort();
  }
  (void)closeContainer(std::move(store), nullptr);
  return built.emplace(name, name).first->second;
}

// The pristine records file with the first batchFor(records) keys of shuffledKeys
// deleted.
const std::string& deletedFile(const Shape& shape) {
  static std::map<std::string, std::string> built;
  const std::string name = nameOf("deleted", shape);
  auto found = built.find(name);
  if (found != built.end()) return found->second;
  Opened opened = openCopy(recordsFile(shape));
  const std::vector<std::int32_t> keys = shuffledKeys(shape.records);
  const std::size_t count =
      std::min(keys.size(), static_cast<std::size_t>(batchFor(shape.records)));
  for (std::size_t i = 0; i < count; ++i) {
    (void)findRecord(opened.store.get(), opened.node, keys[i], FindMode::remove);
  }
  closeCopy(opened);
  fs::rename(kWorkName, name);
  return built.emplace(name, name).first->second;
}

using Clock = std::chrono::steady_clock;

void setIterationTime(benchmark::State& state, Clock::time_point start) {
  state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
}

// ---- Records of one entry ----

// Stores a batch of new keys (above the ones there) into the entry.
void storeRecord(benchmark::State& state) {
  usePlatform();
  const Shape shape = shapeOf(state);
  const std::string& pristine = recordsFile(shape);
  const std::int32_t batch = batchFor(shape.records);
  std::vector<std::string> texts;
  for (std::int32_t i = 1; i <= batch; ++i) texts.push_back(valueText(shape.records + i));
  for (auto _ : state) {
    Opened opened = openCopy(pristine);
    warmUp(opened);
    const Clock::time_point start = Clock::now();
    for (std::int32_t i = 1; i <= batch; ++i) {
      benchmark::DoNotOptimize(storeText(*opened.store, *opened.node, shape.records + i,
                                         texts[static_cast<std::size_t>(i - 1)]));
    }
    setIterationTime(state, start);
    closeCopy(opened);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

// Finds one existing key per iteration, in a shuffled order.
void findRecordByKey(benchmark::State& state) {
  usePlatform();
  const Shape shape = shapeOf(state);
  Opened opened = openCopy(recordsFile(shape));
  warmUp(opened);
  const std::vector<std::int32_t> keys = shuffledKeys(shape.records);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        findRecord(opened.store.get(), opened.node, keys[next], FindMode::find));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
  closeCopy(opened);
}

// Deletes a batch of existing keys, in a shuffled order.
void deleteRecord(benchmark::State& state) {
  usePlatform();
  const Shape shape = shapeOf(state);
  const std::string& pristine = recordsFile(shape);
  const std::vector<std::int32_t> keys = shuffledKeys(shape.records);
  const std::size_t count =
      std::min(keys.size(), static_cast<std::size_t>(batchFor(shape.records)));
  for (auto _ : state) {
    Opened opened = openCopy(pristine);
    warmUp(opened);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      benchmark::DoNotOptimize(
          findRecord(opened.store.get(), opened.node, keys[i], FindMode::remove));
    }
    setIterationTime(state, start);
    closeCopy(opened);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// Revives the batch of deleted records one after the other, as the revive
// command does: the next deleted slot, a search for a live twin of its
// key, and the change back to live.
void reviveRecord(benchmark::State& state) {
  usePlatform();
  const Shape shape = shapeOf(state);
  const std::string& pristine = deletedFile(shape);
  std::int64_t revived = 0;
  for (auto _ : state) {
    Opened opened = openCopy(pristine);
    warmUp(opened);
    StoreHandle* store = opened.store.get();
    const Clock::time_point start = Clock::now();
    std::int32_t after = 0;
    for (;;) {
      const std::int32_t pos = findRecord(store, opened.node, after, FindMode::nextDeleted);
      if (pos <= 0) break;
      std::vector<std::uint8_t> kept = recordState.recordBuffer;
      benchmark::DoNotOptimize(findRecord(store, opened.node, getI32(kept.data()), FindMode::find));
      changeRecordState(*store, *opened.node, kept, +1, pos);
      ++revived;
      if (pos == std::numeric_limits<std::int32_t>::max()) break;
      after = pos;
    }
    setIterationTime(state, start);
    closeCopy(opened);
  }
  state.SetItemsProcessed(revived);
}

// Opens the container and searches the entry once: what the first record
// operation after an open costs, whatever the store prepares for it.
void firstFindAfterOpen(benchmark::State& state) {
  usePlatform();
  const Shape shape = shapeOf(state);
  const std::string& pristine = recordsFile(shape);
  for (auto _ : state) {
    fs::copy_file(pristine, kWorkName, fs::copy_options::overwrite_existing);
    const Clock::time_point start = Clock::now();
    Opened opened;
    opened.store = openContainer(kWorkName, false);
    if (!opened.store) std::abort();
    opened.node = openPath(opened.store.get(), "\\data");
    if (opened.node == nullptr) std::abort();
    opened.store->currentEntry = opened.node;
    warmUp(opened);
    setIterationTime(state, start);
    closeCopy(opened);
  }
  state.SetItemsProcessed(state.iterations());
}

void recordShapes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"records", "pre", "stamped"})->Unit(benchmark::kMicrosecond);
  for (std::int64_t records : {1'000, 10'000, 100'000}) {
    for (std::int64_t preAlloc : {8, 64}) {
      for (std::int64_t stamped : {0, 1}) bench->Args({records, preAlloc, stamped});
    }
  }
}

// 10^6 records: one iteration each; without an index of the chain,
// building the entry alone costs what storing 10^6 records one by one
// costs, and every iteration copies the whole file first.
void millionShapes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"records", "pre", "stamped"})->Unit(benchmark::kMillisecond)->Iterations(1);
  for (std::int64_t preAlloc : {8, 64}) {
    for (std::int64_t stamped : {0, 1}) bench->Args({1'000'000, preAlloc, stamped});
  }
}

BENCHMARK(storeRecord)->Apply(recordShapes)->UseManualTime();
BENCHMARK(storeRecord)->Apply(millionShapes)->UseManualTime();
// find is timed by the library's own clock: it changes nothing.
BENCHMARK(findRecordByKey)->Apply(recordShapes)->UseRealTime();
BENCHMARK(findRecordByKey)
    ->ArgNames({"records", "pre", "stamped"})
    ->Args({1'000'000, 8, 0})
    ->Args({1'000'000, 8, 1})
    ->Args({1'000'000, 64, 0})
    ->Args({1'000'000, 64, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(firstFindAfterOpen)->Apply(recordShapes)->UseManualTime();
BENCHMARK(firstFindAfterOpen)->Apply(millionShapes)->UseManualTime();
BENCHMARK(deleteRecord)->Apply(recordShapes)->UseManualTime();
BENCHMARK(deleteRecord)->Apply(millionShapes)->UseManualTime();
BENCHMARK(reviveRecord)->Apply(recordShapes)->UseManualTime();
BENCHMARK(reviveRecord)->Apply(millionShapes)->UseManualTime();

// ---- The tree ----

// A container of siblings top-level entries e1, e2, ...
const std::string& siblingsFile(std::int32_t siblings) {
  static std::map<std::int32_t, std::string> built;
  auto found = built.find(siblings);
  if (found != built.end()) return found->second;
  const std::string name = "siblings-" + std::to_string(siblings) + ".zoz";
  auto store = createContainer(name.c_str(), kFormat);
  if (!store) std::abort();
  for (std::int32_t i = 1; i <= siblings; ++i) {
    const std::string path = "\\e" + std::to_string(i);
    EntryNode* node = createEntry(*store, path.c_str(), 1, 0, 0);
    if (node == nullptr) std::abort();
    flushNode(*store, node);
  }
  (void)closeContainer(std::move(store), nullptr);
  return built.emplace(siblings, name).first->second;
}

// Creates kBatch new top-level entries beside the ones there.
void createEntryAmongSiblings(benchmark::State& state) {
  usePlatform();
  const auto siblings = static_cast<std::int32_t>(state.range(0));
  const std::string& pristine = siblingsFile(siblings);
  std::vector<std::string> paths;
  for (std::int32_t i = 1; i <= kBatch; ++i) paths.push_back("\\n" + std::to_string(i));
  for (auto _ : state) {
    Opened opened = openCopy(pristine, false);
    const Clock::time_point start = Clock::now();
    for (const std::string& path : paths) {
      EntryNode* node = createEntry(*opened.store, path.c_str(), 1, 0, 0);
      if (node == nullptr) std::abort();
      flushNode(*opened.store, node);
    }
    setIterationTime(state, start);
    closeCopy(opened);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(createEntryAmongSiblings)
    ->ArgName("siblings")
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A tree of fanout^3 leaves under fanout^2 + fanout directories: \aI\bJ\cK.
const std::string& treeFile(std::int32_t fanout) {
  static std::map<std::int32_t, std::string> built;
  auto found = built.find(fanout);
  if (found != built.end()) return found->second;
  const std::string name = "tree-" + std::to_string(fanout) + ".zoz";
  auto store = createContainer(name.c_str(), kFormat);
  if (!store) std::abort();
  auto make = [&store](const std::string& path) {
    EntryNode* node = createEntry(*store, path.c_str(), 1, 0, 0);
    if (node == nullptr) std::abort();
    flushNode(*store, node);
  };
  for (std::int32_t a = 1; a <= fanout; ++a) {
    const std::string top = "\\a" + std::to_string(a);
    make(top);
    for (std::int32_t b = 1; b <= fanout; ++b) {
      const std::string middle = top + "\\b" + std::to_string(b);
      make(middle);
      for (std::int32_t c = 1; c <= fanout; ++c) make(middle + "\\c" + std::to_string(c));
    }
  }
  (void)closeContainer(std::move(store), nullptr);
  return built.emplace(fanout, name).first->second;
}

std::int16_t countEntry(StoreHandle&, EntryNode&, void* context) {
  ++*static_cast<std::int64_t*>(context);
  return -1;  // descend
}

// Walks the whole tree; items are the entries visited.
void walkWholeTree(benchmark::State& state) {
  usePlatform();
  // 46^3 + 46^2 + 46 = 99,498 entries for "entries" 100,000.
  const auto fanout = static_cast<std::int32_t>(std::cbrt(static_cast<double>(state.range(0))));
  Opened opened = openCopy(treeFile(fanout), false);
  std::int64_t visited = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        walkTree(*opened.store, opened.store->header.rootEntry, countEntry, &visited, false));
  }
  state.SetItemsProcessed(visited);
  state.counters["entries"] = static_cast<double>(visited / state.iterations());
  closeCopy(opened);
}
BENCHMARK(walkWholeTree)
    ->ArgName("entries")
    ->Arg(100'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- The rebuild ----

// records records (keys 1..n per entry) spread evenly over entries
// top-level entries r1, r2, ...
const std::string& spreadFile(std::int32_t records, std::int32_t entries) {
  static std::map<std::pair<std::int32_t, std::int32_t>, std::string> built;
  auto found = built.find({records, entries});
  if (found != built.end()) return found->second;
  const std::string name =
      "spread-" + std::to_string(records) + "-" + std::to_string(entries) + ".zoz";
  auto store = createContainer(name.c_str(), kFormat);
  if (!store) std::abort();
  const std::int32_t each = records / entries;
  for (std::int32_t e = 1; e <= entries; ++e) {
    const std::string path = "\\r" + std::to_string(e);
    EntryNode* node = createEntry(*store, path.c_str(), 1, 0, 0);
    if (node == nullptr) std::abort();
    unpackNode(*store, *node);
    for (std::int32_t key = 1; key <= each; ++key) {
      if (!storeText(*store, *node, key, valueText(key))) std::abort();
    }
    flushNode(*store, node);
  }
  (void)closeContainer(std::move(store), nullptr);
  return built.emplace(std::pair{records, entries}, name).first->second;
}

// Rebuilds the whole container; items are the records copied.
void rebuildRecords(benchmark::State& state) {
  usePlatform();
  const auto records = static_cast<std::int32_t>(state.range(0));
  const auto entries = static_cast<std::int32_t>(state.range(1));
  const std::string& pristine = spreadFile(records, entries);
  for (auto _ : state) {
    Opened opened = openCopy(pristine, false);
    const Clock::time_point start = Clock::now();
    opened.store = rebuildContainer(std::move(opened.store), nullptr);
    setIterationTime(state, start);
    if (!opened.store) std::abort();
    closeCopy(opened);
  }
  state.SetItemsProcessed(state.iterations() * (records / entries) * entries);
}
BENCHMARK(rebuildRecords)
    ->ArgNames({"records", "entries"})
    ->Args({100'000, 100})
    ->Args({100'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tv

BENCHMARK_MAIN();
