#include "print/SlipCodePage.h"

#include <QtEndian>

#include <QHash>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace till {

// The byte of each character that the code page writes the same on its own as amid any text,
// found once per code page; -1 for the rest, which go through the converter.
struct SlipCodePage::Table {
    std::array<qint16, 0x10000> bytes;
};

namespace {
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Every byte read back from the code page, kept where writing its character gives that byte
// again, alone and with all the others in one text: a one-way or shifting mapping stays out.
std::shared_ptr<const SlipCodePage::Table> buildTable(const QString& name, iconv_t toPage)
{
    auto table = std::make_shared<SlipCodePage::Table>();
    table->bytes.fill(-1);
    const iconv_t fromPage = iconv_open("UTF-32LE", name.toLatin1().constData());
    if (fromPage == kNoConverter)
        return table;
    QList<char32_t> chars;
    QByteArray expected;
    for (int b = 0; b < 256; ++b) {
        iconv(fromPage, nullptr, nullptr, nullptr, nullptr);
        char in = char(b);
        char* inP = &in;
        size_t inLeft = 1;
        char decoded[8];
        char* outP = decoded;
        size_t outLeft = sizeof decoded;
        if (iconv(fromPage, &inP, &inLeft, &outP, &outLeft) == size_t(-1) || inLeft != 0 || outP - decoded != 4)
            continue;
        const char32_t c = qFromLittleEndian<quint32>(decoded);
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        iconv(toPage, nullptr, nullptr, nullptr, nullptr);
        char ucs[4];
        qToLittleEndian<quint32>(c, ucs);
        inP = ucs;
        inLeft = 4;
        char encoded[8];
        outP = encoded;
        outLeft = sizeof encoded;
        if (iconv(toPage, &inP, &inLeft, &outP, &outLeft) == size_t(-1) || inLeft != 0 || outP - encoded != 1 ||
            encoded[0] != char(b) || table->bytes[c] >= 0)
            continue;
        table->bytes[c] = qint16(b);
        chars << c;
        expected.append(char(b));
    }
    iconv_close(fromPage);
    if (!chars.isEmpty()) {
        QByteArray input(chars.size() * 4, Qt::Uninitialized);
        for (qsizetype i = 0; i < chars.size(); ++i)
            qToLittleEndian<quint32>(chars.at(i), input.data() + 4 * i);
        QByteArray output(input.size() + 16, Qt::Uninitialized);
        iconv(toPage, nullptr, nullptr, nullptr, nullptr);
        char* inP = input.data();
        size_t inLeft = size_t(input.size());
        char* outP = output.data();
        size_t outLeft = size_t(output.size());
        const bool whole = iconv(toPage, &inP, &inLeft, &outP, &outLeft) != size_t(-1) && inLeft == 0;
        if (!whole || output.left(outP - output.data()) != expected)
            table->bytes.fill(-1);
    }
    iconv(toPage, nullptr, nullptr, nullptr, nullptr);
    return table;
}

// The table of a code page, null for a name the converter does not know; made once a name.
// Making it opens a converter to the page, handed back in `toPage` for the caller to keep.
std::shared_ptr<const SlipCodePage::Table> tableFor(const QString& name, iconv_t& toPage)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const SlipCodePage::Table>> tables;
    std::lock_guard lock(mutex);
    const auto found = tables.constFind(name);
    if (found != tables.constEnd())
        return *found;
    toPage = iconv_open(name.toLatin1().constData(), "UTF-32LE");
    auto table = toPage == kNoConverter ? nullptr : buildTable(name, toPage);
    tables.insert(name, table);
    return table;
}
} // namespace

// The converter is opened only for a text the table cannot write: a slip is made many times a
// day, and opening one costs more than encoding the whole slip.
SlipCodePage::SlipCodePage(const QString& name) : m_name(name.trimmed()), m_converter(kNoConverter)
{
    if (m_name.isEmpty())
        return;
    iconv_t opened = kNoConverter;
    m_table = tableFor(m_name, opened);
    m_converter = opened;
}

SlipCodePage::~SlipCodePage()
{
    if (m_converter != kNoConverter)
        iconv_close(static_cast<iconv_t>(m_converter));
}

bool SlipCodePage::isValid() const { return m_table != nullptr; }

QByteArray SlipCodePage::encode(const QString& text)
{
    if (!isValid() || text.isEmpty())
        return {};
    QByteArray out(text.size(), Qt::Uninitialized);
    const QChar* from = text.constData();
    char* to = out.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const qint16 b = m_table->bytes[from[i].unicode()];
        if (b < 0)
            return convert(text);
        to[i] = char(b);
    }
    return out;
}

void SlipCodePage::appendTo(QByteArray& out, const QString& text)
{
    if (!isValid() || text.isEmpty())
        return;
    const qsizetype start = out.size();
    out.resize(start + text.size());
    const QChar* from = text.constData();
    char* to = out.data() + start;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const qint16 b = m_table->bytes[from[i].unicode()];
        if (b < 0) {
            out.truncate(start);
            out.append(convert(text));
            return;
        }
        to[i] = char(b);
    }
}

QByteArray SlipCodePage::convert(const QString& text)
{
    QByteArray out;
    if (m_converter == kNoConverter)
        m_converter = iconv_open(m_name.toLatin1().constData(), "UTF-32LE");
    const iconv_t cd = static_cast<iconv_t>(m_converter);
    if (cd == kNoConverter)
        return QByteArray(text.size(), '?');
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    const QList<uint> ucs4 = text.toUcs4();
    QByteArray input(ucs4.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < ucs4.size(); ++i)
        qToLittleEndian<quint32>(ucs4.at(i), input.data() + 4 * i);
    char* in = input.data();
    size_t inLeft = size_t(input.size());
    out.resize(input.size()); // never more than one byte per character, plus shift bytes below
    char* start = out.data();
    char* dst = start;
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - start;
            out.resize(out.size() * 2 + 16);
            start = out.data();
            dst = start + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ or EINVAL: a character without a byte in this code page.
        if (outLeft == 0) {
            const qsizetype used = dst - start;
            out.resize(out.size() * 2 + 16);
            start = out.data();
            dst = start + used;
            outLeft = size_t(out.size() - used);
        }
        *dst++ = '?';
        --outLeft;
        in += 4;
        inLeft -= 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(dst - start);
    return out;
}

} // namespace till
