/*
 * Hashes passwords with OpenSSL's PBKDF2 and checks typed ones against a stored value. Hashing and
 * checking share derive, so both always use the same digest and length. parse decides whether a
 * stored value is a hash; what it refuses is compared as text.
 */
#include "core/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace till {

namespace {

constexpr int kSaltBytes = 16;
// parse insists on this length, which is what lets the final comparison read a fixed number of
// bytes.
constexpr int kHashBytes = 32;
// A stored iteration count outside this range is not ours: refuse it rather than spin.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

bool derive(const QString& password, const QByteArray& salt, int iterations, QByteArray& out)
{
    const QByteArray pass = password.toUtf8();
    out.resize(kHashBytes);
    return PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                             EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char*>(out.data())) == 1;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, ParsedHash& p)
{
    // "$" is not in the base64 alphabet, so a well-formed value splits into exactly four fields.
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kPasswordHashTag)
        return false;
    bool ok = false;
    p.iterations = parts.at(1).toInt(&ok);
    if (!ok || p.iterations < kMinIterations || p.iterations > kMaxIterations)
        return false;
    // By default Qt skips invalid characters; aborting keeps a damaged field from decoding to
    // other bytes.
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    p.salt = salt.decoded;
    p.hash = hash.decoded;
    return true;
}

} // namespace

QString sfg_HashPassword(const QString& password, int iterations)
{
    // A fresh salt makes two hashes of one password differ, so stored values cannot be compared
    // with each other.
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        return {};
    QByteArray hash;
    if (!derive(password.trimmed().toUpper(), salt, iterations, hash))
        return {};
    return kPasswordHashTag + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool sfg_IsPasswordHash(const QString& stored)
{
    ParsedHash p;
    return parse(stored, p);
}

bool sfg_PasswordMatches(const QString& typed, const QString& stored, Qt::CaseSensitivity cs)
{
    ParsedHash p;
    if (!parse(stored, p))
        return typed.trimmed().compare(stored.trimmed(), cs) == 0;
    // Hashes made here come from upper-case text: "secret" matches one of them only in a
    // case-blind compare, "SECRET" in both.
    const QString text = cs == Qt::CaseInsensitive ? typed.trimmed().toUpper() : typed.trimmed();
    QByteArray hash;
    if (!derive(text, p.salt, p.iterations, hash))
        return false;
    // Takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(hash.constData(), p.hash.constData(), size_t(kHashBytes)) == 0;
}

} // namespace till
