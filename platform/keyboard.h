// The PC keyboard's codes for single input bytes.
//
// keyForByte gives the BIOS KeyCode of the key that types one byte on a US
// keyboard: printable characters with their scan codes ('y' 0x1579,
// 'Y' 0x1559), control bytes as their Ctrl keys, Enter, Tab, Backspace and
// Esc.  Bytes of 0x80 and above are characters without a scan code.
// altKeyForByte gives the code of Alt held with that key.  Both the batch
// back end and the terminal key decoder build on these tables.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace tv::platform {

KeyCode keyForByte(std::uint8_t byte);
// The Alt column: Alt+x and Alt+X are both 0x2D00.  0 for a byte that has
// no Alt code (bytes of 0x80 and above).
KeyCode altKeyForByte(std::uint8_t byte);
// The scan code of the US key that types a printable byte (0x20..0x7E),
// or 0 for any other byte.
std::uint8_t scanCodeOf(std::uint8_t byte);

}  // namespace tv::platform
