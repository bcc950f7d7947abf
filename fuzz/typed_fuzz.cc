// libFuzzer target for typed records: words of text turned into the
// values of one record by type letters.  The input is
//
//   input := control letters? ("\n" text)?
//
// where control is one byte (bits 0-2: values per record minus 1; bit 3:
// every word names a file, as the load command takes them; bit 4: a
// stamped entry), letters the type letters written after the command word
// (at most 32), and text the rest of the command line.  The text is read
// as a number list of every type, cleared of comments, stored as record 1
// of a new entry and read back, shown and exported by the same letters,
// and given to the record-line hook as an assignment.  Checks what the
// record layer relies on: number lists of the documented shape, no "//"
// left after the comments went, number values of whole elements, and a
// number value that reads back from its own shown text as the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_list.h"

#include "fuzz/fake_program.h"
#include "fuzz/target.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/container.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/create.h"
#include "tree/display.h"
#include "tree/node.h"
#include "tree/typed.h"

namespace {

constexpr std::int32_t kRecordKey = 1;
constexpr std::int16_t kStoreTyped = 40;
constexpr std::int16_t kStoreFromFiles = 41;

void checkNumberList(const char* text, int type) {
  const tv::NumberList list = tv::parseNumberList(text, type);
  const std::size_t size = tv::numberElementSize(type);
  if (size == 0) {
    TV_FUZZ_REQUIRE(list.count == 0);
    return;
  }
  TV_FUZZ_REQUIRE(list.elementSize == size);
  TV_FUZZ_REQUIRE(list.count >= 1 && list.count <= 32766);
  TV_FUZZ_REQUIRE(list.bytes.size() == (list.count + 1) * size);
  for (std::size_t b = 0; b < size; ++b) TV_FUZZ_REQUIRE(list.bytes[list.count * size + b] == 0);
}

void checkComments(const std::string& text) {
  std::string copy = text;
  const std::size_t length = tv::removeComments(copy.data());
  TV_FUZZ_REQUIRE(length == std::strlen(copy.c_str()));
  TV_FUZZ_REQUIRE(length <= std::strlen(text.c_str()));
  TV_FUZZ_REQUIRE(std::string_view(copy.c_str()).find("//") == std::string_view::npos);
}

// The shown text of a number value, as a file holds it (without its line
// end), read back as a list of the same type.
void checkShownNumbers(tv::testing::MemFileSystem& files, const tv::Value& value, int type) {
  const std::size_t size = tv::numberElementSize(type);
  TV_FUZZ_REQUIRE(value.length % size == 0);
  const std::string bytes(value.data, value.length);
  {
    auto file = files.open("shown.txt", tv::platform::OpenMode::create);
    TV_FUZZ_REQUIRE(file != nullptr);
    tv::ValueOutput output(file.get());
    tv::Value copy;
    copy.data = bytes.data();
    copy.length = value.length;
    tv::writeValue(copy, type, output);
    TV_FUZZ_REQUIRE(output.ok());
    TV_FUZZ_REQUIRE(file->close());
  }
  std::string shown = files.contents("shown.txt");
  TV_FUZZ_REQUIRE(shown.size() >= 2 && shown.ends_with("\r\n"));
  shown.resize(shown.size() - 2);
  const tv::NumberList again = tv::parseNumberList(shown.c_str(), type);
  TV_FUZZ_REQUIRE(again.count * size == bytes.size());
  TV_FUZZ_REQUIRE(std::memcmp(bytes.data(), again.bytes.data(), bytes.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = std::min(rest.find('\n'), rest.size());
  const std::string letters(rest.substr(0, std::min<std::size_t>(cut, 32)));
  const std::string text(cut < rest.size() ? rest.substr(cut + 1) : std::string_view());
  const auto dau = static_cast<std::uint8_t>((control & 7) + 1);
  const std::int16_t code = (control & 8) != 0 ? kStoreFromFiles : kStoreTyped;
  const auto stamped = static_cast<std::uint16_t>((control >> 4) & 1);

  for (int type = -1; type <= 12; ++type) checkNumberList(text.c_str(), type);
  checkComments(text);

  tv::testing::MemFileSystem files;
  const tv::fuzz::FakeProgram program(files);
  // Files for the words that name one.
  files.put("v.bin", std::string("PK\x03\x04value\0bytes", 15));
  files.put("n.txt", "1,2,3 0x10 -7 // a comment\r\nrem more\r\n9");
  files.put("e.txt", "");

  std::unique_ptr<tv::StoreHandle> store = tv::createContainer("t.zoz", 3);
  TV_FUZZ_REQUIRE(store != nullptr);
  tv::EntryNode* node = tv::createEntry(*store, "a", dau, 8, stamped);
  TV_FUZZ_REQUIRE(node != nullptr);
  tv::unpackNode(*store, *node);
  store->currentEntry = node;

  std::strncpy(tv::commandState.typeString, letters.c_str(),
               sizeof tv::commandState.typeString - 1);
  (void)tv::storeRecordCommand(*store, "1", text.c_str(), code);

  std::vector<tv::Value> values(dau);
  if (tv::getRecord(*store, *node, kRecordKey, values, false)) {
    // One letter per value, and the separator after a list letter.
    std::size_t t = 0;
    for (std::size_t j = 0; j < values.size(); ++j, ++t) {
      const int type = tv::typeNumber(tv::typeLetterAt(t));
      if (type == tv::kListType || type == tv::kOtherListType) ++t;
      const tv::Value& value = values[j];
      if (value.data == nullptr || type < 0 || type > tv::kLastNumberType) continue;
      checkShownNumbers(files, value, type);
    }
    tv::freeValues(values);
  }
  tv::showRecord(*store, "1", nullptr, 30);
  tv::showRecord(*store, "1", "out.txt", 31);
  tv::showRecord(*store, "1", nullptr, 32);
  (void)tv::storeRecordCommand(*store, "2", "out.txt Display.txt #include:t.zoz", kStoreFromFiles);

  std::string line = "3=" + text;
  (void)tv::assignmentLine(*store, line.data());

  (void)tv::closeContainer(std::move(store), nullptr);
  return 0;
}
