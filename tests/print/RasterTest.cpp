/*
 * Checks how pictures become printer raster data: pixels packed into bits, the size header,
 * centring by a tab stop, and QR symbols. The plain functions are tested first, then the same work
 * through TRawPrint, with the job read back from a capture printer. One rule runs through it all:
 * a light pixel is a set bit and prints a dot, so the pictures are negatives of what appears on
 * paper.
 */
#include "PrintTestSupport.h"

#include "print/SlipRaster.h"
#include "print/SysRawPrint.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"

using namespace till;
using namespace till::test;

namespace {

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage of a given size has undefined pixels until it is filled.
    image.fill(colour);
    return image;
}

} // namespace

struct HeaderCase {
    int width;
    int height;
    // Hex text of the 8 bytes before the pixel data: four fixed ones, then bytes per row and row
    // count, each as two bytes with the low one first.
    const char* header;
    // Bytes per row, rounded up to whole bytes, times the rows.
    int dataBytes;
};

class RasterHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RasterHeader, GivesBytesPerRowAndRowsThenTheRows)
{
    const HeaderCase c = GetParam();
    const QByteArray bytes = srp_RasterBytes(filled(c.width, c.height, Qt::black));
    EXPECT_EQ(hex(bytes.left(8)), hex(QByteArray::fromHex(c.header)));
    EXPECT_EQ(bytes.size(), 8 + c.dataBytes);
}

// 440 pixels are 55 bytes (37 00) and 220 rows are dc 00. A width of 10 needs 2 bytes per row. 300
// rows (2c 01) and 2041 pixels, which round up to 256 bytes (00 01), carry into the high byte.
INSTANTIATE_TEST_SUITE_P(Raster, RasterHeader,
                         ::testing::Values(HeaderCase{440, 220, "1d7630003700dc00", 55 * 220},
                                           HeaderCase{10, 3, "1d76300002000300", 6},
                                           HeaderCase{8, 1, "1d76300001000100", 1},
                                           HeaderCase{1, 1, "1d76300001000100", 1},
                                           HeaderCase{576, 300, "1d76300048002c01", 72 * 300},
                                           HeaderCase{2041, 2, "1d76300000010200", 256 * 2}));

TEST(Raster, RowsPutTheLeftmostPixelInTheHighBitAndWhitePrints)
{
    QImage image = filled(10, 3, Qt::black);
    for (int x = 0; x < 10; ++x)
        image.setPixel(x, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    image.setPixel(9, 2, qRgb(255, 255, 255));
    image.setPixel(8, 2, qRgb(255, 255, 255));
    // Ten pixels take two bytes. The white row is ff c0, its last six bits being padding left at
    // 0; pixel 0 alone is 80 00, and pixels 8 and 9 are 00 c0.
    EXPECT_EQ(hex(srp_PackedRows(image)), QStringLiteral("ff c0 80 00 00 c0"));
}

TEST(Raster, AFixedThresholdDecidesWhatIsWhite)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(127, 127, 127, 255)); // just dark
    image.setPixel(1, 0, qRgba(128, 128, 128, 255)); // just light
    image.setPixel(2, 0, qRgba(0, 0, 0, 0)); // transparent: the paper
    image.setPixel(3, 0, qRgba(255, 0, 0, 255)); // red is dark grey
    // Only pixels 1 and 2 are set: 0110, then four padding bits, gives 60. The transparent pixel
    // counts as white although its colour values are 0.
    EXPECT_EQ(hex(srp_PackedRows(image)), QStringLiteral("60"));
}

TEST(Raster, ACentredPictureFollowsOneTabStop)
{
    const QImage narrow = filled(200, 2, Qt::white);
    const QByteArray centred = srp_CentredRasterBytes(narrow, 576);
    // The stop is half the free width in units of 8 dots, rounded down: (576 - 200) / 2 = 188, and
    // 188 / 8 gives 23, hex 17. The 00 ends the list of stops and 09 is the tab that moves there.
    EXPECT_EQ(hex(centred.left(5)), QStringLiteral("1b 44 17 00 09"));
    EXPECT_EQ(centred.mid(5), srp_RasterBytes(narrow));
    // As wide as the paper or wider: no tab stop.
    EXPECT_EQ(srp_CentredRasterBytes(filled(576, 2, Qt::white), 576), srp_RasterBytes(filled(576, 2, Qt::white)));
    EXPECT_EQ(srp_CentredRasterBytes(filled(600, 2, Qt::white), 576), srp_RasterBytes(filled(600, 2, Qt::white)));
    // With 6 dots free the stop rounds down to 0, yet the tab stop and tab are still written.
    EXPECT_EQ(hex(srp_CentredRasterBytes(filled(570, 1, Qt::white), 576).left(5)), QStringLiteral("1b 44 00 00 09"));
}

TEST(Raster, TabStopsAreTheirPositionsEndedByZero)
{
    EXPECT_EQ(hex(srp_TabStopBytes(QByteArray::fromHex("0a141e"))), QStringLiteral("1b 44 0a 14 1e 00"));
}

// Sends pictures as a whole slip, so that the bytes of the finished job are checked too.
class PictureSlip : public TillTest {
protected:
    CapturePrinter printer;
};

