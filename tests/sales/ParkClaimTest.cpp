// A recalled park is claimed by the working document that holds its lines and taken only by
// the completion that stores them: every way that document can go without being stored gives
// the park back, whole, and one park never comes into two sales at once.
#include "sales/SalesTestEnv.h"

#include "core/StatementTap.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "sales/ImportParkSale.h"
#include "sales/ParkSale.h"
#include "sales/SaleFinish.h"
#include "sales/screens/WQM011T.h"
#include "support/CapturePrinter.h"
#include "tender/Tender.h"

#include <QTableWidget>

#include <functional>

using namespace till;
using namespace till::test;

namespace {

class ParkClaim : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        ASSERT_TRUE(printer.isListening());
        Glob().SessionPrinter = printer.destination();
        Glob().SaleSlipForm = QStringLiteral("SLIP1");
        Glob().SessionCashupNo = 7;
        userParam(20, "Y");
        userParam(14, "Y"); // an abort is asked, not authorised
        TSaleFinishHooks hooks;
        hooks.runTender = [] {
            TTender t;
            t.show();
            t.setAmount(TenderField::Cash, 500);
            t.leaveField(TenderField::Cash, true);
            t.accept();
            return TTenderOutcome{t.xReturn, t.xParkSale};
        };
        ssl_SetSaleFinishHooks(hooks);
        screens.on<TfrmWQM011T>([this](TfrmWQM011T& f) {
            for (int r = 0; r < f.grdParks->rowCount(); ++r)
                m_listed << f.grdParks->item(r, 1)->text();
        });
    }
    void TearDown() override
    {
        sfg_SetStatementTap(tData(), {});
        ssl_SetSaleFinishHooks({});
        m_finish.reset();
        SalesTest::TearDown();
    }
    TSaleFinish& finish()
    {
        if (!m_finish)
            m_finish = std::make_unique<TSaleFinish>(entry());
        return *m_finish;
    }
    // The finish holds the sale's entry, which the next startSale() makes anew: it goes first.
    void endFinish() { m_finish.reset(); }
    QString parkOf(const QStringList& codes)
    {
        startSale();
        for (const QString& c : codes)
            scan(c);
        EXPECT_TRUE(st_UpdateHeaderTotals());
        EXPECT_TRUE(sps_ParkSale()) << Glob().LastErrorText.toStdString();
        return ParkNumber();
    }
    bool recall(const QString& parkNo)
    {
        ParkImport().TxTp = QStringLiteral("POSCSH");
        ParkImport().DocNo = parkNo;
        return sips_Import_ParkSale();
    }
    QString reason() const { return ParkImport().ReasonText; }
    // The park numbers the picker lists.
    QStringList listed()
    {
        m_listed.clear();
        TfrmWQM011T picker;
        ui::execModal(picker);
        return m_listed;
    }
    QString parkRow(const QString& parkNo)
    {
        return column(QStringLiteral("SELECT Status || '/' || COALESCE(ClaimTill, '') || '/' || COALESCE(ClaimDocNo, "
                                     "'') FROM POSParkHeader"
                                     " WHERE DocNo = ?"),
                      {parkNo})
            .value(0);
    }
    int parkLines(const QString& parkNo)
    {
        return column(QStringLiteral("SELECT COUNT(*) FROM POSParkDetails WHERE DocNo = ?"), {parkNo}).value(0).toInt();
    }
    // Stored lines that carry the park.
    int storedLinesOf(const QString& parkNo)
    {
        return column(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE ImportTxTp = 'POSPRK' AND ImportDocNo = ?"),
                      {parkNo})
            .value(0)
            .toInt();
    }
    int recIdOf(const QString& code)
    {
        return column(QStringLiteral(
                          "SELECT CAST(RecID AS VARCHAR(20)) FROM TempDetails WHERE StockCode = ? ORDER BY RecID"),
                      {code})
            .value(0)
            .toInt();
    }
    QString working() const { return Glob().SessionTillNo + QLatin1Char('/') + CurrentDocument().Header.TempDocNo; }

    CapturePrinter printer;

private:
    std::unique_ptr<TSaleFinish> m_finish;
    QStringList m_listed;
};

