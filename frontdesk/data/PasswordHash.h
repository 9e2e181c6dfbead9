#pragma once

#include <QString>

// One-way storage of operator and member passwords (libsodium's crypto_pwhash_str, Argon2id with
// its own salt). Nothing deciphers or shows a stored password: sign-in and every other check
// verifies the typed text against the stored hash. The text is compared exactly as typed (case and
// blanks count), as its UTF-8 bytes.
namespace PasswordHash {

// The stored form of a password (at most 128 characters, the width of the password columns).
// Throws AppError when the hash cannot be made (out of memory).
QString Hash(const QString& password);

// True when the typed password is the one whose hash is stored. A stored value that is not a
// hash (empty, or anything else) never matches.
bool Verify(const QString& storedHash, const QString& password);

} // namespace PasswordHash
