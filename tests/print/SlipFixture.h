/*
 * Provides the common ground for database-backed slip tests: a fixed time, a filled-in session, a
 * few master rows and a listening printer. A test adds its form and documents with form(), exec()
 * and param(), starts the request with print(), then reads the result through jobs() or allBytes()
 * and textLines(). The session, print request, clock and timeouts are shared beyond the fixture,
 * so SetUp gives them known values and TearDown puts the timeouts and clock back.
 */
#pragma once
// A till database with the session the slips print for, and a capture printer behind the
// slip printer and the card terminal's printer.
#include "PrintTestSupport.h"

#include "core/Clock.h"
#include "core/SqlBatch.h"
#include "core/SysFuncGlobal.h"
#include "documents/CurrentDocument.h"
#include "print/SysPrintControl.h"
#include "support/EscPosReader.h"
#include "support/TillTestEnv.h"

#include <QThread>

namespace till::test {

class SlipDbTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        ASSERT_TRUE(capture.isListening());
        sp_SetDefaultPrintTimeouts(testTimeouts());
        // Slips that print the current time would differ on each run without a fixed clock.
        Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 6)));
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.DebtorBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("001");
        g.SessionTillNo = QStringLiteral("03");
        g.SessionCashierName = QStringLiteral("Mary   ");
        g.SessionPeriod = 5;
        g.ProgramVersion = QStringLiteral("1.2.3.4");
        g.SessionPrinter = capture.destination();
        g.CompanyDetails.COName = QStringLiteral("Brevant Traders");
        g.CompanyDetails.CORegNo = QStringLiteral("2001/1234/07");
        g.CompanyDetails.COVATNo = QStringLiteral("4123456789");
        g.BranchDetails.BRName = QStringLiteral("Main Road Branch");
        g.BranchDetails.ShortName = QStringLiteral("Main Road");
        g.BranchDetails.BRBusAddress1 = QStringLiteral("12 Main Road");
        g.BranchDetails.BRBusAddress2 = QStringLiteral("Claremont");
        g.BranchDetails.BRTel = QStringLiteral("021 555 0101");
        g.PrtReverseBoldOn = QByteArray("\x1d\x42\x01\x1b\x45\x01", 6);
        g.PrtBoldOn = QByteArray("\x1b\x45\x01", 3);
        // The length keeps the zero bytes in; the bare literal would end after 2 of the 6.
        g.PrtReverseBoldOff = QByteArray("\x1d\x42\x00\x1b\x45\x00", 6);
        PrintCtl() = TPrintControl{};
        exec(QStringLiteral(
            "INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '03', 'Mary   ')"));
        exec(QStringLiteral(
            "INSERT INTO SysTxTp (TxTp, TxTpDesc) VALUES ('POSCSH', 'Cash Sale  '), ('DEBPMT', 'Account Payment'), "
            "('DEBPMR', 'Payment Reversal'), ('POSCBK', 'Cash Withdrawal')"));
    }
    void TearDown() override
    {
        sp_SetDefaultPrintTimeouts(RawPrintTimeouts());
        // An invalid QDateTime holds no moment, so the fixed time does not carry over into later
        // tests.
        Clock::setFixed(QDateTime());
        TillDbTest::TearDown();
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(sql, values);
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // Appends without looking for an existing entry, so a second call with the same code and
    // number leaves two entries in the list.
    void param(const char* code, int no, const QString& value)
    {
        Glob().TillParamList.append(TParameter{QLatin1String(code), no, QString(), value});
    }
    // A form for the type in SYSDefForms / SysForms.
    void form(const QString& txTp, const QString& code, int copies = 1)
    {
        // A row goes into SysForms on each call, so sharing one form code between two types would
        // insert that code twice.
        exec(QStringLiteral("INSERT INTO SysForms (FormCode, ReportName) VALUES (?, '')"), {code});
        exec(QStringLiteral(
                 "INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', ?, ?, ?)"),
             {txTp, code, copies});
    }
    bool print(const QString& txTp, const QString& docNo, bool reprint = false)
    {
        // Just these three request fields are set. Others a test changes beforehand keep their
        // values through the call.
        PrintCtl().PrintTxTp = txTp;
        PrintCtl().PrintDocNo = docNo;
        PrintCtl().PrintIsReprint = reprint;
        return sp_PrintControl();
    }
    QList<QByteArray> jobs(int expected)
    {
        EXPECT_TRUE(capture.waitForJobs(expected));
        // The settled list can hold more than the expected number, which lets a test notice an
        // extra slip.
        return capture.settledJobs();
    }
    // Everything the printer received (an opened and closed empty job leaves nothing).
    QByteArray allBytes()
    {
        // No job count is awaited, so this also suits tests that expect nothing to be printed.
        QByteArray all;
        for (const QByteArray& j : capture.settledJobs())
            all += j;
        return all;
    }
    static QStringList textLines(const QByteArray& bytes) { return sfgt_ReadEscPos(bytes).lines(); }
    // A label-and-value line of 39 columns.
    static QString pairLine(const QString& label, const QString& value)
    {
        // TOTAL DUE with 1250.00 gets 39 - 9 - 7 = 23 spaces. When label and value together exceed
        // 39 the gap is held at zero, so they touch and the line runs longer instead of being cut.
        return label + QString(std::max<qsizetype>(0, 39 - label.size() - value.size()), QLatin1Char(' ')) + value;
    }
    static QString joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }
    CapturePrinter capture;
};

} // namespace till::test
