/*
 * Provides the till's shared helpers for dates, text, rounding, SQL lists, JSON, log files and
 * input checks. Date and time texts come from Clock when it is fixed, else from a per-thread copy
 * of the current second. Rounding is done by arithmetic where that is certain and handed to a
 * decimal-text routine near ties. The server timestamp takes its date from the database and its
 * time from the machine. The document buffers live in Glob(), so clearing them affects every user
 * of the globals.
 */
#include "core/SysFuncGen.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysFuncGlobal");
const QString kEmailPattern = QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$");
// Ten digits: a 0, two digits from 1 to 9, then three and four more. "0215550123" and
// "(021)555-0123" pass; a space between the groups does not.
const QString kPhonePattern =
    QStringLiteral("^\\(?([0]{1})\\)?([1-9]{2})\\)?[-.\u25CF]?([0-9]{3})[-.\u25CF]?([0-9]{4})$");

// The whole text must match: "$" alone would also accept a trailing newline.
bool matchesWhole(const QRegularExpression& re, const QString& text)
{
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == text.size();
}

QString removeBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

// "Z" for UTC, else "+hh:mm" / "-hh:mm".
QString isoOffset(const QDateTime& at)
{
    // The sign is written separately, so the division works on the absolute value: -12600 seconds
    // are 210 minutes, giving "-03:30".
    const int seconds = at.offsetFromUtc();
    if (seconds == 0)
        return QStringLiteral("Z");
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A JSON string literal with the escaping JSON requires, quotes included.
QString jsonString(const QString& text)
{
    // QJsonDocument holds only an array or object at the top, so the text travels in an array of
    // one, and cutting the first and last byte removes the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

// ---- dates and times ----

QString sfg_DateText(const QDate& date) { return date.toString(kTillDateFormat); }
QString sfg_TimeText(const QTime& time) { return time.toString(kTillTimeFormat); }
namespace {
// The system clock's local date and time of the current second, with their texts: the local
// conversion and the formatting cost more than many a statement, and a sale asks for them
// dozens of times within one second. Kept per thread (the log writes from workers too).
struct LocalSecond {
    // Matches no real second, so the first call in each thread fills the record.
    qint64 secs = std::numeric_limits<qint64>::min();
    QDate date;
    QString dateText, timeText;
};
const LocalSecond& localSecond()
{
    thread_local LocalSecond kept;
    const qint64 secs = QDateTime::currentSecsSinceEpoch();
    // Tests for a difference, not for a later time, so a clock that is set back refreshes the
    // texts too. The returned reference shows new values after a later call in the same thread;
    // copy what must stay the same.
    if (secs != kept.secs) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(secs);
        kept.secs = secs;
        kept.date = at.date();
        kept.dateText = sfg_DateText(kept.date);
        kept.timeText = sfg_TimeText(at.time());
    }
    return kept;
}
} // namespace

QString sfg_DateString(int days)
{
    // The kept second comes from the system clock, so a fixed Clock has to go round it.
    if (Clock::isFixed())
        return sfg_DateText(Clock::today().addDays(days));
    const LocalSecond& now = localSecond();
    return days == 0 ? now.dateText : sfg_DateText(now.date.addDays(days));
}

QString sfg_TimeString() { return Clock::isFixed() ? sfg_TimeText(Clock::time()) : localSecond().timeText; }

// Cuts by position and validates nothing, so the text must be laid out as "2024/03/09", which
// gives "20240309".
QString sfg_DateToDigits(const QString& date) { return date.mid(0, 4) + date.mid(5, 2) + date.right(2); }

// The text needs its seconds part, because the last two characters are always read as seconds.
// "08:15:30" gives 8 * 3600 + 15 * 60 + 30 = 29730; a blank text gives 0.
int sfg_TimeToSeconds(const QString& time)
{
    if (time.trimmed().isEmpty())
        return 0;
    const int colon = time.indexOf(QLatin1Char(':'));
    const int hours = time.left(colon < 0 ? 0 : colon).trimmed().toInt();
    const int minutes = colon < 0 ? 0 : time.mid(colon + 1, 2).toInt();
    const int seconds = time.right(2).toInt();
    return hours * 3600 + minutes * 60 + seconds;
}

// Day 1 is Sunday, unlike QDate::dayOfWeek, where 1 is Monday. Numbers outside 1 to 7 give an
// empty text.
QString sfg_DayName(int day)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    if (day < 1 || day > 7)
        return {};
    return QString::fromLatin1(names[day - 1]);
}

