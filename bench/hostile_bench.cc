// What the commands that read a file from elsewhere cost on files made to
// be expensive: --check, --dump and --json of the real program, each run
// as a child process on
//  - a sound container whose entries lie each inside the last, LEVELS deep
//    (names of 19 characters, so that a path of every level is long);
//  - the same with a fault at the bottom, which a line reports with the
//    whole path;
//  - a 128 KB file whose record blocks lie over each other: every top-level
//    entry's chain starts 8 bytes after the last one's, in one region of
//    full slots whose values all name one 64 KB extent.
// The files are written byte by byte from the layout's constants.  For
// each run it prints the child's peak resident set (getrusage), its wall
// time and its output, and the peak against the limit of 16 MiB and 64
// bytes for each entry of the file, as a ratio (at most 1).
//
// usage: hostile_bench PROGRAM [LEVELS]   (LEVELS 10000 by default)
// Exits 1 when a run is over its limit or the program crashed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/format.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;

constexpr std::int64_t kFixedBytes = 16 << 20;
constexpr std::int64_t kBytesPerEntry = 64;
constexpr int kFormat = 3;
constexpr std::uint32_t kStamp = 1'700'000'000;

// A file of format 3 under construction.
class FileBytes {
 public:
  FileBytes() {
    const auto head = headBytes(kFormat);
    bytes_.assign(head.begin(), head.end());
    bytes_.resize(kHeadSize + kFormats[kFormat].restLength);
  }
  std::int32_t end() const { return static_cast<std::int32_t>(bytes_.size()); }
  std::uint8_t* at(std::int64_t pos, std::size_t offset = 0) {
    return bytes_.data() + static_cast<std::size_t>(pos) + offset;
  }

