/*
 * Holds an INI text in memory as a list of sections in file order, each with its entries in order.
 * load fills the list, value and setValue search it from the top so that the first match wins, and
 * save writes it out again. Comments and lines without a use are dropped on loading, so a later
 * save does not write them back.
 */
#include "core/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace till {

// The old content goes first, and a failure at a later line leaves the sections read so far, so
// the content counts only after true.
bool IniFile::load(const QString& path)
{
    m_sections.clear();
    m_error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = file.errorString();
        return false;
    }
    // Never more than the limit is read, whatever the file claims to be (a pipe, a device).
    const QByteArray data = file.read(kMaxFileBytes + 1);
    // The one extra byte requested tells a file of exactly 1048576 bytes, which passes, from a
    // longer one.
    if (data.size() > kMaxFileBytes) {
        m_error = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileBytes);
        return false;
    }
    QTextStream in(data);
    // Points into m_sections, whose elements may move when it grows, so it is set anew after each
    // section is added.
    Section* current = nullptr;
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString raw = in.readLine();
        ++lineNo;
        if (raw.size() > kMaxLineChars) {
            m_error = QStringLiteral("line %1 is longer than %2 characters").arg(lineNo).arg(kMaxLineChars);
            return false;
        }
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            if (close < 0) {
                m_error = QStringLiteral("malformed section line: ") + line;
                return false;
            }
            // "[ Main ] x" has its bracket at 7, so six characters are taken and trimmed to
            // "Main"; the rest of the line is ignored. A repeated name gets a section of its own.
            m_sections.push_back({line.mid(1, close - 1).trimmed(), {}});
            current = &m_sections.back();
            continue;
        }
        // Splits the untrimmed line at its first "=", so "A=b=c" gives key "A" and value "b=c",
        // and trailing blanks survive.
        const int eq = raw.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue; // Windows ignores such lines too
        // The value stays as written, blanks included, but without the line break.
        QString value = raw.mid(eq + 1);
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        current->entries.push_back({raw.left(eq).trimmed(), value});
    }
    return true;
}

// If a section lacks the key, later sections of the same name are searched too. `found` tells an
// empty value from a missing one.
QString IniFile::value(const QString& section, const QString& key, bool* found) const
{
    for (const Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const Entry& e : s.entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return e.value;
            }
    }
    if (found)
        *found = false;
    return {};
}

// A new key goes into the first section of that name, where value finds it first. The file changes
// only on save.
void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    for (Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (Entry& e : s.entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                return;
            }
        s.entries.push_back({key, value});
        return;
    }
    m_sections.push_back({section, {{key, value}}});
}

// QSaveFile replaces the old file only on commit, so a failed save leaves it whole.
bool IniFile::save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    for (const Section& s : m_sections) {
        out << '[' << s.name << "]\n";
        for (const Entry& e : s.entries)
            out << e.key << '=' << e.value << '\n';
        out << '\n';
    }
    // Text still buffered in the stream must reach the file before the commit, or its end would be
    // lost.
    out.flush();
    return file.commit();
}

} // namespace till