QString sfg_TimeStamp17() { return Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz")); }

QString sfg_GetServerDate(TtData& data)
{
    TillQuery q(QStringLiteral("SELECT CURRENT_TIMESTAMP AS SDate"), {}, data);
    QString reason;
    if (q.first()) {
        const QVariant v = q.value(QStringLiteral("SDate"));
        QDateTime at;
        // The value may arrive as a date-time or as text, so both are handled; a text that does
        // not parse leaves "at" invalid and ends in the error dialog.
        if (v.metaType().id() == QMetaType::QDateTime) {
            at = v.toDateTime();
        } else {
            // A text value is SQL's CURRENT_TIMESTAMP text, "yyyy-MM-dd HH:mm:ss" in UTC, read by
            // its parts: a format string's parser costs more than the query.
            const QString text = v.toString();
            const QDate date = QDate::fromString(QStringView(text).left(10), Qt::ISODate);
            const QTime time = text.size() >= 19 && text.at(10) == QLatin1Char(' ')
                                   ? QTime::fromString(QStringView(text).mid(11, 8), Qt::ISODate)
                                   : QTime();
            if (date.isValid() && time.isValid())
                at = QDateTime(date, time, Qt::UTC);
        }
        // The local date can differ from the UTC one: 23:30 UTC on 9 March is already 10 March at
        // +02:00.
        if (at.isValid())
            return sfg_DateText(at.toLocalTime().date());
        reason = QStringLiteral("Unreadable server time: ") + v.toString();
    } else {
        reason = q.error().isEmpty() ? QStringLiteral("No row returned.") : q.error();
    }
    sfg_ShowSystemError(kUnit, QStringLiteral("Error reading Server Date\r") + reason, QStringLiteral("DataUTIL"),
                        QStringLiteral("sfg_GetServerDate"));
    return {};
}

QString sfg_GetServerDate() { return sfg_GetServerDate(tData()); }

QString sfg_ServerTimestampIso(TtData& data)
{
    // One reading, so date and time cannot straddle midnight.
    const QDateTime now = Clock::now();
    const QString serverDate = sfg_GetServerDate(data);
    // sfg_GetServerDate has already shown the error, so nothing more is said here.
    if (serverDate.isEmpty())
        return {};
    // Both texts below share this time part, so comparing them amounts to comparing the two dates.
    const QString timePart = QLatin1Char('T') + now.toString(kTillTimeFormat) + isoOffset(now);
    const QString machine = now.toString(QStringLiteral("yyyy-MM-dd")) + timePart;
    const QString server = QString(serverDate).replace(QLatin1Char('/'), QLatin1Char('-')) + timePart;
    if (server != machine)
        sfg_ShowWarning(QStringLiteral("Machine DateTime Differs from Database DateTime\r\nMachine DateTime  : ") +
                        machine + QStringLiteral("\r\n") + QStringLiteral("Database DateTime : ") + server);
    return server;
}

QString sfg_ServerTimestampIso() { return sfg_ServerTimestampIso(tData()); }

// ---- text ----

QString sfg_TextBefore(const QString& text, const QString& delimiter, const QString& keepBlanks)
{
    // With an empty or absent delimiter the whole text counts as the part before it. "12 A|x" cut
    // at "|" gives "12 A", or "12A" when keepBlanks is "N".
    const int at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
    QString part = at < 0 ? text : text.left(at);
    if (keepBlanks == QLatin1String("N"))
        part = removeBlanks(part);
    return part.trimmed();
}

// Unlike sfg_TextBefore, gives an empty text when the delimiter is absent. Square brackets fence
// the search: one met before the delimiter ends it with nothing, one after it closes the part.
// With "=", "Code=12 [box]" gives "12" and "[a]=12" gives nothing.
QString sfg_TextAfter(const QString& text, const QString& delimiter, const QString& keepBlanks)
{
    if (delimiter.isEmpty())
        return {};
    int start = -1;
    for (int i = 0; i < text.size(); ++i) {
        // Tested before the delimiter at each position, so a delimiter that begins with a bracket
        // is never found.
        if (text.at(i) == QLatin1Char('[') || text.at(i) == QLatin1Char(']'))
            return {};
        if (QStringView(text).mid(i).startsWith(delimiter)) {
            start = i + int(delimiter.size());
            break;
        }
    }
    if (start < 0)
        return {};
    int end = start;
    while (end < text.size() && text.at(end) != QLatin1Char('[') && text.at(end) != QLatin1Char(']'))
        ++end;
    QString part = text.mid(start, end - start);
    if (keepBlanks == QLatin1String("N"))
        part = removeBlanks(part);
    return part.trimmed();
}

QString sfg_TextBeforeSpace(const QString& text)
{
    const int at = text.indexOf(QLatin1Char(' '));
    return (at < 0 ? text : text.left(at)).trimmed();
}

QString sfg_StripSpaces(const QString& text) { return removeBlanks(text).trimmed(); }

QString sfg_CharAt(const QString& text, int position)
{
    // Positions start at 1. The trimmed text is never longer than the text itself, so this test
    // also keeps the index in range.
    if (position < 1 || text.trimmed().size() < position)
        return {};
    return QString(text.at(position - 1));
}

QString sfg_CentreText(const QString& text, int width)
{
    if (text.size() >= width)
        return text;
    // Whole-number division drops an odd blank: "ABC" in a width of 8 gets two on each side, 7
    // characters in all.
    const QString blanks((width - int(text.size())) / 2, QLatin1Char(' '));
    return blanks + text.trimmed() + blanks;
}

QString sfg_PadRight(const QString& text, QChar fill, int width)
{
    // A text longer than the width is returned whole, not cut; sfg_PadLeft does the same.
    return text.size() >= width ? text : text + QString(width - text.size(), fill);
}

QString sfg_PadLeft(const QString& text, QChar fill, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), fill) + text;
}

