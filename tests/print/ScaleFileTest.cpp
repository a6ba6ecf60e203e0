// The scale price file: record layouts, the atomic write, and the download screen.
#include "core/SqlBatch.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "print/SysSTKScaleCodes.h"
#include "print/screens/WQM670T.h"
#include "support/TillTestEnv.h"
#include "support/EventWait.h"
#include "support/BesideTest.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace till;
using namespace till::test;

namespace {

// Adds a parameter without replacing one of the same code and number. A test that needs another
// value therefore clears the list first and puts back the others it relies on.
void setParam(const char* code, int no, const QString& value)
{
    Glob().TillParamList.append(TParameter{QLatin1String(code), no, QString(), value});
}

TScaleRecord beefMince(const char* layout)
{
    TScaleRecord r;
    r.Layout = QLatin1String(layout);
    r.PluType = QStringLiteral("W");
    r.BarcodePrefix = QStringLiteral("21");
    r.PluCode = QStringLiteral("4711");
    r.Description1 = QStringLiteral("BEEF MINCE");
    r.Description2 = QStringLiteral("BUT");
    r.Range = QStringLiteral(" ");
    r.Price1 = 12.5;
    r.Weighed = 1;
    r.UnitPrice = 12.5;
    r.SellByDays = 3;
    return r;
}

// Gives exactly w characters: shorter text is filled with spaces on the right and longer text is
// cut, because the last argument allows truncation.
QString pad(const char* s, int w) { return QString::fromLatin1(s).leftJustified(w, QLatin1Char(' '), true); }
QString sp(int n) { return QString(n, QLatin1Char(' ')); }

struct LayoutCase {
    const char* layout;
    const char* type;
    QString expected;
};

// Needs parameters but no database, hence the lighter TillTest. They are added after the base
// SetUp, and parameter 158 is the PLU length named in the error text further down.
class ScaleLayouts : public TillTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        setParam("STK", 152, QStringLiteral("5"));
        setParam("STK", 158, QStringLiteral("6"));
    }
};

TEST_P(ScaleLayouts, BuildTheRecordLine)
{
    const LayoutCase c = GetParam();
    TScaleRecord r = beefMince(c.layout);
    // The type from the case replaces the W set by beefMince, so a case can combine any type with
    // any layout.
    r.PluType = QLatin1String(c.type);
    QString line, error;
    ASSERT_TRUE(ssc_BuildScaleLine(r, line, error)) << error.toStdString();
    EXPECT_EQ(line, c.expected);
}

// The end of the line for the layouts with 22-character fields: two empty description fields as
// blanks, then the third text filled to 15. kTail16 is the same with 16 characters, for layouts 2
// and 9.
const QString kTail22 =
    QStringLiteral("%)A") + sp(22) + QStringLiteral(" %{A") + sp(22) + QStringLiteral(" %[") + pad("BUT", 15);
const QString kTail16 =
    QStringLiteral("%)A") + sp(16) + QStringLiteral(" %{A") + sp(16) + QStringLiteral(" %[") + pad("BUT", 15);

