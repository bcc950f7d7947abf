// What one typed line costs the line editor on the batch screen model: the
// field is redrawn for every key, so a key must cost no more than copying
// the field's cells.
#include <benchmark/benchmark.h>

#include <string>

#include "console/editor.h"
#include "console/keys.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace {

// Types the same line again and again, as fast as the editor takes it; the
// rows it ends are dropped.
class LoopConsole final : public tv::platform::Console, private tv::platform::RowListener {
 public:
  explicit LoopConsole(std::string line)
      : Console(tv::platform::TextScreen::Mode::endless), line_(std::move(line) + "\n") {
    screen_.setListener(this);
  }
  tv::KeyCode readKey(tv::platform::KeyWait) override {
    auto byte = static_cast<std::uint8_t>(line_[next_]);
    next_ = (next_ + 1) % line_.size();
    return tv::platform::keyForByte(byte);
  }

 private:
  void rowEnded(const tv::platform::Row&) override {}
  std::string line_;
  std::size_t next_ = 0;
};

void typeLine(benchmark::State& state) {
  auto length = static_cast<std::size_t>(state.range(0));
  LoopConsole console(std::string(length, 'k'));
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
BENCHMARK(typeLine)->Arg(8)->Arg(60)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