// ---- numbers ----

double sfg_SafeStrToFloat(const QString& text)
{
    // Zero stands for blank, unreadable and a real zero alike, so a caller that must tell them
    // apart has to test the text itself.
    if (text.trimmed().isEmpty())
        return 0;
    for (QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return 0;
    }
    bool ok = false;
    const double v = text.toDouble(&ok); // QString::toDouble reads "." whatever the locale
    return ok ? v : 0;
}

// An empty text passes, so callers that need at least one digit must test for that separately.
bool sfg_IsDigits(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

double sfg_RoundValue(int decimals, double value)
{
    // The sign of decimals is ignored: -2 rounds to two places just as 2 does.
    decimals = std::abs(decimals);
    if (!std::isfinite(value) || value == 0)
        return value;
    // Away from a tie the double's own scaled value rounds to the same whole number as the
    // decimal it stands for (below 1e9 the scaling's error is far below the margin): no text is needed.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals < int(std::size(kPowers))) {
        // For 12.346 at two decimals the scaled value is 1234.6; its fraction is clear of a half,
        // so it becomes 1235 and then 12.35. For 0.125 it is 12.5, a tie, which is left to
        // sfg_RoundValueByText.
        const double power = kPowers[decimals];
        const double scaled = value * power;
        const double magnitude = std::fabs(scaled);
        if (magnitude < 1e9) {
            const double whole = std::floor(magnitude);
            const double fraction = magnitude - whole;
            if (std::fabs(fraction - 0.5) > 1e-6) {
                const double kept = fraction > 0.5 ? whole + 1 : whole;
                // Returns a plain zero; otherwise -0.001 at two decimals would come out as
                // negative zero.
                if (kept == 0)
                    return 0.0;
                return (value < 0 ? -kept : kept) / power;
            }
        }
    }
    return sfg_RoundValueByText(decimals, value);
}

