#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

namespace till {

// Slip text as the printer's single-byte code page. A character the code page has no byte for
// becomes "?", as the printer's own code pages have no way to show it.
class SlipCodePage {
public:
    explicit SlipCodePage(const QString& name);
    ~SlipCodePage();
    SlipCodePage(const SlipCodePage&) = delete;
    SlipCodePage& operator=(const SlipCodePage&) = delete;

    bool isValid() const;
    QString name() const { return m_name; }
    QByteArray encode(const QString& text);
    // The same bytes added to the end of `out`.
    void appendTo(QByteArray& out, const QString& text);

    struct Table;

private:
    QByteArray convert(const QString& text);
    QString m_name;
    void* m_converter;
    std::shared_ptr<const Table> m_table;
};

} // namespace till
