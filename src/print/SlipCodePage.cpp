#include "print/SlipCodePage.h"

#include <QtEndian>

#include <cerrno>
#include <iconv.h>

namespace till {

namespace {
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
}

SlipCodePage::SlipCodePage(const QString& name)
    : m_name(name.trimmed())
    , m_converter(m_name.isEmpty() ? kNoConverter : iconv_open(m_name.toLatin1().constData(), "UTF-32LE"))
{
}

SlipCodePage::~SlipCodePage()
{
    if (isValid())
        iconv_close(static_cast<iconv_t>(m_converter));
}

bool SlipCodePage::isValid() const { return m_converter != kNoConverter; }

QByteArray SlipCodePage::encode(const QString& text)
{
    QByteArray out;
    if (!isValid() || text.isEmpty())
        return out;
    const iconv_t cd = static_cast<iconv_t>(m_converter);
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