// Read each line against the worked one. Layout 1 differs only after "%&", layout 4 has one digit
// less in the price, and layout 5 a first description of 50 characters. Layouts 2 and 9 add
// further prices. Layout 10 writes 12.5 as "01250" without a point, gives 000 days and keeps the
// PLU even for type X. For 0, 11 and an empty layout the call still succeeds, but the line is just
// "%*0 ".
INSTANTIATE_TEST_SUITE_P(
    Layouts, ScaleLayouts,
    ::testing::Values(
        // The worked line: layout 3, PLU length 6, type W.
        LayoutCase{"3", "W",
                   QStringLiteral("%*0 #4711 $0012.50 %#003 %$01 %&204711 %(A") + pad("BEEF MINCE", 22) +
                       QLatin1Char(' ') + kTail22},
        LayoutCase{"1", "W",
                   QStringLiteral("%*0 #4711 $0012.50 %#003 %$01 %&2104711 %(A") + pad("BEEF MINCE", 22) +
                       QLatin1Char(' ') + kTail22},
        LayoutCase{"4", "P",
                   QStringLiteral("%*0 #4711 $012.50 %#003 %$01 %&204711 %(A") + pad("BEEF MINCE", 22) +
                       QLatin1Char(' ') + kTail22},
        LayoutCase{"5", "Q",
                   QStringLiteral("%*0 #4711 $0012.50 %#003 %$01 %&204711 %(A") + pad("BEEF MINCE", 50) +
                       QLatin1Char(' ') + kTail22},
        LayoutCase{"2", "W",
                   QStringLiteral("%*0 #4711 $0012.50 $#0000.00 $&0000.00 %/  %#003 %$01 %&204711 %(A") +
                       pad("BEEF MINCE", 22) + QLatin1Char(' ') + kTail16},
        // Layout 9 with no third price takes the prices the other way round.
        LayoutCase{"9", "W",
                   QStringLiteral("%*0 #4711 $0012.50 $#0012.50 $&0000.00 $@0000.00 %/  %#003 %$01 %&204711 %(A") +
                       pad("BEEF MINCE", 22) + QLatin1Char(' ') + kTail16},
        // A type that is none of P, Q, W has an empty PLU.
        LayoutCase{"3", "X",
                   QStringLiteral("%*0 # $0012.50 %#003 %$01 %&20 %(A") + pad("BEEF MINCE", 22) + QLatin1Char(' ') +
                       kTail22},
        LayoutCase{"10", "X",
                   QStringLiteral("%*0 #4711 $01250 %#000 %$01 %&4711%(A") + pad("BEEF MINCE", 21) +
                       QStringLiteral("%{A %}B %[") + pad("BUT", 21) + QStringLiteral(" ]%~ ")},
        LayoutCase{"0", "W", QStringLiteral("%*0 ")}, LayoutCase{"11", "W", QStringLiteral("%*0 ")},
        LayoutCase{"", "W", QStringLiteral("%*0 ")}));

// A plain TEST_F on a parameterised fixture runs once and has no parameter, so GetParam() must not
// be called here.
TEST_F(ScaleLayouts, APluLengthThatIsNoWholeNumberStops)
{
    // Removes the valid length from SetUp, so that "six" is the only value for parameter 158.
    Glob().TillParamList.clear();
    setParam("STK", 158, QStringLiteral("six"));
    QString line, error;
    EXPECT_FALSE(ssc_BuildScaleLine(beefMince("3"), line, error));
    EXPECT_EQ(error, QStringLiteral("The PLU length in STK parameter 158 is not a whole number: \"six\"."));
}

// ---- the file ----

class ScaleFile : public TillTest {
protected:
    // Only the scale folder is made. The Logs folder is left out on purpose: the writer has to
    // create it, while a scale folder that does not exist counts as an error.
    void SetUp() override
    {
        TillTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        logs = dir.filePath(QStringLiteral("Logs"));
        scale = dir.filePath(QStringLiteral("scale"));
        ASSERT_TRUE(QDir().mkpath(scale));
    }
    QString scaleFile() const { return QDir(scale).filePath(QStringLiteral("4CUSTA.PRN")); }
    // A file that cannot be opened gives an empty array, just like an empty file, so tests compare
    // the result with content that is not empty.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString logs, scale;
};

