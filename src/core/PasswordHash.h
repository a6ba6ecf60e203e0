#pragma once
#include <QString>

namespace till {

// Passwords the till stores itself are kept as a salted PBKDF2-HMAC-SHA256 hash, tagged
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in base64). The back office
// may still write clear text; both forms are verified here.

inline const QString kPasswordHashTag = QStringLiteral("pbkdf2-sha256");
inline constexpr int kPasswordHashIterations = 100000;

// The stored form of a password. The till's password edits fold to upper case, so the
// trimmed, upper-case text is hashed: that keeps the log-in's case-blind compare possible.
// Empty when the system's random source or the hash failed.
QString sfg_HashPassword(const QString& password, int iterations = kPasswordHashIterations);

// True when the stored value is in the tagged hash form.
bool sfg_IsPasswordHash(const QString& stored);

// Does the typed password match the stored value? Both are trimmed; clear text compares
// with the given case sensitivity. A hash matches the trimmed typed text, upper-cased when
// the compare is case-blind and as typed otherwise.
bool sfg_PasswordMatches(const QString& typed, const QString& stored, Qt::CaseSensitivity cs);

} // namespace till
