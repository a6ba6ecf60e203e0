/*
 * Makes and checks day keys that stand for a supervisor. Generating joins user id, year, day and
 * check digits into twelve plain digits and scatters them by kOrder; decoding puts them back by
 * the same table, recomputes the check digits, compares the date with today and only then looks up
 * the user. Both directions share checkDigits, so a change to its message, to the secret or to
 * kOrder makes keys already issued fail.
 */
#include "core/SupervisorKey.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <QMessageAuthenticationCode>

namespace till {

namespace {

const QString kUnit = QStringLiteral("SysTempFiles");

// Key position -> index into the plain digits "UUUU" "YY" "DDD" "CCC".
constexpr int kOrder[12] = {7, 2, 9, 5, 0, 8, 11, 3, 4, 10, 6, 1};

// Reads the first four bytes of the HMAC as one big-endian number and keeps its last three decimal
// digits, padded with zeros: bytes 00 00 13 8F are 5007, which gives "007". The quint8 casts stop
// a signed char from spreading its sign bit over the higher bytes.
QString checkDigits(const QString& secret, const QString& userId, const QString& year, const QString& day)
{
    const QByteArray message =
        QByteArrayLiteral("BRV-SUPERKEY|") + userId.toLatin1() + '|' + year.toLatin1() + '|' + day.toLatin1();
    const QByteArray mac = QMessageAuthenticationCode::hash(message, secret.toUtf8(), QCryptographicHash::Sha256);
    const quint32 head = (quint32(quint8(mac.at(0))) << 24) | (quint32(quint8(mac.at(1))) << 16) |
                         (quint32(quint8(mac.at(2))) << 8) | quint32(quint8(mac.at(3)));
    return QStringLiteral("%1").arg(head % 1000, 3, 10, QLatin1Char('0'));
}

bool isDigits(const QString& text, int length) { return text.size() == length && sfg_IsDigits(text); }

} // namespace

bool st_Decode_SupervisorKey(const QString& key)
{
    SysGlobals& g = Glob();
    // Cleared before any test, so a refused key cannot leave an earlier user in the buffers.
    sfg_ClearDocBuffers();
    g.LastErrorText.clear();
    const QString k = key.trimmed();
    if (k.isEmpty())
        return false;
    if (!isDigits(k, 12)) {
        g.LastErrorText = kKeyInvalid;
        return false;
    }
    if (g.SupervisorKeySecret.isEmpty()) {
        g.LastErrorText = kKeyNoSecret;
        return false;
    }

    // Undoes the scattering: kOrder[0] is 7, so the first key digit goes back to index 7, the
    // middle digit of the day.
    QString plain(12, QLatin1Char('0'));
    for (int pos = 0; pos < 12; ++pos)
        plain[kOrder[pos]] = k.at(pos);
    const QString userId = plain.mid(0, 4);
    const QString year = plain.mid(4, 2);
    const QString day = plain.mid(6, 3);
    // Comes before the date test and the query, so a misread digit is normally reported as an
    // invalid key and costs no database read.
    if (plain.mid(9, 3) != checkDigits(g.SupervisorKeySecret, userId, year, day)) {
        g.LastErrorText = kKeyInvalid;
        return false;
    }

    // Day 001 adds nothing to 1 January. Year 24 with day 060 gives 29 February 2024, while year
    // 25 with day 060 gives 1 March 2025.
    const QDate date = QDate(2000 + year.toInt(), 1, 1).addDays(day.toInt() - 1);
    if (date != Clock::today()) {
        g.LastErrorText = kKeyNotCurrent;
        return false;
    }

    TillQuery q(QStringLiteral("SELECT UserCode FROM SysUser WHERE UserID = ?"), {userId});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("999999"),
                            QStringLiteral("SQL Error reading object \"SysUser\": ") + q.error(), kUnit,
                            QStringLiteral("st_Decode_SupervisorKey"));
        return false;
    }
    if (!q.next()) {
        g.LastErrorText = QStringLiteral("User ID: \"") + userId + QStringLiteral("\" - NOT FOUND on User Profile");
        return false;
    }
    g.DocBufStr[0] = q.str(QStringLiteral("UserCode"));
    g.DocBufStr[1] = userId;
    return true;
}

QString st_Generate_SupervisorKey(const QString& userId, const QDate& date)
{
    SysGlobals& g = Glob();
    g.LastErrorText.clear();
    const QString id = userId.trimmed();
    // A short id is refused, not padded: "42" fails, "0042" passes.
    if (!isDigits(id, 4)) {
        g.LastErrorText =
            QStringLiteral("User ID: \"") + id + QStringLiteral("\" cannot be carried in a supervisor key (4 digits).");
        return {};
    }
    // The key has room for two year digits and decoding adds 2000, so 1999 would come back as
    // 2099.
    if (!date.isValid() || date.year() < 2000 || date.year() > 2099) {
        g.LastErrorText = QStringLiteral("A supervisor key can only be made for a date from 2000 to 2099.");
        return {};
    }
    if (g.SupervisorKeySecret.isEmpty()) {
        g.LastErrorText = kKeyNoSecret;
        return {};
    }
    const QString year = QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
    const QString day = QStringLiteral("%1").arg(date.dayOfYear(), 3, 10, QLatin1Char('0'));
    const QString plain = id + year + day + checkDigits(g.SupervisorKeySecret, id, year, day);
    // Id "0042" on 3 February 2005 gives "004205034"; if the check digits were "295", the key
    // would be "342504520900".
    QString key(12, QLatin1Char('0'));
    for (int pos = 0; pos < 12; ++pos)
        key[pos] = plain.at(kOrder[pos]);
    return key;
}

} // namespace till
