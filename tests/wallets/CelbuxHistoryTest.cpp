/*
 * Drives the Celbux payment history, details and reversal screens against a scripted wallet
 * service, then checks what was sent, shown and audited. Modal screens block their opener, so the
 * fixture installs one handler that answers a screen as it opens and passes the history and
 * details screens to hooks set by the test. The order is therefore fixed: script the service
 * answers, set the hooks, open the history, and afterwards check the recorded requests, dialogs
 * and audit rows. The last two tests call the date and list reading rules directly, with no screen
 * or service.
 */
#include "core/MainFormTestEnv.h"
#include "core/SysDebugLogs.h"
#include "core/screens/WQM810T.h"
#include "platform/ui/TillStatusBar.h"
#include "support/FakeWalletService.h"
#include "support/RefusedWrites.h"
#include "wallets/CelbuxTestEnv.h"
#include "wallets/CelbuxTillTestEnv.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/CelbuxHistory.h"
#include "wallets/wallet/screens/WQM151TC.h"
#include "wallets/wallet/screens/WQM151TD.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// One transaction as the service lists it.
QJsonObject listed(const char* type, int cents, const char* state, const char* tid = "7001",
                   const char* date = "2026/03/04", const char* time = "09:05")
{
    // Amounts are in cents, so 12345 stands for 123.45. ReverseID is null and ConfirmID is left
    // out altogether, which lets the grid test check that both cases give an empty cell.
    return QJsonObject{{QStringLiteral("Date"), QLatin1String(date)},
                       {QStringLiteral("Time"), QLatin1String(time)},
                       {QStringLiteral("Type"), QLatin1String(type)},
                       {QStringLiteral("Amount"), cents},
                       {QStringLiteral("From"), QStringLiteral("0821234567")},
                       {QStringLiteral("FromType"), QStringLiteral("s")},
                       {QStringLiteral("Recipient"), QStringLiteral("Brevant Hardware")},
                       {QStringLiteral("RecipientType"), QStringLiteral("M")},
                       {QStringLiteral("State"), QLatin1String(state)},
                       {QStringLiteral("TID"), QLatin1String(tid)},
                       {QStringLiteral("Comms"), 150},
                       {QStringLiteral("ReverseID"), QJsonValue::Null},
                       {QStringLiteral("Reference"), QStringLiteral("20260304090500111")},
                       {QStringLiteral("Metadata"), QStringLiteral("Jane Cashier")}};
}

