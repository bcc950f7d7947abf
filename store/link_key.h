// The password scheme's arithmetic.  The password itself is never stored:
// the node keeps a hash of it and its last character, and while the entry
// is protected its two links are stored shifted by a key taken from a
// second sum over the text, so that without the password the entry looks
// empty.  Asking for a password is tree/password's.
#pragma once

#include <cstdint>

#include "store/format.h"
#include "tree/node.h"

namespace tv {

// The numbers of the scheme (kPassword...) are the format's, in
// store/format.h.

// What a password prompt gave.
struct PasswordSums {
  std::int32_t hash = 0;    // H
  std::uint32_t accum = 0;  // A
  std::int8_t check = 0;    // Q, the last character (0 for the empty text)
};

// The sums of a password text (bytes taken as signed 8-bit values).
[[nodiscard]] PasswordSums passwordSums(const char* text);

// The key that shifts the links of a protected node, sign-extended.
[[nodiscard]] std::int32_t linkKey(const EntryNode& node);

}  // namespace tv