// Rounds the decimal digits, not the binary value, and sends an exact half to the even neighbour.
// At two decimals 1.005 keeps "100" with a rest of "5" and stays 1.00, while 1.015 keeps "101",
// which is odd, and becomes 1.02.
double sfg_RoundValueByText(int decimals, double value)
{
    decimals = std::abs(decimals);
    if (!std::isfinite(value) || value == 0)
        return value;

    // The shortest text that reads back as this double is the decimal the amount stands for.
    char buf[64];
    // to_chars ignores the locale and may choose exponent form, which is why an "e" is looked for
    // below. The buffer is ample, as the shortest form of a double takes at most 24 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, res.ptr);

    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.erase(0, 1);
    }
    int exponent = 0;
    if (const auto e = text.find_first_of("eE"); e != std::string::npos) {
        exponent = std::atoi(text.c_str() + e + 1);
        text.resize(e);
    }
    // value = 0.digits x 10^point
    std::string digits;
    int point = 0;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        digits = text.substr(0, dot) + text.substr(dot + 1);
        point = int(dot);
    } else {
        digits = text;
        point = int(text.size());
    }
    point += exponent;
    // Each leading zero removed moves the point by one: 0.05 starts as "005" with point 1 and ends
    // as "5" with point -1, that is 0.5 x 10^-1.
    while (!digits.empty() && digits.front() == '0') {
        digits.erase(0, 1);
        --point;
    }
    // Without trailing zeros, a rest of exactly "5" is a true half and a longer one is above it.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();

    // The number of leading digits that survive. 0.004 at one decimal has the digit "4" and point
    // -2, so keep is -1 and the result is zero.
    const int keep = point + decimals;
    if (keep >= int(digits.size()))
        return value; // already within the decimals
    if (keep < 0)
        return 0.0; // below a tenth of the last place

    std::string kept = digits.substr(0, keep);
    const std::string rest = digits.substr(keep);
    // When no digit is kept, the neighbour below is zero and counts as even, so 0.5 at no decimals
    // gives 0.
    bool up = false;
    if (rest[0] > '5')
        up = true;
    else if (rest[0] == '5')
        up = rest.size() > 1 || (!kept.empty() && ((kept.back() - '0') % 2 == 1));
    if (up) {
        // Carries through nines: 9.996 at two decimals keeps "999", which turns to "000" and gains
        // a leading 1, giving 10.00. When nothing was kept, the inserted 1 is the whole number:
        // 0.06 at one decimal gives 0.1.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i >= 0)
            ++kept[i];
        else
            kept.insert(kept.begin(), '1');
    }
    if (kept.empty() || kept.find_first_not_of('0') == std::string::npos)
        return 0.0;
    // kept x 10^-decimals
    const std::string out = (negative ? "-" : "") + kept + "e" + std::to_string(-decimals);
    // Reading the decimal text back gives the nearest double in one step, with no error from a
    // separate division.
    double result = 0;
    std::from_chars(out.data(), out.data() + out.size(), result);
    return result;
}

// The marks are matched by position, so call this at the point in the binding order where the list
// stands in the statement.
void SqlInList::bindTo(SqlStatement& statement) const
{
    for (const QVariant& v : values)
        statement.bind(v);
}

// Builds marks and values, with no quoting. highestIndex is inclusive: for A, B and C an index of
// 1 gives "?, ?" with A and B, and one past the end takes them all. An empty list or a negative
// index gives empty SQL, which the caller must handle.
SqlInList sfg_QuotedList(const QStringList& texts, int highestIndex)
{
    SqlInList list;
    const int last = std::min(highestIndex, int(texts.size()) - 1);
    QStringList marks;
    for (int i = 0; i <= last; ++i) {
        marks << QStringLiteral("?");
        list.values << texts.at(i);
    }
    list.sql = marks.join(QStringLiteral(", "));
    return list;
}

void sfg_ClearDocBuffers(const QString& kind)
{
    // An empty kind resets all four buffers and an unknown letter none. The flags go back to "Y",
    // not to blank.
    SysGlobals& g = Glob();
    const bool all = kind.isEmpty();
    if (all || kind == QLatin1String("S"))
        g.DocBufStr.fill(QString());
    if (all || kind == QLatin1String("I"))
        g.DocBufInt.fill(0);
    if (all || kind == QLatin1String("D"))
        g.DocBufDbl.fill(0.0);
    if (all || kind == QLatin1String("B"))
        g.DocBufFlag.fill(QStringLiteral("Y"));
}

// ---- JSON ----