TEST_F(PictureSlip, AKnownPictureGivesItsRasterBytes)
{
    // 16 x 2: a checker of bytes in the first row, white left half in the second.
    QImage picture = filled(16, 2, Qt::black);
    for (int x = 0; x < 8; ++x) {
        picture.setPixel(x, 0, qRgb(255, 255, 255));
        picture.setPixel(x, 1, qRgb(255, 255, 255));
    }
    // "N" turns centring off: 16 dots are far narrower than 546, yet no tab stop comes before the
    // header.
    const QByteArray job = captureSlip(
        printer, [&](TRawPrint& p) { EXPECT_TRUE(p.PrintPicture(picture, 16, 2, QStringLiteral("N"), 546)); });
    EXPECT_EQ(hex(job), QStringLiteral("1d 76 30 00 02 00 02 00 ff 00 ff 00"));
}

TEST_F(PictureSlip, ThePictureIsStretchedAndTheCallersPictureReplaced)
{
    QImage picture = filled(10, 10, Qt::white);
    const QByteArray job = captureSlip(
        printer, [&](TRawPrint& p) { EXPECT_TRUE(p.PrintPicture(picture, 20, 5, QStringLiteral("Y"), 576)); });
    // PrintPicture changes the caller's image: 10 x 10 became 20 x 5, without keeping its
    // proportions.
    EXPECT_EQ(picture.size(), QSize(20, 5));
    const EscPosSlip slip = sfgt_ReadEscPos(job);
    EXPECT_EQ(slip.commandNames(),
              (QStringList{QStringLiteral("tab stops"), QStringLiteral("tab"), QStringLiteral("image")}));
    ASSERT_EQ(slip.images().size(), 1);
    EXPECT_EQ(slip.images().at(0).height(), 5);
    // (576 - 20) / 2 = 278 dots, and 278 / 8 rounds down to 34.
    EXPECT_EQ(slip.commands(QStringLiteral("tab stops")).at(0).args, QByteArray(1, char(34)));
}

TEST_F(PictureSlip, ANullPictureWritesNothing)
{
    QImage none;
    const QByteArray job = captureSlip(printer, [&](TRawPrint& p) {
        EXPECT_FALSE(p.PrintPicture(none, 440, 220, QStringLiteral("N"), 546));
        // The refused picture leaves the job open, so text written after it still prints.
        p.WriteString(QStringLiteral("after"), false);
    });
    EXPECT_EQ(job, QByteArray("after\r\n"));
}

struct QrCase {
    const char* text;
    const char* centred;
};

// PictureSlip carries no parameter, so the parameter interface is added beside it.
class QrSlip : public PictureSlip, public ::testing::WithParamInterface<QrCase> {};

TEST_P(QrSlip, ZbarimgReadsBackTheText)
{
    // Without the tool zbarDecode gives a null text, which would look like a wrong reading.
    if (QStringLiteral(TILL_ZBARIMG).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const QString text = QString::fromUtf8(GetParam().text);
    const QByteArray job = captureSlip(printer, [&](TRawPrint& p) {
        p.WriteString(QStringLiteral("Scan to pay"), false);
        EXPECT_TRUE(p.PrintQRCode(text, 250, 250, QString::fromLatin1(GetParam().centred), 576));
    });
    const EscPosSlip slip = sfgt_ReadEscPos(job);
    ASSERT_TRUE(slip.error.isEmpty()) << slip.error.toStdString();
    ASSERT_EQ(slip.images().size(), 1);
    EXPECT_EQ(zbarDecode(slip.images().at(0)), text);
}

INSTANTIATE_TEST_SUITE_P(Raster, QrSlip,
                         ::testing::Values(QrCase{"https://pay.example/receipt/000123?amount=12.50", "Y"},
                                           QrCase{"0123456789", "N"}, QrCase{"Caf\xc3\xa9 \xe2\x82\xac 5", "Y"}));

TEST(Raster, QrModulesAreAsLargeAsTheBoxAllowsWithAQuietZone)
{
    // "0123456789" is a version 1 symbol: 21 modules and 4 light ones on each side.
    const QImage symbol = srp_QRCodeImage(QStringLiteral("0123456789"), 290, 200);
    // The smaller side decides: 200 / 29 modules gives 6 whole pixels each, so the symbol is 174
    // pixels square.
    EXPECT_EQ(symbol.size(), QSize(29 * 6, 29 * 6));
    // The quiet zone has no dots: its pixels are black in the negative.
    const QByteArray rows = srp_PackedRows(symbol);
    const int n = (symbol.width() + 7) / 8;
    // Four light modules of 6 pixels make the first 24 rows.
    for (int y = 0; y < 24; ++y)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(rows[y * n + i], '\0');
    // The finder's corner module is dark, so it prints.
    EXPECT_TRUE(uchar(rows[24 * n + 3]) & 0x80);
    // A box smaller than the symbol does not shrink it below one pixel per module; the image then
    // exceeds the box.
    EXPECT_EQ(srp_QRCodeImage(QStringLiteral("0123456789"), 10, 10).size(), QSize(29, 29));
}

TEST(Raster, TextThatCannotBeEncodedPrintsABlankBand)
{
    // The second text, at 8000 characters, is longer than the largest QR symbol can hold.
    for (const QString& text : {QString(), QString(8000, QLatin1Char('x'))}) {
        const QImage band = srp_QRCodeImage(text, 80, 80);
        EXPECT_EQ(band.size(), QSize(80, 80));
        EXPECT_EQ(srp_PackedRows(band), QByteArray(10 * 80, '\0'));
    }
}
