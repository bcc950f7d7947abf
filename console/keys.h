// The key codes the program acts on, as the PC keyboard BIOS reports them:
// scan code in the high byte, character code in the low byte (0 for keys
// that type no character).  Back ends deliver these codes; nothing here
// decodes terminal bytes.  KeyCode itself belongs to the platform seam.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace tv {

// Keys that end or steer input at the prompts.
inline constexpr KeyCode KEY_ENTER = 0x1C0D;
inline constexpr KeyCode KEY_ESC = 0x011B;
inline constexpr KeyCode KEY_ALT_X = 0x2D00;
inline constexpr KeyCode KEY_F1 = 0x3B00;
inline constexpr KeyCode KEY_F3 = 0x3D00;
inline constexpr KeyCode KEY_F8 = 0x4200;
inline constexpr KeyCode KEY_F9 = 0x4300;
inline constexpr KeyCode KEY_F10 = 0x4400;

// Editing keys of the line editor.
inline constexpr KeyCode KEY_BACKSPACE = 0x0E08;
inline constexpr KeyCode KEY_TAB = 0x0F09;
inline constexpr KeyCode KEY_CTRL_C = 0x2E03;
inline constexpr KeyCode KEY_CTRL_V = 0x2F16;
inline constexpr KeyCode KEY_CTRL_X = 0x2D18;
inline constexpr KeyCode KEY_HOME = 0x4700;
inline constexpr KeyCode KEY_UP = 0x4800;
inline constexpr KeyCode KEY_PAGE_UP = 0x4900;
inline constexpr KeyCode KEY_LEFT = 0x4B00;
inline constexpr KeyCode KEY_RIGHT = 0x4D00;
inline constexpr KeyCode KEY_END = 0x4F00;
inline constexpr KeyCode KEY_DOWN = 0x5000;
inline constexpr KeyCode KEY_PAGE_DOWN = 0x5100;
inline constexpr KeyCode KEY_INSERT = 0x5200;
inline constexpr KeyCode KEY_DELETE = 0x5300;

// The line keys of the prompts at a terminal (PromptKeys in console/editor.h).
inline constexpr KeyCode KEY_CTRL_A = 0x1E01;
inline constexpr KeyCode KEY_CTRL_D = 0x2004;
inline constexpr KeyCode KEY_CTRL_E = 0x1205;
inline constexpr KeyCode KEY_CTRL_K = 0x250B;
inline constexpr KeyCode KEY_CTRL_L = 0x260C;
inline constexpr KeyCode KEY_CTRL_U = 0x1615;
inline constexpr KeyCode KEY_CTRL_W = 0x1117;

// Answers to the y/n/Esc questions ('a' answers "all").
inline constexpr KeyCode KEY_ANSWER_YES = 0x1579;  // 'y'
inline constexpr KeyCode KEY_ANSWER_NO = 0x316E;   // 'n'
inline constexpr KeyCode KEY_ANSWER_ALL = 0x1E61;  // 'a'

// The character byte of a key, 0 for keys that type none.
constexpr std::uint8_t keyChar(KeyCode key) { return static_cast<std::uint8_t>(key & 0xFF); }

}  // namespace tv
