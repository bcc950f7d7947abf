// libFuzzer target for the terminal key decoder.  The first byte chooses
// UTF-8 on or off, the rest is terminal input.  Checks what the terminal back
// end relies on: no crash, progress on every key, never more bytes than given,
// never needMore once settled, and no result that a later byte could change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/target.h"
#include "platform/keydecode.h"

namespace {

using tv::platform::DecodedKey;
using tv::platform::decodeKey;
using Kind = DecodedKey::Kind;

void require(bool ok) {
  if (!ok) std::abort();
}

bool same(const DecodedKey& a, const DecodedKey& b) {
  return a.kind == b.kind && a.consumed == b.consumed && a.key == b.key && a.shift == b.shift;
}

void checkOne(std::span<const std::uint8_t> input, bool settled, bool utf8, const DecodedKey& got) {
  require(got.consumed <= input.size());
  if (got.kind == Kind::needMore) {
    require(!settled);
    require(got.consumed == 0);
  } else {
    require(got.consumed >= 1);
  }
  if (got.kind == Kind::utf8) require(utf8);
  if (got.kind == Kind::key) {
    require(got.key != 0);
    require((got.shift & ~0x0E) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  bool utf8 = (data[0] & 1) != 0;
  std::span<const std::uint8_t> all(data + 1, size - 1);

  // Decode the whole buffer as the back end does: on needMore, settle.
  std::span<const std::uint8_t> rest = all;
  while (!rest.empty()) {
    DecodedKey got = decodeKey(rest, false, utf8);
    checkOne(rest, false, utf8, got);
    DecodedKey settled = decodeKey(rest, true, utf8);
    checkOne(rest, true, utf8, settled);
    if (got.kind != Kind::needMore) {
      // A complete answer does not depend on settling or on what follows.
      require(same(got, settled));
      std::vector<std::uint8_t> longer(rest.begin(), rest.end());
      longer.push_back(0x1B);
      longer.push_back('[');
      require(same(got, decodeKey(longer, false, utf8)));
    }
    rest = rest.subspan(settled.consumed);
  }
  return 0;
}