// The demo till started by its supervisor, the Celbux parameters pointing at a fake service on
// 127.0.0.1; the history, details and supervisor screens are driven by the test.
class CelbuxHistory : public CelbuxTillTest {
protected:
    // Builds on the base till, sets the currency and rights the tests count on, and installs the
    // screen handler last, so it is in place before a test opens its first screen.
    void SetUp() override
    {
        CelbuxTillTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // test the set-up would go on with a half-built till.
        if (HasFatalFailure())
            return;
        // The tests expect "$" in the grid and USD with its rate on the details screen; one test
        // overrides this parameter with a currency that has no symbol.
        setTillParam("SYS", 175, QStringLiteral("USD"));
        setTillParam("SYS", 219, QStringLiteral("VT1"));
        // The administrators may authorise the reversal (as in the demo set); here the
        // supervisors' group may not.
        exec(QStringLiteral("DELETE FROM SYSGrpAccess WHERE CO = ? AND UserGroup = ? AND ModCode = ? AND AccessNo = ?"),
             {QStringLiteral("01"), QStringLiteral("SUPERVISOR"), QStringLiteral("TIL"), 7});
        // Chooses the reaction by the class of the screen. The calls nest: VIEW clicked in
        // onHistory opens the details while onHistory is still running, and REVERSE NOW clicked in
        // onDetails opens the supervisor screen in the same way.
        onScreen = [this](QDialog& d) {
            if (auto* h = qobject_cast<TfrmWQM151TC*>(&d)) {
                history = h;
                // Fired by hand, so the work hanging on the timer is done before onHistory looks
                // at the rows, with no waiting on the clock.
                h->Timer1->fire();
                if (onHistory)
                    onHistory(*h);
            } else if (auto* t = qobject_cast<TfrmWQM151TD*>(&d)) {
                // Counted before the hook runs, so a test can prove that the details did not open
                // at all by finding zero here.
                ++detailsShown;
                if (onDetails)
                    onDetails(*t);
                if (t->reversal)
                    outcome = t->reversal->ErrorText;
                // Read after onDetails has driven the screen, and kept here because the dialog may
                // be gone by the time the test checks the result.
                detailsResult = t->result;
            } else if (auto* m = qobject_cast<TfrmWQM150T*>(&d)) {
                // This screen and the next are merely steps on the way from the main menu; one key
                // each moves on to the following screen.
                QTest::keyClick(m, Qt::Key_F2);
            } else if (auto* c = qobject_cast<TfrmWQM151T*>(&d)) {
                QTest::keyClick(c, Qt::Key_F4);
            } else if (auto* s = qobject_cast<TfrmWQM810T*>(&d)) {
                // Keeps what the caller demanded as one string, for example "TIL 7 Y" for module
                // TIL, access number 7 and a forced log-in.
                supervisorAsked << QStringLiteral("%1 %2 %3").arg(s->xModCode).arg(s->xAccessNo).arg(s->xForceLogIn);
                // An empty code leaves the screen untouched, which stands for a supervisor who
                // cancels.
                if (!supervisorCode.isEmpty()) {
                    s->edSuperCode->setText(supervisorCode);
                    s->edSuperPswd->setText(supervisorPassword);
                    s->btnProceed->click();
                }
            } else {
                // A screen nobody planned for fails the test by name instead of passing unnoticed.
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
            }
        };
    }
    // Scripts the answer to one search. Calls add up in order, so a test that searches twice
    // scripts two answers before opening the history.
    void answerList(const QJsonArray& list)
    {
        service.script(QStringLiteral("payments"),
                       FakeHttpAnswer::json(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    }
    // Runs the whole visit to the history screen; it returns once the screen has closed, so checks
    // on live widgets belong in the hooks.
    void openHistory()
    {
        TfrmWQM151TC w;
        ui::execModal(w);
        // The screen is a local variable about to be destroyed, so grid() and shown() may be used
        // only while it is open.
        history = nullptr;
    }
    // Opens the history on `list`, VIEWs the first row and runs `drive` on the details.
    void viewFirst(const QJsonArray& list, std::function<void(TfrmWQM151TD&)> drive)
    {
        // Answer and both hooks must be set before openHistory, since that call plays the entire
        // scenario before it returns.
        answerList(list);
        onHistory = [](TfrmWQM151TC& h) { h.btnViewTransaction->click(); };
        onDetails = std::move(drive);
        openHistory();
    }
    // REVERSE NOW, the supervisor answering, the cashier answering `yes`.
    void reverseNow(TfrmWQM151TD& d, bool yes = true)
    {
        // The answer is queued before the click because the click runs the supervisor check, the
        // question and the requests before it returns.
        dialogs.answerNext(yes);
        d.btnReverseNow->click();
    }
    QString shown(int row, int column) const
    {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QTableWidget* grid() const { return history->grdLines; }
    // Goes through the whole log without stopping, so the last dialog with the code is found; null
    // means none was shown, and callers assert on that before reading the message.
    const ShownDialog* shownCode(const QString& code) const
    {
        const ShownDialog* found = nullptr;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.code == code)
                found = &d;
        return found;
    }
    // Counts the audit rows carrying the reversal's form code, leaving out rows other till
    // functions may have written.
    int audits()
    {
        return column(QStringLiteral("SELECT COUNT(*) FROM SysAudit WHERE FormCode = ?"), {kReversalTxTp})
            .value(0)
            .toInt();
    }
    // The columns of the one reversal audit row, "|" between them.
    QString audit(std::initializer_list<const char*> columns)
    {
        // Reads the first matching row, so tests that care about there being exactly one check
        // audits() as well.
        TillQuery q(QStringLiteral("SELECT * FROM SysAudit WHERE FormCode = ?"), {kReversalTxTp}, db());
        if (!q.first())
            return QStringLiteral("<no row>");
        QStringList out;
        // Values are trimmed before joining, so padding in a database column does not spoil the
        // comparison.
        for (const char* c : columns)
            out << q.str(QLatin1String(c)).trimmed();
        return out.join(QLatin1Char('|'));
    }
    // What the reversal must leave alone: no document, payment, trigger or till total.
    QString tillState()
    {
        // Joins row counts and totals into one string that is compared before and after a
        // reversal; a change in any one part makes the strings differ.
        return QStringList{QString::number(count(QStringLiteral("DOCHeader"))),
                           QString::number(count(QStringLiteral("DOCPayments"))),
                           QString::number(count(QStringLiteral("SVRTrig"))),
                           QString::number(count(QStringLiteral("TempPayments"))),
                           column(QStringLiteral("SELECT Cash FROM POSTillMaster")).join(QLatin1Char(',')),
                           column(QStringLiteral("SELECT Wallets FROM POSTillMaster")).join(QLatin1Char(','))}
            .join(QLatin1Char('|'));
    }

    // Set by the screen handler and valid only while the history is open; grid() reads through it
    // without a null check.
    TfrmWQM151TC* history = nullptr;
    // Runs once per opened history, after the timer has fired; left empty, the screen just opens
    // and closes.
    std::function<void(TfrmWQM151TC&)> onHistory;
    std::function<void(TfrmWQM151TD&)> onDetails;
    int detailsShown = 0;
    // Starts as None and is overwritten by each details screen, so it tells of the latest one
    // opened.
    TfrmWQM151TD::Result detailsResult = TfrmWQM151TD::Result::None;
    QString outcome;
    QStringList supervisorAsked;
    // By default the supervisor screen is answered by an administrator, whose group holds the
    // right to reverse; tests of a refusal replace both values.
    QString supervisorCode = QStringLiteral("ADMIN");
    QString supervisorPassword = QStringLiteral("admin");
};

// ---- the request ----

TEST_F(CelbuxHistory, TheFirstSearchAsksForTodayOfEveryTypeOnceWithoutPaging)
{
    // A list as long as the limit is the case where a paging client would ask for more, so the
    // single request checked below proves that none follows.
    QJsonArray hundred;
    // The temporary byte array lives until the end of the full expression, by which time listed()
    // has copied its text into the JSON object.
    for (int i = 0; i < kHistoryLimit; ++i)
        hundred << listed("Pay", 100 + i, "Success", QByteArray::number(8000 + i).constData());
    answerList(hundred);
    openHistory();
    ASSERT_EQ(service.paths(), QStringList{QStringLiteral("payments")});
    const FakeHttpRequest& r = service.peer.requests.first();
    EXPECT_EQ(r.path, "/payments?ns=brevant");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-SECRET");
    // The body is compared as exact text, which works because QJsonObject keeps its keys sorted.
    // The till's day is 2026/05/14, and the range runs from its 00:00 to its 23:59.
    EXPECT_EQ(r.body, R"({"DateFrom":"2026/05/14 00:00","DateTo":"2026/05/14 23:59","Limit":100,"Metadata":"",)"
                      R"("Offset":"","StoreID":"ST-9","TransactionType":"All"})");
}

TEST_F(CelbuxHistory, SearchSendsTheChosenRangeAndType)
{
    // Two answers are needed: one for the search made on opening and one for the SEARCH button.
    answerList({});
    answerList({});
    onHistory = [](TfrmWQM151TC& h) {
        h.edDateFrom->setDate(QDate(2026, 1, 1));
        h.edDateTo->setDate(QDate(2026, 1, 31));
        h.cmbType->setCurrentText(QStringLiteral("Voucher Merchant"));
        h.btnSearch->click();
    };
    openHistory();
    ASSERT_EQ(service.requestsTo(QStringLiteral("payments")).size(), 2);
    // The index counts from zero, so 1 is the button's request; request 0 carried the defaults.
    const QJsonObject sent = service.body(QStringLiteral("payments"), 1);
    EXPECT_EQ(sent.value(QStringLiteral("DateFrom")).toString(), QStringLiteral("2026/01/01 00:00"));
    EXPECT_EQ(sent.value(QStringLiteral("DateTo")).toString(), QStringLiteral("2026/01/31 23:59"));
    EXPECT_EQ(sent.value(QStringLiteral("TransactionType")).toString(), QStringLiteral("Voucher Merchant"));
    EXPECT_EQ(sent.value(QStringLiteral("Limit")).toInt(), 100);
    EXPECT_EQ(sent.value(QStringLiteral("Offset")).toString(), QString());
}

TEST_F(CelbuxHistory, OpeningSettlesAWithdrawalAnEarlierScreenConfirmedButNeverRecorded)
{
    // Leaves behind a withdrawal that was confirmed but not closed, as if an earlier screen had
    // stopped halfway.
    TInFlightRequest r;
    r.Kind = kWalletInFlightKind;
    r.Issuer = kCelbuxIssuer;
    r.Reference = QStringLiteral("20260514090000001");
    r.TxTp = QStringLiteral("POSWLW");
    r.TempDocNo = QStringLiteral("T0001");
    r.TranType = QStringLiteral("WITHDRAW");
    r.Amount = 50;
    ASSERT_TRUE(sfg_RecordInFlight(r)) << Glob().LastErrorText.toStdString();
    // Marking looks the request up by kind and reference, so it must come after the recording;
    // 6001 is the transaction that the settlement has to reverse.
    ASSERT_TRUE(
        sfg_MarkInFlightTransaction(kWalletInFlightKind, r.Reference, QStringLiteral("C"), QStringLiteral("6001")));
    answerList({});
    openHistory();
    // The order matters: the leftover withdrawal is reversed and that reversal confirmed before
    // the list is asked for.
    EXPECT_EQ(service.paths(),
              (QStringList{QStringLiteral("reverse"), QStringLiteral("confirm"), QStringLiteral("payments")}));
    EXPECT_EQ(service.body(QStringLiteral("reverse")).value(QStringLiteral("TID")).toString(), QStringLiteral("6001"));
    // The settled request is removed, so a later opening finds nothing left to reverse.
    EXPECT_EQ(count(QStringLiteral("SysInFlightRequests")), 0);
}

// ---- the grid ----

TEST_F(CelbuxHistory, TheGridShowsTheListInItsOrderWithItsDisplayRules)
{
    // The amounts try two decimals, thousands separators and a single cent; the states mix upper
    // and lower case on purpose, as the colours must not depend on case.
    answerList({listed("Deposit", 12345, "Success", "7001"), listed("Withdraw", 123456789, "FAILED", "7002"),
                listed("Pay", 500, "reversed", "7003"), listed("Buy", 1, "Pending", "7004")});
    // The checks sit in a hook, and a hook that is not called fails nothing; this flag proves that
    // they ran.
    bool checked = false;
    onHistory = [&](TfrmWQM151TC& h) {
        checked = true;
        // A fatal assertion here leaves just the lambda, which is enough to keep the cell checks
        // below from reading rows that do not exist.
        ASSERT_EQ(h.grdLines->rowCount(), 4);
        EXPECT_EQ(h.lblTotalRows->text(), QStringLiteral("4 total records(s)"));
        EXPECT_FALSE(h.lblTotalRows->isHidden());
        EXPECT_EQ(shown(0, hcDateTime), QStringLiteral("2026/03/04 09:05"));
        EXPECT_EQ(shown(0, hcType), QStringLiteral("Deposit"));
        EXPECT_EQ(shown(0, hcAmount), QStringLiteral("$ 123.45"));
        // The cell also carries the bare amount, without symbol or separators, for code that needs
        // the number rather than the shown text.
        EXPECT_EQ(h.grdLines->item(0, hcAmount)->data(Qt::UserRole).toString(), QStringLiteral("123.45"));
        EXPECT_EQ(shown(1, hcAmount), QStringLiteral("$ 1,234,567.89"));
        EXPECT_EQ(shown(3, hcAmount), QStringLiteral("$ 0.01"));
        // The sender was listed as "s" and the recipient as "M"; the grid spells both out.
        EXPECT_EQ(shown(0, hcFromType), QStringLiteral("Subscriber"));
        EXPECT_EQ(shown(0, hcRecipientType), QStringLiteral("Merchant"));
        EXPECT_EQ(shown(0, hcTID), QStringLiteral("7001"));
        EXPECT_EQ(shown(2, hcTID), QStringLiteral("7003"));
        EXPECT_EQ(shown(0, hcComms), QStringLiteral("150"));
        // A null member and an absent one, ConfirmID on the next line, both show as empty text.
        EXPECT_EQ(shown(0, hcReverseID), QString());
        EXPECT_EQ(shown(0, hcConfirmID), QString());
        EXPECT_EQ(shown(0, hcReference), QStringLiteral("20260304090500111"));
        // This hidden column holds the listed element as JSON text, so the full transaction stays
        // with its row.
        const QJsonObject object = QJsonDocument::fromJson(shown(0, hcObject).toUtf8()).object();
        EXPECT_EQ(object.value(QStringLiteral("TID")).toString(), QStringLiteral("7001"));
        // Visibility follows the column order: those before hcRecipientType show, and it and those
        // after it are hidden. A column added in between changes this check.
        for (int c = 0; c < hcColumnCount; ++c)
            EXPECT_EQ(h.grdLines->isColumnHidden(c), c >= hcRecipientType) << c;
        EXPECT_EQ(h.grdLines->horizontalHeaderItem(hcTID)->text(), QStringLiteral("Transaction #ID"));
        EXPECT_EQ(h.grdLines->horizontalHeaderItem(hcObject)->text(), QStringLiteral("Transaction Object"));

        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < hcColumnCount; ++c) {
                const QTableWidgetItem* item = h.grdLines->item(r, c);
                EXPECT_EQ(item->textAlignment(), int(Qt::AlignCenter));
                // Rows are striped by index: 0 and 2 are white, 1 and 3 light grey.
                EXPECT_EQ(item->background().color(), r % 2 == 0 ? QColor(255, 255, 255) : QColor(240, 240, 240));
                // The state column has colours of its own, checked separately below.
                if (c != hcState) {
                    EXPECT_EQ(item->foreground().color(), QColor(9, 9, 11)) << r << "," << c;
                    EXPECT_FALSE(item->font().bold());
                }
            }
        struct StateLook {
            int row;
            QColor colour;
            bool bold;
        };
        // Success is green, FAILED red and reversed grey, all three bold; Pending, a state without
        // a look of its own, keeps the ordinary colour and weight.
        for (const StateLook& s : {StateLook{0, QColor(0, 128, 0), true}, StateLook{1, QColor(255, 0, 0), true},
                                   StateLook{2, QColor(128, 128, 128), true}, StateLook{3, QColor(9, 9, 11), false}}) {
            const QTableWidgetItem* item = h.grdLines->item(s.row, hcState);
            EXPECT_EQ(item->foreground().color(), s.colour) << s.row;
            EXPECT_EQ(item->font().bold(), s.bold) << s.row;
        }
        EXPECT_EQ(h.sbStatus->panelText(2), QStringLiteral("Celbux payment history loaded."));
    };
    openHistory();
    EXPECT_TRUE(checked);
}

TEST_F(CelbuxHistory, ACurrencyWithoutASymbolShowsItsCodeAndOtherPartyTypesStayAsSent)
{
    // Set before the history opens, so that the screen finds the new currency when it works out
    // its symbol.
    setTillParam("SYS", 175, QStringLiteral("ZAR"));
    QJsonObject t = listed("Deposit", 9999, "Success");
    // "W" has no word of its own and passes through unchanged, while the lower case "m" is still
    // read as Merchant.
    t.insert(QStringLiteral("FromType"), QStringLiteral("W"));
    t.insert(QStringLiteral("RecipientType"), QStringLiteral("m"));
    answerList({t});
    onHistory = [&](TfrmWQM151TC& h) {
        EXPECT_EQ(h.sCCYSymbol, QStringLiteral("ZAR"));
        // 9999 cents become 99.99, with the currency code standing where the symbol would be.
        EXPECT_EQ(shown(0, hcAmount), QStringLiteral("ZAR 99.99"));
        EXPECT_EQ(shown(0, hcFromType), QStringLiteral("W"));
        EXPECT_EQ(shown(0, hcRecipientType), QStringLiteral("Merchant"));
    };
    openHistory();
}

TEST_F(CelbuxHistory, AnEmptyListLeavesTheBlankRowWhichViewDoesNotOpen)
{
    answerList({});
    onHistory = [&](TfrmWQM151TC& h) {
        // The grid keeps one blank row for an empty list, so its row count is not the number of
        // transactions; the label tells that.
        EXPECT_EQ(h.grdLines->rowCount(), 1);
        EXPECT_EQ(shown(0, hcDateTime), QString());
        EXPECT_EQ(h.lblTotalRows->text(), QStringLiteral("0 total records(s)"));
        // The blank row can be selected like any other, so VIEW has to notice that it holds no
        // transaction and say so.
        h.btnViewTransaction->click();
    };
    openHistory();
    EXPECT_EQ(detailsShown, 0);
    const ShownDialog* said = shownCode(QStringLiteral("151CT-003"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->message.contains(kReversalNoTransaction)) << said->message.toStdString();
}

TEST_F(CelbuxHistory, ARefusedSearchSaysWhyAndKeepsTheEarlierRows)
{
    answerList({listed("Deposit", 100, "Success", "7001"), listed("Pay", 200, "Success", "7002")});
    // Scripted second, so the search on opening gets the two rows and the button's search gets the
    // refusal.
    service.script(QStringLiteral("payments"), FakeWalletService::refused(-4, QStringLiteral("bad store")));
    onHistory = [&](TfrmWQM151TC& h) {
        h.btnSearch->click();
        // The old rows survive the refusal, and both buttons come back so the cashier can search
        // again or view what is there.
        EXPECT_EQ(h.grdLines->rowCount(), 2);
        EXPECT_EQ(shown(1, hcTID), QStringLiteral("7002"));
        EXPECT_TRUE(h.btnSearch->isEnabled());
        EXPECT_TRUE(h.btnViewTransaction->isEnabled());
    };
    openHistory();
    const ShownDialog* said = shownCode(QStringLiteral("151CT-001"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->message.contains(TSysCelbuxAPI::StatusCodeToMessage(-4))) << said->message.toStdString();
}

TEST_F(CelbuxHistory, AnElementThatIsNotAnObjectStopsTheFillingClearly)
{
    // The number 42 is the second of three elements; the valid one after it shows whether reading
    // goes on past the bad one.
    answerList({listed("Deposit", 100, "Success", "7001"), QJsonValue(42), listed("Pay", 200, "Success", "7003")});
    onHistory = [&](TfrmWQM151TC& h) {
        // Reading stops at the bad element: row 7001 stays, 7003 is not added, and grid, row list
        // and label agree on 1.
        EXPECT_EQ(h.grdLines->rowCount(), 1);
        EXPECT_EQ(shown(0, hcTID), QStringLiteral("7001"));
        EXPECT_EQ(h.rows().size(), 1);
        EXPECT_EQ(h.lblTotalRows->text(), QStringLiteral("1 total records(s)"));
    };
    openHistory();
    const ShownDialog* said = shownCode(QStringLiteral("151CT-002"));
    ASSERT_NE(said, nullptr);
    // The message counts elements from one, so index 1 is called transaction 2.
    EXPECT_TRUE(said->message.contains(QStringLiteral("Celbux transaction 2 of 3 is not a JSON object")))
        << said->message.toStdString();
}

TEST_F(CelbuxHistory, ViewOfARowWhoseDateDoesNotReadSaysWhyAndOpensNothing)
{
    answerList({listed("Deposit", 100, "Success", "7001", "04-03-2026", "09:05")});
    // Return in the grid does the same as VIEW, so this covers the keyboard route as well.
    onHistory = [](TfrmWQM151TC& h) { QTest::keyClick(h.grdLines, Qt::Key_Return); };
    openHistory();
    EXPECT_EQ(detailsShown, 0);
    const ShownDialog* said = shownCode(QStringLiteral("151CT-003"));
    ASSERT_NE(said, nullptr);
    // The list sends date and time apart; the message quotes them joined by a space, as they were
    // read.
    EXPECT_TRUE(said->message.contains(QStringLiteral("\"04-03-2026 09:05\""))) << said->message.toStdString();
}

// ---- the details ----

TEST_F(CelbuxHistory, ViewPassesTheSelectedTransactionToTheDetails)
{
    // The transaction wanted is second in the list, so passing on the first row by mistake would
    // show up in every value that differs.
    answerList(
        {listed("Pay", 100, "Success", "7001"), listed("Deposit", 12345, "Success", "7002", "2026/12/31", "23:59")});
    onHistory = [](TfrmWQM151TC& h) {
        h.grdLines->setCurrentCell(1, 0);
        h.btnViewTransaction->click();
    };
    bool checked = false;
    onDetails = [&](TfrmWQM151TD& d) {
        checked = true;
        EXPECT_DOUBLE_EQ(d.xAmount, 123.45);
        EXPECT_EQ(d.xCCYCode, QStringLiteral("USD"));
        // The list carries no exchange rate, so this value has to come from the till's own data
        // for USD.
        EXPECT_DOUBLE_EQ(d.xCCYRate, 18.25);
        EXPECT_EQ(d.xTID, QStringLiteral("7002"));
        EXPECT_EQ(d.xReference, QStringLiteral("20260304090500111"));
        EXPECT_EQ(d.edTID->text(), QStringLiteral("7002"));
        EXPECT_EQ(d.lblCurrency->text(), QStringLiteral("USD "));
        EXPECT_EQ(d.edAmount->text(), QStringLiteral("123.45"));
        // Built from "2026/12/31" and "23:59", which also covers the last month and day of a year.
        EXPECT_EQ(d.lblDate->text(), QStringLiteral("23:59 December 31 2026"));
        EXPECT_EQ(d.lblType->text(), QStringLiteral("Deposit (Success)"));
        EXPECT_EQ(d.lblFromType->text(), QStringLiteral("FROM TYPE: SUBSCRIBER"));
        EXPECT_EQ(d.lblRecipientType->text(), QStringLiteral("RECIPIENT TYPE: MERCHANT"));
        EXPECT_EQ(d.edFrom->text(), QStringLiteral("0821234567"));
        EXPECT_EQ(d.edRecipient->text(), QStringLiteral("Brevant Hardware"));
        // The details are for reading; the reversal uses the values handed over by the history,
        // not typed ones.
        EXPECT_TRUE(d.edTID->isReadOnly());
        EXPECT_TRUE(d.edAmount->isReadOnly());
    };
    openHistory();
    EXPECT_TRUE(checked);
    EXPECT_EQ(detailsShown, 1);
}

// One combination of type and state with the expected offer. The name becomes part of the test's
// name, for which GoogleTest accepts letters and digits but no spaces.
struct OfferCase {
    const char* name;
    const char* type;
    const char* state;
    bool offered;
};

// Adds a parameter to the history fixture, so every case runs with a fresh till and service.
class CelbuxReverseOffer : public CelbuxHistory, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(CelbuxReverseOffer, IsMadeForTheReversibleTypesNotYetReversed)
{
    const OfferCase& oc = GetParam();
    bool red = false;
    viewFirst({listed(oc.type, 1000, oc.state)}, [&](TfrmWQM151TD& d) {
        // isHidden tells whether the button itself was hidden, which does not depend on its window
        // being on the screen at that moment.
        EXPECT_EQ(!d.btnReverseNow->isHidden(), oc.offered);
        EXPECT_EQ(d.btnReverseNow->isEnabled(), oc.offered);
        // Kept in a local because the label is gone once viewFirst returns.
        red = d.lblType->styleSheet().contains(QStringLiteral("255, 0, 0"));
        // F10 on a transaction not offered does nothing at all.
        QTest::keyClick(&d, Qt::Key_F10);
    });
    // The type turns red exactly for a reversed transaction, in either case of letters, and not
    // merely because no offer is made: Pay is not offered and not red.
    EXPECT_EQ(red, QString::fromLatin1(oc.state).compare(QLatin1String("Reversed"), Qt::CaseInsensitive) == 0);
    // The supervisor screen is the first step of a reversal, so its being asked shows whether F10
    // started one.
    EXPECT_EQ(supervisorAsked.isEmpty(), !oc.offered);
}

// The type is matched whole and in any case: "withdraw" is offered, "EFT" is not although "EFT In"
// is. A failed or empty state does not stop the offer, a reversed one does.
INSTANTIATE_TEST_SUITE_P(Types, CelbuxReverseOffer,
                         ::testing::Values(OfferCase{"Deposit", "Deposit", "Success", true},
                                           OfferCase{"WithdrawAnyCase", "withdraw", "Failed", true},
                                           OfferCase{"VoucherMerchant", "Voucher Merchant", "Success", true},
                                           OfferCase{"EftIn", "EFT In", "Success", true},
                                           OfferCase{"ReverseClosure", "Reverse Closure", "", true},
                                           OfferCase{"Pay", "Pay", "Success", false},
                                           OfferCase{"EftListedType", "EFT", "Success", false},
                                           OfferCase{"ReversedLowerCase", "Deposit", "reversed", false},
                                           OfferCase{"ReversedTransfer", "Transfer", "Reversed", false}),
                         [](const ::testing::TestParamInfo<OfferCase>& i) { return std::string(i.param.name); });

// ---- REVERSE NOW ----

TEST_F(CelbuxHistory, AReversalAsksASupervisorWhateverTheUsersRightThenReversesConfirmsAndAudits)
{
    // The user at the till may reverse payments himself; the supervisor is asked all the same.
    exec(QStringLiteral("INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES (?, ?, ?, ?, ?)"),
         {QStringLiteral("01"), QStringLiteral("SUPERVISOR"), QStringLiteral("TIL"), 7, QStringLiteral("Y")});
    // Taken after the right is granted and before the history opens, so a difference at the end
    // can come only from the visit itself.
    const QString before = tillState();
    viewFirst({listed("Deposit", 12345, "Success", "7001")}, [&](TfrmWQM151TD& d) { reverseNow(d); });
    // Asked exactly once and with a forced log-in, although the user's own group now holds the
    // right.
    EXPECT_EQ(supervisorAsked, QStringList{QStringLiteral("TIL 7 Y")});
    EXPECT_EQ(detailsResult, TfrmWQM151TD::Result::OK);
    ASSERT_EQ(service.paths(),
              (QStringList{QStringLiteral("payments"), QStringLiteral("reverse"), QStringLiteral("confirm")}));
    const QJsonObject reverse = service.body(QStringLiteral("reverse"));
    EXPECT_EQ(reverse.value(QStringLiteral("TID")).toString(), QStringLiteral("7001"));
    // The reversal names the original twice: by its transaction number and, as OldReference, by
    // the reference it was listed with.
    EXPECT_EQ(reverse.value(QStringLiteral("OldReference")).toString(), QStringLiteral("20260304090500111"));
    EXPECT_EQ(reverse.value(QStringLiteral("StoreID")).toString(), QStringLiteral("ST-9"));
    const QString reference = reverse.value(QStringLiteral("Reference")).toString();
    // The reversal gets a reference of its own, as long as the one in the sample transaction.
    EXPECT_EQ(reference.size(), 17);
    const QJsonObject confirm = service.body(QStringLiteral("confirm"));
    // Minus one marks the confirmation of a reversal that went through; the release after a
    // refused one sends 0 instead.
    EXPECT_EQ(confirm.value(QStringLiteral("Amount")).toInt(), -1);
    // The reversal's own transaction is the one confirmed.
    const QString reversalTid = confirm.value(QStringLiteral("TID")).toString();
    EXPECT_FALSE(reversalTid.isEmpty());
    EXPECT_NE(reversalTid, QStringLiteral("7001"));
    EXPECT_EQ(confirm.value(QStringLiteral("OldReference")).toString(), QString());
    // The confirmation is a request in its own right, so it must not reuse the reversal's
    // reference.
    EXPECT_NE(confirm.value(QStringLiteral("Reference")).toString(), reference);
    bool told = false;
    for (const ShownDialog& d : sfg_DialogLog())
        told = told || said(d) == QStringLiteral("Celbux wallet reversal transaction successfully completed.");
    EXPECT_TRUE(told);

    EXPECT_EQ(audits(), 1);
    // Account is the supervisor who authorised it and DTOUser the user logged in at the till, so
    // both people can be traced. LinkCode holds the reversal's new reference, StockCode the
    // original transaction.
    EXPECT_EQ(audit({"Branch", "ModCode", "Account", "StockCode", "LinkCode", "FieldDesc", "OldText", "NewText",
                     "DTOUser", "DTODate"}),
              QStringLiteral("001|TIL|ADMIN|7001|%1|Deposit|Success|REVERSED|SUPER1|2026/05/14").arg(reference));
    // Both values are in currency units, not cents: 12345 becomes 123.45, and the full amount is
    // reversed.
    EXPECT_DOUBLE_EQ(audit({"OldValue"}).toDouble(), 123.45);
    EXPECT_DOUBLE_EQ(audit({"NewValue"}).toDouble(), 123.45);
    EXPECT_TRUE(audit({"Description1"}).contains(reversalTid));
    EXPECT_EQ(tillState(), before);
}

TEST_F(CelbuxHistory, FromTheMainMenuACashierReversesBehindASupervisor)
{
    answerList({listed("Withdraw", 40000, "Success", "7020")});
    // Set by hand instead of through viewFirst, because that would open the history directly and
    // skip the menus under test.
    onHistory = [](TfrmWQM151TC& h) { h.btnViewTransaction->click(); };
    onDetails = [this](TfrmWQM151TD& d) { reverseNow(d); };
    // The keys go to the main form; the screens between it and the history get theirs from the
    // fixture's handler.
    QTest::keyClick(form.get(), Qt::Key_F6);
    QTest::keyClick(form.get(), Qt::Key_F4);
    EXPECT_EQ(detailsResult, TfrmWQM151TD::Result::OK);
    EXPECT_EQ(supervisorAsked, QStringList{QStringLiteral("TIL 7 Y")});
    EXPECT_EQ(service.paths(),
              (QStringList{QStringLiteral("payments"), QStringLiteral("reverse"), QStringLiteral("confirm")}));
    EXPECT_EQ(audit({"StockCode", "NewText"}), QStringLiteral("7020|REVERSED"));
}

TEST_F(CelbuxHistory, ARefusedSupervisorChangesAndSendsNothing)
{
    // Each refusal is a pair of supervisor answers. The empty code leaves the supervisor screen
    // unanswered, and SUPER1 belongs to the group that lost the right in SetUp.
    struct Refusal {
        const char* name;
        QString code, password;
    };
    // Cancelled, and a supervisor whose group lacks the right.
    for (const Refusal& r : {Refusal{"cancelled", QString(), QString()},
                             Refusal{"without the right", QStringLiteral("SUPER1"), QStringLiteral("4321")}}) {
        SCOPED_TRACE(r.name);
        supervisorCode = r.code;
        supervisorPassword = r.password;
        // Both passes share one fixture, so the records of the first are cleared; otherwise its
        // requests and supervisor calls would be counted in the second.
        supervisorAsked.clear();
        service.peer.requests.clear();
        const QString before = tillState();
        bool stayed = false;
        viewFirst({listed("Withdraw", 5000, "Success")}, [&](TfrmWQM151TD& d) {
            // Clicked directly, not through reverseNow, so that no Yes is queued for a question
            // that must not come.
            d.btnReverseNow->click();
            stayed = d.isVisible();
            // The button stays usable, so another supervisor can be called without leaving the
            // screen.
            EXPECT_TRUE(d.btnReverseNow->isEnabled());
            EXPECT_EQ(d.sbStatus->panelText(2), kReversalNotAuthorised);
        });
        EXPECT_TRUE(stayed);
        EXPECT_EQ(supervisorAsked, QStringList{QStringLiteral("TIL 7 Y")});
        EXPECT_EQ(service.paths(), QStringList{QStringLiteral("payments")});
        EXPECT_EQ(audits(), 0);
        EXPECT_EQ(tillState(), before);
        // The Yes/No question was never asked.
        EXPECT_EQ(dialogs.unansweredQuestions(), 0);
    }
    EXPECT_NE(shownCode(QStringLiteral("810-03")), nullptr);
}

TEST_F(CelbuxHistory, ACashierWhoAnswersNoSendsNothing)
{
    viewFirst({listed("Deposit", 5000, "Success")}, [&](TfrmWQM151TD& d) {
        reverseNow(d, false);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.btnReverseNow->isEnabled());
    });
    // The supervisor comes before the question, so one has been asked even though the cashier then
    // says no.
    EXPECT_EQ(supervisorAsked.size(), 1);
    EXPECT_EQ(service.paths(), QStringList{QStringLiteral("payments")});
    EXPECT_EQ(audits(), 0);
}

TEST_F(CelbuxHistory, ARefusedReversalIsReleasedAuditedAndMayBePressedAgain)
{
    // Only the reversal is scripted to fail; the confirm request that follows gets the service's
    // ordinary answer.
    service.script(QStringLiteral("reverse"), FakeWalletService::refused(-6, QStringLiteral("no such TID")));
    const QString before = tillState();
    bool again = false;
    viewFirst({listed("Transfer", 2500, "Success", "7009")}, [&](TfrmWQM151TD& d) {
        reverseNow(d);
        EXPECT_TRUE(d.isVisible());
        again = d.btnReverseNow->isEnabled();
        EXPECT_TRUE(d.btnCancel->isEnabled());
    });
    EXPECT_TRUE(again);
    EXPECT_NE(detailsResult, TfrmWQM151TD::Result::OK);
    // A refusal does not end the exchange: a confirm request still goes out to release the
    // reversal.
    ASSERT_EQ(service.paths(),
              (QStringList{QStringLiteral("payments"), QStringLiteral("reverse"), QStringLiteral("confirm")}));
    const QString reference = service.body(QStringLiteral("reverse")).value(QStringLiteral("Reference")).toString();
    const QJsonObject release = service.body(QStringLiteral("confirm"));
    // Zero amount and the refused reversal's reference as OldReference tell this release apart
    // from a real confirmation, which sends -1 and an empty OldReference.
    EXPECT_EQ(release.value(QStringLiteral("Amount")).toInt(), 0);
    EXPECT_EQ(release.value(QStringLiteral("OldReference")).toString(), reference);
    const ShownDialog* said = shownCode(QStringLiteral("151DT-001"));
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->message.contains(TSysCelbuxAPI::StatusCodeToMessage(-6))) << said->message.toStdString();
    EXPECT_EQ(audits(), 1);
    // The refused attempt is audited too, under the supervisor's name but with a new value of 0,
    // since no money was reversed.
    EXPECT_EQ(audit({"StockCode", "NewText", "Account"}), QStringLiteral("7009|REFUSED|ADMIN"));
    EXPECT_DOUBLE_EQ(audit({"NewValue"}).toDouble(), 0);
    EXPECT_TRUE(audit({"Description1"}).startsWith(QStringLiteral("Refused by Celbux: Invalid TID")));
    EXPECT_EQ(tillState(), before);
}

TEST_F(CelbuxHistory, ARefusedConfirmationIsToldAndTheReversalNotSentAgain)
{
    // Here the reversal itself succeeds and only its confirmation is refused, so the money may
    // already have moved.
    service.script(QStringLiteral("confirm"), FakeWalletService::refused(-7, QStringLiteral("later")));
    viewFirst({listed("Buy", 2500, "Success", "7010")}, [&](TfrmWQM151TD& d) {
        reverseNow(d);
        EXPECT_TRUE(d.isVisible());
        // Unlike after a refused reversal, the button stays off, because a second press could
        // reverse the same payment twice.
        EXPECT_FALSE(d.btnReverseNow->isEnabled());
        // The key must respect the disabled button as well; the count below would be 2 if it did
        // not.
        QTest::keyClick(&d, Qt::Key_F10);
    });
    EXPECT_EQ(service.requestsTo(QStringLiteral("reverse")).size(), 1);
    EXPECT_NE(shownCode(QStringLiteral("151DT-002")), nullptr);
    EXPECT_EQ(audit({"NewText"}), QStringLiteral("NOT CONFIRMED"));
    // The audit keeps the full 25.00 from 2500 cents, as the reversal was accepted, where a
    // refused one records 0.
    EXPECT_DOUBLE_EQ(audit({"NewValue"}).toDouble(), 25);
}

TEST_F(CelbuxHistory, AReversalWhoseAuditRowCannotBeWrittenWarnsButStands)
{
    // Inserts into the audit table fail for as long as this object lives, so it has to outlast the
    // whole visit.
    RefusedWrites refused(tData(), QStringLiteral("SysAudit"), RefusedWrites::Insert);
    // Without the block in place the insert would succeed, and the missing warning would look like
    // an error in the screen.
    ASSERT_TRUE(refused.isActive()) << refused.error().toStdString();
    viewFirst({listed("Deposit", 2500, "Success")}, [&](TfrmWQM151TD& d) { reverseNow(d); });
    // The service has already reversed and confirmed, so a failed audit row cannot undo the
    // result; it adds a warning instead.
    EXPECT_EQ(detailsResult, TfrmWQM151TD::Result::OK);
    bool warned = false;
    for (const ShownDialog& d : sfg_DialogLog())
        warned = warned || d.message.contains(QStringLiteral("could not be written to the till's audit trail"));
    EXPECT_TRUE(warned);
    // The failed write must not lead to a second reversal being sent.
    EXPECT_EQ(service.requestsTo(QStringLiteral("reverse")).size(), 1);
}

// ---- the rules without the screens ----

TEST(CelbuxHistoryRules, TransactionDatesReadAsYearMonthDayAndTime)
{
    // Pairs the text as listed with the text shown; an empty result means that the date could not
    // be read.
    struct Case {
        const char* text;
        const char* shown;
    };
    // Single digits are accepted for month, day and hour and padded on output, and seconds are
    // dropped. An impossible day such as 30 February, a missing time, dashes for slashes or hour
    // 24 give an empty text instead of a corrected date.
    for (const Case& c :
         {Case{"2026/03/04 09:05", "09:05 March 04 2026"}, Case{"2026/1/9 7:05", "07:05 January 09 2026"},
          Case{"2026/12/31 23:59:58", "23:59 December 31 2026"}, Case{" ", ""}, Case{"", ""},
          Case{"2026/02/30 10:00", ""}, Case{"2026/03/04", ""}, Case{"2026-03-04 09:05", ""},
          Case{"2026/03/04 24:10", ""}})
        EXPECT_EQ(FormatTransactionDate(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown)) << c.text;
}

TEST(CelbuxHistoryRules, ListMembersAbsentNullOrOfAnotherKindGiveTheirDefaults)
{
    // Each member has a kind other than the usual one, and the rest are absent, to show that one
    // odd member does not make the whole list fail.
    const QJsonObject bare{{QStringLiteral("TID"), 991},
                           {QStringLiteral("State"), QJsonValue::Null},
                           {QStringLiteral("Amount"), QStringLiteral("2500")},
                           {QStringLiteral("Comms"), 1.5},
                           {QStringLiteral("Type"), QJsonObject{}},
                           {QStringLiteral("Metadata"), true},
                           {QStringLiteral("Recipient"), QString::fromUtf8("Zoë")}};
    QList<TCelbuxHistoryRow> rows;
    QString error;
    ASSERT_TRUE(sch_ReadTransactionList({bare}, rows, error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 1);
    const TCelbuxHistoryRow& r = rows.first();
    // The row has a cell for every column even when members are absent, so indexing by column is
    // valid for any row read.
    EXPECT_EQ(r.cells.size(), hcColumnCount);
    // A number or a boolean is turned into its text, while null and an object give an empty cell.
    EXPECT_EQ(r.cells[hcTID], QStringLiteral("991"));
    EXPECT_EQ(r.cells[hcState], QString());
    EXPECT_EQ(r.cells[hcType], QString());
    EXPECT_EQ(r.cells[hcMetadata], QStringLiteral("true"));
    // An amount sent as the text "2500" is still read as cents and gives 25.00, both in the cell
    // and as a number.
    EXPECT_EQ(r.cells[hcAmount], QStringLiteral("25.00"));
    EXPECT_DOUBLE_EQ(r.Amount, 25);
    // The fractional 1.5 is not rounded or cut to 1; it falls back to 0.
    EXPECT_EQ(r.cells[hcComms], QStringLiteral("0"));
    // Date and time are both absent, leaving just the space that joins them, which the date rule
    // above reads as no date.
    EXPECT_EQ(r.cells[hcDateTime], QStringLiteral(" "));
    // The element itself, ASCII only.
    EXPECT_TRUE(r.cells[hcObject].contains(QStringLiteral("Zo\\u00eb"))) << r.cells[hcObject].toStdString();
}

} // namespace
