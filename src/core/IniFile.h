#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace till {

// A plain INI text file as Windows reads it: sections and keys compare without regard to
// case, values are the raw text after "=" (QSettings would split commas and unescape).
class IniFile {
public:
    // A settings file is a few KiB; anything near these limits is not one.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kMaxLineChars = 4096;

    // Loads the file; false with error() set when it cannot be read or is larger than the
    // limits above.
    bool load(const QString& path);
    bool save(const QString& path) const;

    QString value(const QString& section, const QString& key, bool* found = nullptr) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    const QString& error() const { return m_error; }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QVector<Entry> entries;
    };
    QVector<Section> m_sections;
    QString m_error;
};

} // namespace till
