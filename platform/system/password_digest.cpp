/*
 * Makes and checks password digests with libsodium, and wipes typed text.
 */
#include "platform/system/password_digest.h"

#include "platform/system/failure.h"

#include <sodium.h>

namespace platform {

namespace {

void ensureSodium() {
    // A repeated call returns 1 and does no work, so only a negative result is a failure.
    if (sodium_init() < 0) {
        throw Failure(code::OutOfMemory);
    }
}

} // namespace

std::string makePasswordDigest(std::string_view password) {
    ensureSodium();
    char digest[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(digest, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw Failure(code::OutOfMemory);
    }
    return std::string(digest);
}

bool passwordMatchesDigest(std::string_view digest, std::string_view password) {
    ensureSodium();
    if (digest.empty() || digest.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    // The zero fill ends the copied text, which a string_view need not do; the size test above
    // leaves room for that zero.
    char stored[crypto_pwhash_STRBYTES] = {};
    digest.copy(stored, digest.size());
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

void forgetText(std::string& text) {
    if (!text.empty()) {
        // Must come before clear, which sets the size to 0. Unlike a plain fill, this one is not
        // optimised away.
        sodium_memzero(text.data(), text.size());
    }
    text.clear();
}

} // namespace platform