TEST_F(ScaleFile, BothCopiesAreWrittenWithCrLfInTheCodePage)
{
    QString error;
    ASSERT_TRUE(ssc_WriteScaleFile({QStringLiteral("%*0 #1 CRÈME"), QStringLiteral("%*0 #2")}, logs, scale, error))
        << error.toStdString();
    // È must be the single byte C8; in UTF-8 it would be C3 88. The hex escape ends at the M
    // because that is no hex digit. The last line gets its CR LF as well.
    const QByteArray expected = QByteArray("%*0 #1 CR\xc8ME\r\n%*0 #2\r\n");
    EXPECT_EQ(read(scaleFile()), expected);
    EXPECT_EQ(read(QDir(logs).filePath(QStringLiteral("4CUSTA.PRN"))), expected);
    EXPECT_EQ(QDir(scale).entryList(QDir::Files), QStringList{QStringLiteral("4CUSTA.PRN")}); // no temporary left
}

// Makes a folder unwritable for its owner, and for root too: root passes over the mode bits
// but not over the file system's immutable flag. Undone when it goes.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path) : m_path(path)
    {
        // Takes away the right to write but keeps read and execute, so files in the folder can
        // still be opened. For any user but root this is enough, and the constructor stops after
        // it.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
        if (::geteuid() != 0)
            return;
        // The descriptor stays open for the object's lifetime, because the destructor needs it to
        // clear the flag again.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The flags are read first since setting them replaces the whole set; writing the
        // immutable flag alone would drop the others.
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // The order matters: while the folder is immutable even root cannot change its mode, so the
    // flag goes first and the permissions after it. Without both steps the temporary folder around
    // it could not be deleted.
    ~UnwritableFolder()
    {
        // Clears the flag only if this object has set it, and leaves the folder's other flags as
        // they are.
        if (m_immutable) {
            int flags = 0;
            if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
        }
        if (m_fd >= 0)
            ::close(m_fd);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // False when root runs on a file system without the immutable flag.
    bool holds() const { return ::geteuid() != 0 || m_immutable; }

private:
    QString m_path;
    // -1 means that nothing was opened, as for any user but root, and there is nothing to close.
    int m_fd = -1;
    // True only once the system has accepted the flag; for root, holds() depends on it alone.
    bool m_immutable = false;
};

TEST_F(ScaleFile, AnUnwritableFolderKeepsTheOldFile)
{
    QString error;
    ASSERT_TRUE(ssc_WriteScaleFile({QStringLiteral("OLD")}, logs, scale, error));
    // Starts as true so that the check below can pass only through a write that reported failure.
    bool ok = true;
    {
        // The inner block makes the folder writable again before the results are checked, and also
        // when the skip leaves the test early.
        UnwritableFolder unwritable(scale);
        if (!unwritable.holds())
            GTEST_SKIP() << "root on a file system without the immutable flag: no folder is unwritable";
        // An unwritable folder stops files from being created or renamed in it, but not an
        // existing file from being written. So the failure also shows that 4CUSTA.PRN is not
        // simply opened and overwritten in place.
        ok = ssc_WriteScaleFile({QStringLiteral("NEW")}, logs, scale, error);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \""))) << error.toStdString();
    EXPECT_EQ(read(scaleFile()), QByteArray("OLD\r\n"));
}