TEST_F(ParkClaim, TheRecallClaimsTheParkAndTheCompletionTakesItInItsOwnCommit)
{
    const QString parkNo = parkOf({"MILK", "BREAD"});
    ASSERT_EQ(listed(), QStringList{parkNo});
    startSale();
    ASSERT_TRUE(recall(parkNo)) << reason().toStdString();
    EXPECT_EQ(parkRow(parkNo), QStringLiteral("A/") + working());
    EXPECT_TRUE(listed().isEmpty()) << "a claimed park is not listed";
    // Not into the same sale twice.
    EXPECT_FALSE(recall(parkNo));
    EXPECT_EQ(reason(), kRecallInThisSale.arg(parkNo));
    EXPECT_EQ(lineCount(), 2);

    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(parkRow(parkNo).left(2), QStringLiteral("I/"));
    EXPECT_EQ(storedLinesOf(parkNo), 2);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(recall(parkNo));
    EXPECT_EQ(reason(), kRecallTaken.arg(parkNo));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(parkLines(parkNo), 2);
}

// The completion gives the recalled lines to a combo (its parts stored in their place): the
// park is still taken by the document that stores them.
TEST_F(ParkClaim, ARecalledParkWhoseLinesMakeUpAComboIsTakenByTheCompletion)
{
    const QString parkNo = parkOf({"MILK2L", "BREADW"});
    startSale();
    ASSERT_TRUE(recall(parkNo)) << reason().toStdString();
    finish().btnCompleteSaleClick();
    ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(column(QStringLiteral("SELECT DISTINCT PromotionCode FROM DOCDetails")),
              QStringList{QStringLiteral("COMBO")});
    EXPECT_EQ(storedLinesOf(parkNo), 2);
    EXPECT_EQ(parkRow(parkNo).left(2), QStringLiteral("I/"));
    EXPECT_TRUE(listed().isEmpty());
}

// Each way the recalled sale's working document goes without being stored.
struct GoneCase {
    const char* name;
    std::function<void(ParkClaim&)> end;
};

class TheWorkingDocumentGoes : public ParkClaim, public ::testing::WithParamInterface<GoneCase> {
public:
    // Reached from the cases, which cannot see the fixture's protected members.
    void abortTheSale()
    {
        dialogs.answerNext(true);
        entry().lCanExit = true;
        entry().Abort();
        ASSERT_TRUE(view().CloseRequested);
        ssl_EndSale();
    }
    void nextSale() { startSale(); }
    void restart()
    {
        // A new process knows nothing of the last recall; its first sale empties the tables.
        ParkImport() = TParkImport();
        startSale();
    }
    void deleteTheRecalledLinesAndSellAnother()
    {
        for (const char* code : {"MILK", "BREAD"})
            ASSERT_TRUE(entry().Delete_Line(recIdOf(QString::fromLatin1(code))));
        scan(QStringLiteral("CRATE"));
        finish().btnCompleteSaleClick();
        endFinish();
        ASSERT_EQ(count(QStringLiteral("DOCHeader")), 1) << errorCodes().join(QLatin1Char(',')).toStdString();
    }
};

TEST_P(TheWorkingDocumentGoes, AndTheParkIsListedAgainWhole)
{
    const QString parkNo = parkOf({"MILK", "BREAD"});
    startSale();
    ASSERT_TRUE(recall(parkNo)) << reason().toStdString();
    GetParam().end(*this);
    EXPECT_EQ(parkRow(parkNo).left(2), QStringLiteral("A/"));
    EXPECT_EQ(listed(), QStringList{parkNo});
    EXPECT_EQ(parkLines(parkNo), 2);
    EXPECT_EQ(storedLinesOf(parkNo), 0);

    // And it comes into the next sale as it was parked.
    startSale();
    ASSERT_TRUE(recall(parkNo)) << reason().toStdString();
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("MILK 1 11.5"), QStringLiteral("BREAD 1 23")}));
    EXPECT_EQ(parkRow(parkNo), QStringLiteral("A/") + working());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TheWorkingDocumentGoes,
    ::testing::Values(
        GoneCase{"Abort", [](ParkClaim& t) { static_cast<TheWorkingDocumentGoes&>(t).abortTheSale(); }},
        GoneCase{"NextSaleStart", [](ParkClaim& t) { static_cast<TheWorkingDocumentGoes&>(t).nextSale(); }},
        GoneCase{"Restart", [](ParkClaim& t) { static_cast<TheWorkingDocumentGoes&>(t).restart(); }},
        GoneCase{"CompletedWithoutItsLines",
                 [](ParkClaim& t) { static_cast<TheWorkingDocumentGoes&>(t).deleteTheRecalledLinesAndSellAnother(); }}),
    [](const ::testing::TestParamInfo<GoneCase>& i) { return std::string(i.param.name); });

