/*
 * Stores a picture in the test database, prints the slip logo to a capturing printer and compares
 * the bytes that arrive. The fixture switches the logo on with the USER 123 parameter; a test then
 * calls storeLogo before logoSlip, because the stored picture has to exist when the slip is
 * printed. The session company and the company on the image row must both be 001.
 */
#include "PrintTestSupport.h"

#include "core/SqlBatch.h"
#include "core/SysFuncGlobal.h"
#include "print/SysSlip.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"

#include <QBuffer>

using namespace till;
using namespace till::test;

namespace {

class LogoBlock : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        ASSERT_TRUE(printer.isListening());
        Glob().SessionCO = QStringLiteral("001");
        Glob().TillParamList.push_back(TParameter{QStringLiteral("USER"), 123, QString(), QStringLiteral("Y")});
    }
    void storeLogo(const QByteArray& data)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("SysRepImages"))
                  .set(QStringLiteral("CO"), QStringLiteral("001"))
                  .set(QStringLiteral("ImageCode"), QStringLiteral("RAWIMAGE"))
                  .set(QStringLiteral("ImageData"), data));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    QByteArray logoSlip()
    {
        return captureSlip(printer, [](TRawPrint& p) {
            ss_LogoBlock(p);
            // ss_LogoBlock may write nothing at all, so this closing ESC @ gives each captured job
            // a known two-byte tail, 1b 40.
            p.WriteString(esc::kInitialise);
        });
    }
    CapturePrinter printer;
};

QByteArray png(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

const QByteArray kBlank(" \r\n");

} // namespace

TEST_F(LogoBlock, TheLogoPrintsItsDarkPixelsAt440By220)
{
    // A white logo with one black byte's width in its top-left corner.
    QImage logo(440, 220, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int x = 0; x < 8; ++x)
        logo.setPixel(x, 0, qRgb(0, 0, 0));
    storeLogo(png(logo));

    const QByteArray job = logoSlip();
    // Eight header bytes, 440 / 8 = 55 bytes for each of 220 rows, two blank lines of three bytes
    // and the tail: 8 + 12100 + 6 + 2 = 12116.
    ASSERT_EQ(job.size(), 8 + 55 * 220 + 2 * kBlank.size() + 2);
    // Width in bytes and height in dots go low byte first, so 55 is 37 00 and 220 is dc 00.
    EXPECT_EQ(hex(job.left(8)), QStringLiteral("1d 76 30 00 37 00 dc 00"));
    QByteArray rows(55 * 220, '\0');
    rows[0] = char(0xFF);
    EXPECT_EQ(job.mid(8, 55 * 220), rows);
    EXPECT_EQ(job.mid(8 + 55 * 220), kBlank + kBlank + QByteArray("\x1b\x40", 2));
}

TEST_F(LogoBlock, ALogoOfAnotherSizeIsStretchedAndATransparentOnePrintsOnlyItsInk)
{
    // Both sides grow by four to reach 440 by 220, and clear pixels must come out white, not
    // black.
    QImage logo(110, 55, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    storeLogo(png(logo));
    const EscPosSlip slip = sfgt_ReadEscPos(logoSlip());
    ASSERT_EQ(slip.images().size(), 1);
    const QImage printed = slip.images().at(0);
    EXPECT_EQ(printed.size(), QSize(440, 220));
    EXPECT_EQ(printed.convertToFormat(QImage::Format_RGB32).pixel(100, 100), qRgb(255, 255, 255));
    EXPECT_EQ(slip.lines(), (QStringList{QStringLiteral(" "), QStringLiteral(" ")}));
}

TEST_F(LogoBlock, NoPictureLeavesTheBlankLine) { EXPECT_EQ(logoSlip(), kBlank + QByteArray("\x1b\x40", 2)); }

TEST_F(LogoBlock, ACorruptPictureLeavesTheBlankLineAndARunLogLine)
{
    // A real PNG signature with no picture data behind it: it looks like a PNG but cannot be
    // decoded.
    storeLogo(QByteArray("\x89PNG\r\n\x1a\n this is not a picture", 30));
    EXPECT_EQ(logoSlip(), kBlank + QByteArray("\x1b\x40", 2));
    ASSERT_FALSE(Glob().AppLogLines.isEmpty());
    EXPECT_EQ(Glob().AppLogLines.last(),
              QStringLiteral("Slip logo not printed: the picture \"RAWIMAGE\" cannot be decoded."));
}

TEST_F(LogoBlock, WithoutUser123NothingIsWritten)
{
    Glob().TillParamList.clear();
    QImage logo(440, 220, QImage::Format_RGB32);
    logo.fill(Qt::black);
    storeLogo(png(logo));
    EXPECT_EQ(logoSlip(), QByteArray("\x1b\x40", 2));
}
