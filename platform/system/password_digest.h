#pragma once

#include <string>
#include <string_view>

namespace platform {

// A salted one-way digest of a password in a text form of at most 127 characters that is never
// made of digits alone (Argon2id, "$argon2id$v=19$..."), with a fresh random salt each time.
// Fails with 7 when the memory the digest needs cannot be had.
std::string makePasswordDigest(std::string_view password);

// Whether `password` is the one a digest was made from; in constant time. A text that is not a
// digest of this form matches nothing.
bool passwordMatchesDigest(std::string_view digest, std::string_view password);

// Overwrites the bytes of a typed password and empties the text, so that it does not linger in
// memory the program has let go.
void forgetText(std::string& text);

} // namespace platform
