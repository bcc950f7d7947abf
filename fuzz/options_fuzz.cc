// Fuzz target: the input is a command line, its words parted by NUL bytes,
// read as the program reads its options.  Whatever the words, this must
// end without a crash or a sanitizer report; a refusal is one line that
// says what is wrong; the words left for the shell are words of the
// command line, in order; and reading the same words again gives the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/target.h"
#include "shell/shell.h"

namespace {

bool sameArguments(const tv::Arguments& a, const tv::Arguments& b) {
  return a.action == b.action && a.refusal == b.refusal && a.checkName == b.checkName &&
         a.dumpName == b.dumpName && a.chinese == b.chinese && a.rest == b.rest &&
         a.json.container == b.json.container && a.json.path == b.json.path &&
         a.options.lines == b.options.lines && a.options.quiet == b.options.quiet &&
         a.options.stopAtFailure == b.options.stopAtFailure;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) words.clear();
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  const tv::Arguments arguments = tv::readOptions(argc, argv.data());
  TV_FUZZ_REQUIRE(sameArguments(arguments, tv::readOptions(argc, argv.data())));
  if (arguments.action == tv::Arguments::Action::refuse) {
    TV_FUZZ_REQUIRE(!arguments.refusal.empty());
    // A line break comes only from a word that holds one.
    bool wordBreaks = false;
    for (const std::string& word : words) wordBreaks = wordBreaks || word.find('\n') != std::string::npos;
    TV_FUZZ_REQUIRE(wordBreaks || arguments.refusal.find('\n') == std::string::npos);
  }
  // The words left are the command line's own, in the order they came.
  std::size_t next = 0;
  for (const char* word : arguments.rest) {
    while (next < words.size() && argv[next] != word) ++next;
    TV_FUZZ_REQUIRE(next < words.size());
    ++next;
  }
  return 0;
}
