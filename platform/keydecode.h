// The terminal key decoder: turns the bytes a terminal sends into PC BIOS key
// codes with the shift flags that went with them.
//
// decodeKey is pure: it keeps no state between calls, reads no clock and does
// no I/O.  The terminal back end buffers the input, waits briefly after an
// Esc and calls again; UTF-8 characters are only delimited here, the back end
// converts them to the program's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/console.h"

namespace tv::platform {

struct DecodedKey {
  enum class Kind {
    key,       // a key was decoded: `key` and `shift` hold it
    needMore,  // the bytes are the start of a sequence: call again with more
               // bytes, or with settled = true
    none,      // `consumed` bytes were swallowed without a key (an unknown or
               // broken sequence, an invalid UTF-8 byte)
    utf8,      // the first `consumed` bytes are one complete UTF-8 character
               // (only when decoding with utf8 = true); the caller converts it
  };
  Kind kind;
  std::size_t consumed;  // bytes used from the front of the input (0 only with needMore)
  KeyCode key;           // with Kind::key, else 0
  std::uint8_t shift;    // with Kind::key: kShiftLeft, kShiftCtrl, kShiftAlt (0 when none)
};

// The longest Esc sequence the decoder waits for; no key sends more than a
// dozen bytes.
inline constexpr std::size_t kMaxSequenceBytes = 32;

// Decodes the first key at the front of input.
// settled: no further byte will arrive for this key (the short wait after an
// Esc has passed, or the input has ended); a partial sequence is then settled
// (a lone Esc is Esc, ESC [ is Alt+[, a cut sequence is swallowed) and the
// result is never needMore.
// utf8: bytes of 0x80 and above are UTF-8; otherwise each is the key 0x00XX.
// A sequence that grows past kMaxSequenceBytes without ending is swallowed as
// broken, so the caller never needs to hold more than that many bytes.
// REQUIRES: input is not empty.
// Result: consumed is never larger than input.size() and is at least 1 unless
// the kind is needMore.
DecodedKey decodeKey(std::span<const std::uint8_t> input, bool settled, bool utf8);

}  // namespace tv::platform