  // Appends a live node; returns its position.
  std::int32_t node(std::int32_t parent, const std::string& name, std::uint8_t values,
                    std::uint8_t preAlloc) {
    const std::int32_t pos = end();
    bytes_.resize(bytes_.size() + kFormats[kFormat].nodeSize);
    std::uint8_t* n = at(pos);
    putU32(n + kNodeStampOffset, kStamp);
    putI32(n + kNodeParentOffset, parent);
    putI32(n + kNodeSelfOffset, pos);
    n[kNodeMarkOffset] = kNodeMark;
    n[kNodeWidthOffset] = values;
    n[kNodePreAllocOffset] = preAlloc;
    n[kNodeStatusOffset] = kNodeLive;
    name.copy(reinterpret_cast<char*>(n + kNodeNameOffset), kNameField - 1);
    return pos;
  }
  void append(const std::vector<std::uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  void header(std::int32_t root, std::int32_t records, std::int32_t entries,
              std::uint16_t topLevel) {
    HeaderRest rest;
    rest.rootEntry = root;
    rest.totalRecords = records;
    rest.entryCount = entries;
    rest.topLevelCount = topLevel;
    rest.wasteLimit = kDefaultWasteLimit;
    rest.lastWritten = kStamp;
    rest.created = kStamp;
    const auto image = encodeHeaderRest(rest);
    std::copy(image.begin(), image.begin() + kFormats[kFormat].restLength, at(kHeadSize));
  }
  void write(const fs::path& name) const {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// levels entries, each the only child of the one before.  With a fault,
// the deepest one counts a child it does not have.
FileBytes deepFile(int levels, bool fault) {
  FileBytes file;
  std::int32_t parent = 0;
  for (int i = 0; i < levels; ++i) {
    const std::int32_t pos = file.node(parent, "abcdefghijklmnopqrs", 1, kDefaultPreAlloc);
    if (parent != 0) {
      putI32(file.at(parent, kNodeChildOffset), pos);
      putI32(file.at(parent, kNodeChildCountOffset), 1);
    }
    parent = pos;
  }
  if (fault && parent != 0) putI32(file.at(parent, kNodeChildCountOffset), 1);
  file.header(levels > 0 ? static_cast<std::int32_t>(kHeadSize + kMaxRestLength) : 0, 0, levels,
              levels > 0 ? 1 : 0);
  return file;
}

// entries top-level entries whose record chains start 8 bytes apart in one
// region of size bytes, every slot live with all its values in the
// region's first 64 KB.
constexpr int kOverlapEntries = 200;
constexpr std::uint8_t kOverlapValues = 127;
constexpr std::uint8_t kOverlapPreAlloc = 64;

FileBytes overlapFile(std::int64_t size) {
  FileBytes file;
  const std::int32_t region =
      file.end() + kOverlapEntries * static_cast<std::int32_t>(kFormats[kFormat].nodeSize);
  std::int32_t previous = 0;
  for (int i = 0; i < kOverlapEntries; ++i) {
    const std::int32_t pos = file.node(0, "n" + std::to_string(i), kOverlapValues,
                                       kOverlapPreAlloc);
    putI32(file.at(pos, kNodeDataOffset), region + 8 * i);
    putI32(file.at(pos, kNodeRecordCountOffset), kOverlapPreAlloc);
    if (previous != 0) putI32(file.at(previous, kNodeNextOffset), pos);
    previous = pos;
  }
  const auto length = static_cast<std::uint16_t>(std::min<std::int64_t>(kMaxValueLength, size - region));
  std::vector<std::uint8_t> slot(kPlainRecordHeader + kValueRefSize * kOverlapValues);
  putI32(slot.data() + kSlotKeyOffset, 1);
  slot[kPlainRecordHeader - 1] = kSlotLive;
  for (std::size_t v = 0; v < kOverlapValues; ++v) {
    putValueRef(slot.data() + kPlainRecordHeader + kValueRefSize * v, {region, length, length});
  }
  std::vector<std::uint8_t> region_bytes;
  while (static_cast<std::int64_t>(region_bytes.size()) < size - region) {
    region_bytes.insert(region_bytes.end(), slot.begin(), slot.end());
  }
  region_bytes.resize(static_cast<std::size_t>(size - region));
  file.append(region_bytes);
  file.header(static_cast<std::int32_t>(kHeadSize + kMaxRestLength),
              kOverlapEntries * kOverlapPreAlloc, kOverlapEntries, kOverlapEntries);
  return file;
}

struct Run {
  bool finished = false;   // ended by itself, with no signal
  int status = 0;          // its exit status
  std::int64_t peakKb = 0;
  double seconds = 0;
  std::int64_t output = 0;  // bytes on standard output
};

// Runs program with the option on the file, output counted through a pipe.
Run runChild(const std::string& program, const std::string& option, const fs::path& file) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(null, 2);
    close(out[0]);
    execl(program.c_str(), program.c_str(), option.c_str(), file.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  Run run;
  std::vector<char> buffer(1 << 16);
  for (ssize_t got; (got = read(out[0], buffer.data(), buffer.size())) > 0;) run.output += got;
  close(out[0]);
  int status = 0;
  rusage usage{};
  (void)wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.finished = WIFEXITED(status);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKb = usage.ru_maxrss;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [LEVELS]\n", argv[0]);
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const int levels = argc > 2 ? std::atoi(argv[2]) : 10000;
  std::string pattern = (fs::temp_directory_path() / "tv-hostile-bench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path dir = pattern;

  struct Case {
    const char* name;
    FileBytes bytes;
    int entries;
  };
  const std::vector<Case> cases = {
      {"deep.zoz", deepFile(levels, false), levels},
      {"deep_fault.zoz", deepFile(levels, true), levels},
      {"overlap.zoz", overlapFile(128 * 1024), kOverlapEntries},
  };
  bool over = false;
  std::printf("%-15s %-8s %10s %9s %12s %10s %6s\n", "file", "option", "peak KB", "seconds",
              "output", "limit KB", "ratio");
  for (const Case& c : cases) {
    c.bytes.write(dir / c.name);
    const std::int64_t limitKb = (kFixedBytes + kBytesPerEntry * c.entries) / 1024;
    for (const char* option : {"--check", "--dump", "--json"}) {
      const Run run = runChild(program, option, dir / c.name);
      const double ratio = static_cast<double>(run.peakKb) / static_cast<double>(limitKb);
      std::printf("%-15s %-8s %10lld %9.3f %12lld %10lld %6.3f%s\n", c.name, option,
                  static_cast<long long>(run.peakKb), run.seconds,
                  static_cast<long long>(run.output), static_cast<long long>(limitKb), ratio,
                  !run.finished ? "  CRASHED" : ratio > 1 ? "  OVER" : "");
      if (!run.finished || ratio > 1) over = true;
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return over ? 1 : 0;
}