QString sfg_LinesToJson(const QString& text, const QString& mode, const QString& separator, const QString& keyChar)
{
    const QStringList lines = separator.isEmpty() ? QStringList{text} : text.split(separator);
    // Numbers the lines that have no key, from 1 in mode "Y" and from 0 otherwise; mode "N" leaves
    // such lines out. In mode "Y", "A=1" and "hello" split at "=" give {"A": "1","Message1":
    // "hello"}.
    int counter = mode == QLatin1String("Y") ? 1 : 0;
    QStringList entries;
    for (const QString& line : lines) {
        const int at = keyChar.isEmpty() ? -1 : line.indexOf(keyChar);
        // The key character must not come first: "=5" has no key and is treated as a message line.
        if (at > 0) {
            const QString key = line.left(at).trimmed();
            const QString value = line.mid(at + keyChar.size()).trimmed();
            entries << jsonString(key) + QStringLiteral(": ") + jsonString(value);
        } else if (mode != QLatin1String("N") && !line.trimmed().isEmpty()) {
            entries << QStringLiteral("\"Message%1\": ").arg(counter) + jsonString(line);
            ++counter;
        }
    }
    return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool sfg_IsValidJson(const QString& text)
{
    // Wrapped in an array so that a lone value ("12", "\"x\"", "null") counts as JSON too.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8(), &error);
    // The size test turns away an empty text, which makes an array of none, and "1,2", which makes
    // an array of two.
    return error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1;
}

// Returns compact ASCII JSON, or an empty text when the input is not exactly one JSON value. Qt
// keeps object members sorted by key, so the order of the input is not preserved.
QString sfg_NormalizeJson(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return {};
    const QJsonValue value = doc.array().at(0);
    QByteArray compact;
    if (value.isObject())
        compact = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        compact = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        compact = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Takes off the brackets that were needed to write a lone value.
        compact = compact.mid(1, compact.size() - 2);
    }
    // Control characters are escaped by the writer already; escape everything above 127.
    const QString written = QString::fromUtf8(compact);
    QString out;
    out.reserve(written.size());
    for (QChar c : written) {
        if (c.unicode() > 127)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// ---- misc ----

QString sfg_NewGuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Gives the ISO code, such as "EUR", not the currency sign.
QString sfg_CurrencySymbol() { return QLocale::system().currencySymbol(QLocale::CurrencyIsoCode); }

// Asks about flock locks and POSIX record locks separately, because Linux keeps the two apart. A
// missing file counts as unlocked, one that cannot be opened as locked. The answer holds only for
// the moment of the call.
bool sfg_IsFileLocked(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB makes the call return at once instead of waiting; a lock obtained here ends with the
    // close below.
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!locked) {
        // F_GETLK only asks and takes nothing. A write lock is asked about because it conflicts
        // with readers and writers alike, and the zero length covers the whole file. Record locks
        // held by this process itself are not reported.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }
    ::close(fd);
    return locked;
}

bool sfg_OpenLogFile(QFile& file, QIODevice::OpenMode mode)
{
    const QFileDevice::Permissions logMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    // A new file is made with the mode; one already there is narrowed to it.
    if (!file.open(mode, logMode))
        return false;
    // Bits are only taken away, never added: 0644 becomes 0640 and 0600 stays. Qt also reports the
    // current user's own rights as the User bits, so they are let through here.
    if ((file.permissions() & ~(logMode | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(file.permissions() & (logMode | QFileDevice::ReadUser | QFileDevice::WriteUser));
    return true;
}

bool sfg_WriteLogLine(const QString& fileName, const QString& mode, const QString& text)
{
    QFile file(fileName);
    QIODevice::OpenMode how = QIODevice::WriteOnly | QIODevice::Text;
    // Mode "N" starts the file afresh; any other mode appends.
    how |= mode == QLatin1String("N") ? QIODevice::Truncate : QIODevice::Append;
    if (!sfg_OpenLogFile(file, how))
        return false;
    // The line is put together first so that it goes out in a single write; success needs all its
    // bytes written and flushed.
    const QByteArray line =
        (QLatin1Char('[') + sfg_TimeString() + QStringLiteral("] - ") + text + QLatin1Char('\n')).toUtf8();
    return file.write(line) == line.size() && file.flush();
}

// ---- validation ----

bool sfg_IsValidEmail(const QString& text)
{
    // Static, so the pattern is set up once and not at each check.
    static const QRegularExpression re(kEmailPattern);
    return matchesWhole(re, text);
}

bool sfg_IsValidPhone(const QString& text)
{
    static const QRegularExpression re(kPhonePattern);
    return matchesWhole(re, text);
}

} // namespace till