TEST_F(ScaleFile, AFailedWriteLeavesTheScaleFileAsItWas)
{
    QString error;
    ASSERT_TRUE(ssc_WriteScaleFile({QStringLiteral("OLD")}, logs, scale, error));
    // A plain file stands where a folder is needed, so "blocker/Logs" cannot be created by anyone,
    // root included. The scale file must stay as it was even though only the Logs copy is in
    // trouble.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(
        ssc_WriteScaleFile({QStringLiteral("NEW")}, blocker.fileName() + QStringLiteral("/Logs"), scale, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \""))) << error.toStdString();
    EXPECT_EQ(read(scaleFile()), QByteArray("OLD\r\n"));
    // Empties the text, so that the next check cannot pass on the message of the first failure.
    error.clear();
    EXPECT_FALSE(ssc_WriteScaleFile({QStringLiteral("NEW")}, logs, dir.filePath(QStringLiteral("missing")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing"))) << error.toStdString();
}

TEST_F(ScaleFile, AReaderInAnotherProcessSeesOnlyWholeFiles)
{
    QStringList oldLines, newLines;
    // Old and new lines differ in text and length, so a cut-off file or a mix of the two equals
    // neither copy. The 4000 lines make the file large enough for a read to fall into a write that
    // is not atomic. arg() replaces only %1 and leaves "%*0" alone.
    for (int i = 0; i < 4000; ++i) {
        oldLines << QStringLiteral("%*0 #OLD%1 $0001.00").arg(i);
        newLines << QStringLiteral("%*0 #NEW%1 $0002.00 with a longer line").arg(i);
    }
    QString error;
    // Written in this order so that the live file holds the old content when the reader starts.
    // The copies give it the exact bytes of both states to compare with.
    ASSERT_TRUE(ssc_WriteScaleFile(newLines, logs, scale, error));
    const QString newCopy = dir.filePath(QStringLiteral("new.prn"));
    ASSERT_TRUE(QFile::copy(scaleFile(), newCopy));
    ASSERT_TRUE(ssc_WriteScaleFile(oldLines, logs, scale, error));
    const QString oldCopy = dir.filePath(QStringLiteral("old.prn"));
    ASSERT_TRUE(QFile::copy(scaleFile(), oldCopy));

    // The file is replaced over and over while the other process reads it, until each side
    // has done its share.
    constexpr int kShare = 20;
    QProcess reader;
    reader.start(till::test::sfgt_BesideTest(QStringLiteral(TILL_SCALE_READER)),
                 {scaleFile(), oldCopy, newCopy, QString::number(kShare)});
    ASSERT_TRUE(reader.waitForStarted(kEventWaitMs));
    // The reader prints "ready" after it has loaded both copies. Waiting for that line, which is
    // then thrown away, keeps the writes from starting too early.
    ASSERT_TRUE(reader.waitForReadyRead(kEventWaitMs));
    reader.readLine();
    QElapsedTimer t;
    t.start();
    int writes = 0;
    bool readEnough = false;
    // The clock is only a stop for a reader that hangs or is very slow; in that case the checks
    // after the loop fail.
    while ((!readEnough || writes < kShare) && t.elapsed() < kEventWaitMs) {
        // Even turns write the new content and odd ones the old, so the first write already
        // changes the file.
        ASSERT_TRUE(ssc_WriteScaleFile(writes % 2 ? oldLines : newLines, logs, scale, error)) << error.toStdString();
        ++writes;
        // No event loop runs here, so this call is what takes in the reader's output; with 0 it
        // returns at once and does not hold up the writes.
        reader.waitForReadyRead(0);
        if (reader.canReadLine())
            readEnough = reader.readLine().trimmed() == "enough";
    }
    // The closed input is the reader's signal to stop: it leaves its loop, prints its totals and
    // ends.
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(kEventWaitMs));
    // The reader's last line holds three numbers: reads, torn reads, and reads that found the new
    // content.
    const QList<QByteArray> figures = reader.readAll().trimmed().split(' ');
    ASSERT_EQ(figures.size(), 3);
    EXPECT_TRUE(readEnough);
    EXPECT_GE(figures[0].toLong(), kShare); // it did read
    EXPECT_EQ(figures[1].toLong(), 0) << "torn reads"; // never half a file
    EXPECT_GE(writes, kShare);
}

// ---- the screen ----

class ScaleScreen : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        // LogsPath ends in a slash and ScaleFileFolder does not.
        g.LogsPath = dir.filePath(QStringLiteral("Logs")) + QLatin1Char('/');
        g.ScaleFileFolder = dir.filePath(QStringLiteral("scale"));
        QDir().mkpath(g.ScaleFileFolder);
        // The R is the price code of the STKPrice rows below. With parameter 180 at 3, the
        // download gives the same line as the worked case of layout 3.
        setParam("BRANCH", 6, QStringLiteral("R"));
        setParam("STK", 152, QStringLiteral("5"));
        setParam("STK", 158, QStringLiteral("6"));
        setParam("STK", 180, QStringLiteral("3"));
        // Two scale items, of types W and P, and one article that is none, so an extraction that
        // ignores ScaleItem would give a row too many.
        exec(QStringLiteral(
            "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, DeptCode, ScaleItem, ScaleType, "
            "SellByDays, DTODate) VALUES ('01', '001', '4711', '', 'BEEF MINCE', 'BUT', 'Y', 'W', 3, '2026/03/01'), "
            "('01', '001', '5001', '', 'CHEESE', 'DEL', 'Y', 'P', 10, '2026/03/01'), "
            "('01', '001', '9000', '', 'BREAD', 'BAK', 'N', '', 0, '2026/03/01')"));
        // The price periods cover all of 2026. The file shows the price including VAT: 12.5 for
        // item 4711, not 10.87.
        exec(QStringLiteral(
            "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) VALUES "
            "('01', '001', '4711', '', 'R', '2026/01/01', '2026/12/31', 10.87, 12.5), "
            "('01', '001', '5001', '', 'R', '2026/01/01', '2026/12/31', 20, 23), "
            "('01', '001', '9000', '', 'R', '2026/01/01', '2026/12/31', 1, 1.15)"));
        // Between 2026/03/01 and 2026/03/09 there are changes for 4711 and 9000, while that of
        // 5001 is from February. Only 4711 is both a scale item and in the range.
        exec(QStringLiteral(
            "INSERT INTO SysAudit (CO, Branch, ModCode, FormCode, StockCode, LinkCode, DTODate) VALUES "
            "('01', '001', 'STK', 'STKSPU', '4711', '', '2026/03/05'), ('01', '001', 'STK', 'STKPRC', '9000', '', "
            "'2026/03/05'), ('01', '001', 'STK', 'STKSPU', '5001', '', '2026/02/01')"));
    }
    // Returns void because of ASSERT_TRUE; a failure ends only this call, but in SetUp it keeps
    // the test body from starting.
    void exec(const QString& sql)
    {
        SqlBatch b;
        b.add(sql, {});
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Returns the content here, not the path as in ScaleFile, and an empty array if there is no
    // file.
    QByteArray scaleFile() const
    {
        QFile f(QDir(Glob().ScaleFileFolder).filePath(QStringLiteral("4CUSTA.PRN")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(ScaleScreen, PriceChangesTwiceAppendAndTheDownloadWritesEveryRow)
{
    TfrmWQM670T form;
    form.fromDate()->setText(QStringLiteral("2026/03/01"));
    form.toDate()->setText(QStringLiteral("2026/03/09"));
    form.btnExtractChangesClick();
    ASSERT_EQ(form.grid()->rowCount(), 1); // the bread is no scale item, the cheese changed earlier
    // A second extraction adds to the grid without clearing it or dropping duplicates, so the same
    // item now stands there twice.
    form.btnExtractChangesClick();
    ASSERT_EQ(form.grid()->rowCount(), 2);
    EXPECT_EQ(form.grid()->item(0, 4)->text(), QStringLiteral("2026/03/05"));
    // Column 7 is 1 for a row found through a price change and 0 for one from the list of all
    // items, as the next test shows.
    EXPECT_EQ(form.grid()->item(0, 7)->text(), QStringLiteral("1"));
    // The answer has to be queued before the click, because the question comes up and is answered
    // within it.
    dialogs.answerNext(true);
    form.btnDownloadClick();
    // "BEEF MINCE" has 10 characters and is filled to 22, "BUT" has 3 and is filled to 15, so both
    // are followed by 12 spaces.
    const QByteArray one = QByteArray("%*0 #4711 $0012.50 %#003 %$01 %&204711 %(ABEEF MINCE") + QByteArray(12, ' ') +
                           " %)A" + QByteArray(22, ' ') + " %{A" + QByteArray(22, ' ') + " %[BUT" +
                           QByteArray(12, ' ') + "\r\n";
    // Each row of the grid becomes a line, the repeated one included.
    EXPECT_EQ(scaleFile(), one + one);
    EXPECT_EQ(ScriptedDialogs::last()->title, QStringLiteral("Scale File Download"));
}

TEST_F(ScaleScreen, AllItemsSingleItemsAndNoRows)
{
    TfrmWQM670T form;
    form.btnExtractAllClick();
    ASSERT_EQ(form.grid()->rowCount(), 2);
    EXPECT_EQ(form.grid()->item(1, 0)->text(), QStringLiteral("5001"));
    EXPECT_EQ(form.grid()->item(1, 7)->text(), QStringLiteral("0"));
    form.codeField()->setText(QStringLiteral("5001"));
    // The Return key adds the item just as the Go button does, and empties the field for the next
    // code.
    QTest::keyClick(form.codeField(), Qt::Key_Return);
    EXPECT_EQ(form.grid()->rowCount(), 3);
    EXPECT_TRUE(form.codeField()->text().isEmpty());
    // An unknown code adds no row and raises no dialog.
    form.codeField()->setText(QStringLiteral("NOSUCH"));
    form.btnGoClick();
    EXPECT_EQ(form.grid()->rowCount(), 3);
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    // No change lies in this range. The result is a text in the status panel, and the three rows
    // stay: deleting one below leaves two.
    form.fromDate()->setText(QStringLiteral("2020/01/01"));
    form.toDate()->setText(QStringLiteral("2020/01/02"));
    form.btnExtractChangesClick();
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("NO Data found for the selected date range"));
    // Delete line asks first.
    form.grid()->setCurrentCell(0, 0);
    dialogs.answerNext(true);
    form.btnDeleteLineClick();
    EXPECT_EQ(form.grid()->rowCount(), 2);
}

TEST_F(ScaleScreen, AnEmptyGridDownloadsNothingWithoutAQuestion_ABadPluLengthStops)
{
    TfrmWQM670T form;
    // With no rows the click ends before the question, so no answer is queued for it and no file
    // is made.
    form.btnDownloadClick();
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(Glob().ScaleFileFolder).filePath(QStringLiteral("4CUSTA.PRN"))));
    // Clearing also removes the values the screen needs for price code and layout, so these are
    // put back and only the PLU length is wrong. 6.5 is a number but not a whole one.
    Glob().TillParamList.clear();
    setParam("BRANCH", 6, QStringLiteral("R"));
    setParam("STK", 180, QStringLiteral("3"));
    setParam("STK", 158, QStringLiteral("6.5"));
    form.btnExtractAllClick();
    dialogs.answerNext(true);
    form.btnDownloadClick();
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().last().message.contains(QStringLiteral("STK parameter 158")));
    // The error must stop the download before the scale file is created, not leave a part of it
    // behind.
    EXPECT_FALSE(QFile::exists(QDir(Glob().ScaleFileFolder).filePath(QStringLiteral("4CUSTA.PRN"))));
}

TEST_F(ScaleScreen, CloseAfterASearchOnlyReArms)
{
    // Stands in for the user: the search dialog is rejected as soon as it opens, so the search
    // ends without a choice and the test does not wait for input.
    ui::setModalHandler([](QDialog& d) {
        d.reject();
        return 0;
    });
    TfrmWQM670T form;
    form.show();
    form.btnSearchClick();
    // The first close after a search only takes the screen out of its search state; the second one
    // closes it.
    form.btnCloseClick();
    EXPECT_TRUE(form.isVisible());
    form.btnCloseClick();
    EXPECT_FALSE(form.isVisible());
    // The handler is not part of the form, so it is removed here to keep it from answering dialogs
    // in later tests.
    ui::setModalHandler(nullptr);
}

} // namespace