TEST_F(ParkClaim, ARecalledSaleParkedAgainTakesTheFirstParkWithTheSecond)
{
    const QString first = parkOf({"MILK", "BREAD"});
    startSale();
    ASSERT_TRUE(recall(first)) << reason().toStdString();
    ASSERT_TRUE(st_UpdateHeaderTotals());
    ASSERT_TRUE(sps_ParkSale()) << Glob().LastErrorText.toStdString();
    const QString second = ParkNumber();
    EXPECT_EQ(parkRow(first).left(2), QStringLiteral("I/"));
    EXPECT_EQ(listed(), QStringList{second});
    EXPECT_EQ(parkLines(second), 2);
}

// Another till's open sale holds the park: refused, naming that till, until its working
// document is gone.
TEST_F(ParkClaim, AParkHeldAtAnotherTillIsRefusedUntilThatSaleEnds)
{
    const QString parkNo = parkOf({"MILK", "BREAD"});
    insert("TempHeader", {{"CO", Glob().SessionCO},
                          {"Branch", Glob().DebtorBranch},
                          {"TillNo", "02"},
                          {"TxTp", "POSCSH"},
                          {"DocNo", "T0777"}});
    exec(QStringLiteral("UPDATE POSParkHeader SET ClaimTill = '02', ClaimDocNo = 'T0777' WHERE DocNo = ?"), {parkNo});
    startSale();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(recall(parkNo));
    EXPECT_EQ(reason(), kRecallHeldElsewhere.arg(parkNo, QStringLiteral("02")));
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(parkRow(parkNo), QStringLiteral("A/02/T0777"));

    exec(QStringLiteral("DELETE FROM TempHeader WHERE TillNo = '02'"));
    EXPECT_EQ(listed(), QStringList{parkNo});
    ASSERT_TRUE(recall(parkNo)) << reason().toStdString();
    EXPECT_EQ(parkRow(parkNo), QStringLiteral("A/") + working());
}

// Two tills recall the park at once: the other till's recall commits between this one's read
// of the park and its commit. This one is refused and no line of the park comes in.
TEST_F(ParkClaim, OfTwoTillsRecallingOneParkAtOnceOneGetsItAndTheOtherIsTold)
{
    const QString parkNo = parkOf({"MILK", "BREAD"});
    startSale();
    scan(QStringLiteral("CRATE"));
    std::unique_ptr<TtData> other = secondConnection(QStringLiteral("till02"));
    ASSERT_TRUE(other);
    bool raced = false;
    sfg_SetStatementTap(tData(), [&](const SqlStatement& s) {
        if (raced || !s.sql().startsWith(QLatin1String("SELECT MAX(LineNo)")))
            return;
        raced = true;
        SqlBatch theirs;
        theirs.add(QStringLiteral("INSERT INTO TempHeader (CO, Branch, TillNo, TxTp, DocNo) VALUES (?, ?, ?, ?, ?)"),
                   {Glob().SessionCO, Glob().DebtorBranch, QStringLiteral("02"), QStringLiteral("POSCSH"),
                    QStringLiteral("T0888")});
        theirs.add(QStringLiteral("UPDATE POSParkHeader SET ClaimTill = ?, ClaimDocNo = ? WHERE DocNo = ?"),
                   {QStringLiteral("02"), QStringLiteral("T0888"), parkNo});
        EXPECT_TRUE(other->til_ExecSQL(theirs, false)) << Glob().LastErrorText.toStdString();
    });
    EXPECT_FALSE(recall(parkNo));
    sfg_SetStatementTap(tData(), {});
    ASSERT_TRUE(raced);
    EXPECT_EQ(reason(), kRecallTaken.arg(parkNo));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("CRATE 1 5.75")});
    EXPECT_EQ(parkRow(parkNo), QStringLiteral("A/02/T0888"));
}

} // namespace
