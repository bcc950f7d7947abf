// What one typed line costs the line editor on the batch screen model: with
// the keys read one by one and none waiting, so that the field is redrawn
// for every key, and with the keys waiting and taken in runs, as the batch
// console hands over the printable bytes it has buffered.
#include <benchmark/benchmark.h>

#include <string>

#include "console/editor.h"
#include "console/keys.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace {

// Types the same line again and again, as fast as the editor takes it; the
// rows it ends are dropped.  With runs every key counts as waiting, without
// them none does.
class LoopConsole final : public tv::platform::Console, private tv::platform::RowListener {
 public:
  LoopConsole(std::string line, bool runs)
      : Console(tv::platform::TextScreen::Mode::endless),
        line_(std::move(line) + "\n"),
        runs_(runs) {
    screen_.setListener(this);
  }
  tv::KeyCode readKey(tv::platform::KeyWait) override {
    auto byte = static_cast<std::uint8_t>(line_[next_]);
    next_ = (next_ + 1) % line_.size();
    return tv::platform::keyForByte(byte);
  }
  bool inputPending() override { return runs_; }
  // The printable bytes up to the line's end, then the Enter after them.
  tv::platform::TypedRun takeTypedRun(char* out, std::size_t limit) override {
    tv::platform::TypedRun run;
    if (!runs_) return run;
    while (run.count < limit && line_[next_] != '\n') out[run.count++] = line_[next_++];
    run.next = readKey(tv::platform::KeyWait::prompt);
    return run;
  }

 private:
  void rowEnded(const tv::platform::Row&) override {}
  std::string line_;
  std::size_t next_ = 0;
  bool runs_;
};

// range(0): characters of the line; range(1): 1 when they wait and come in
// runs, 0 when each is read alone.
void typeLine(benchmark::State& state) {
  auto length = static_cast<std::size_t>(state.range(0));
  LoopConsole console(std::string(length, 'k'), state.range(1) != 0);
  tv::platform::Platform before = tv::platform::install({&console, nullptr, nullptr, nullptr});
  static const tv::KeyCode exitKeys[] = {tv::KEY_ENTER, tv::KEY_ALT_X, tv::KEY_ESC, 0};
  char buffer[396];
  for (auto _ : state) {
    buffer[0] = '\0';
    benchmark::DoNotOptimize(tv::editLine(buffer, sizeof buffer, 79, exitKeys, false));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length + 1));
  tv::platform::install(before);
}
BENCHMARK(typeLine)->ArgsProduct({{8, 60, 200}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
