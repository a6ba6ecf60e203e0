#pragma once
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

namespace till {

class SqlStatement;
class TtData;

// The till's fixed date and time texts. They never follow the machine's regional settings.
inline const QString kTillDateFormat = QStringLiteral("yyyy/MM/dd");
inline const QString kTillTimeFormat = QStringLiteral("HH:mm:ss");

// ---- dates and times (all from till::Clock) ----

// Today plus the given number of days as "yyyy/mm/dd".
QString sfg_DateString(int days = 0);
// Now as "hh:mm:ss".
QString sfg_TimeString();
QString sfg_DateText(const QDate& date);
QString sfg_TimeText(const QTime& time);
// "yyyy/mm/dd" as "yyyymmdd".
QString sfg_DateToDigits(const QString& date);
// Seconds of "h:mm:ss"; 0 for a blank text.
int sfg_TimeToSeconds(const QString& time);
// "Sunday" (1) to "Saturday" (7); empty for any other number.
QString sfg_DayName(int day);
// Year, month, day, hour, minute, second and milliseconds of now: 17 digits.
QString sfg_TimeStamp17();

// Date part of the database server's current time as "yyyy/mm/dd"; empty (after the system
// error dialog) when the read fails.
QString sfg_GetServerDate(TtData& data);
QString sfg_GetServerDate();
// The server's date with the local time of one clock reading, in ISO 8601 with the local
// clock's true UTC offset. Warns when the machine's date differs from the server's.
QString sfg_ServerTimestampIso(TtData& data);
QString sfg_ServerTimestampIso();

// ---- text ----

// Before the first delimiter (the whole text when there is none); flag "N" drops blanks.
QString sfg_TextBefore(const QString& text, const QString& delimiter, const QString& keepBlanks);
// After the first delimiter up to the first "[" or "]"; flag "N" drops blanks.
QString sfg_TextAfter(const QString& text, const QString& delimiter, const QString& keepBlanks);
QString sfg_TextBeforeSpace(const QString& text);
QString sfg_StripSpaces(const QString& text);
// The character at a 1-based position, when the trimmed text reaches that far.
QString sfg_CharAt(const QString& text, int position);
// Centred between equal runs of blanks when shorter than the width; never cut.
QString sfg_CentreText(const QString& text, int width);
QString sfg_PadRight(const QString& text, QChar fill, int width);
QString sfg_PadLeft(const QString& text, QChar fill, int width);

// ---- numbers ----

// The value of a text of digits, "." and "-" only; 0 for anything else.
double sfg_SafeStrToFloat(const QString& text);
// True when every character is 0 to 9 (and for an empty text).
bool sfg_IsDigits(const QString& text);
// Rounds half to even on the decimal the double stands for (its shortest round-trip text),
// so 2.675 at 2 decimals is a tie (2.68) and never a victim of its binary neighbour.
double sfg_RoundValue(int decimals, double value);
// The same through the shortest round-trip text itself, for every value: the slow form the
// quick one falls back to near a tie.
double sfg_RoundValueByText(int decimals, double value);

// The values of an IN list as bound placeholders: `sql` is "?, ?, ?" and `values` goes to
// the statement in the same order. Values are never pasted into SQL text.
struct SqlInList {
    QString sql;
    QVariantList values;
    void bindTo(SqlStatement& statement) const;
};
// Texts from index 0 to the highest index (clamped to the list).
SqlInList sfg_QuotedList(const QStringList& texts, int highestIndex);

// "S" empties the text buffers, "I" zeroes the integers, "D" the doubles, "B" sets the flags
// true ("Y"); an empty kind does all four.
void sfg_ClearDocBuffers(const QString& kind = QString());

// ---- JSON ----

// A flat JSON object from lines "key<keyChar>value" split at the separator. Mode "Y" names
// keyless lines Message1, Message2 ...; mode "N" drops them; other modes start at Message0.
QString sfg_LinesToJson(const QString& text, const QString& mode, const QString& separator, const QString& keyChar);
bool sfg_IsValidJson(const QString& text);
// The parsed text written again compactly with every character outside 32..127 escaped;
// empty when the text does not parse.
QString sfg_NormalizeJson(const QString& text);

// ---- misc ----

// A new GUID without braces, upper case.
QString sfg_NewGuidText();
// ISO 4217 code of the machine's locale ("ZAR" ...).
QString sfg_CurrencySymbol();
// True when the file exists and cannot be opened for exclusive reading: unreadable, or
// another open file holds a lock on it.
bool sfg_IsFileLocked(const QString& fileName);
// Writes "[hh:mm:ss] - text" as one line; mode "N" starts the file afresh, else appends.
// False when the file cannot be written.
bool sfg_WriteLogLine(const QString& fileName, const QString& mode, const QString& text);
// Opens a log file for writing, readable by the owner and the owner's group only (0640 or
// tighter): logs tell what was sold and by whom.
bool sfg_OpenLogFile(QFile& file, QIODevice::OpenMode mode);

// ---- validation ----

bool sfg_IsValidEmail(const QString& text);
// Ten digits starting with 0, optionally with parentheses and "-", "." or "●" separators.
bool sfg_IsValidPhone(const QString& text);

} // namespace till
