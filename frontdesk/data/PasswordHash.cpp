/*
 * Turns a typed password into libsodium's self-describing hash string, and checks typed text
 * against such a string. Each call first makes sure the library is set up.
 */
#include "PasswordHash.h"

#include "AppError.h"

#include <sodium.h>

namespace PasswordHash {

namespace {

void initialise() {
    // The static is set on the first call only, so sodium_init runs once per process. If it fails,
    // every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw AppError(QStringLiteral("The password library cannot be initialised."));
    }
}

} // namespace

QString Hash(const QString& password) {
    initialise();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw AppError(QStringLiteral("The password cannot be stored: out of memory."));
    }
    return QString::fromLatin1(out);
}

bool Verify(const QString& storedHash, const QString& password) {
    initialise();
    const QByteArray hash = storedHash.toLatin1();
    // A stored value must fit crypto_pwhash_STRBYTES together with its terminating zero, and it
    // must survive a Latin-1 round trip unchanged, before libsodium is asked.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES ||
        QString::fromLatin1(hash) != storedHash) {
        return false;
    }
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

} // namespace PasswordHash
