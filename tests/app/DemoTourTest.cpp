// The demo as a newcomer tours it: the real program's screens, installed as the program does,
// on the demo database pointed at the demo's stand-in services (brvDemoPeers as the run command
// starts it), driven through their keys and buttons; what each step stored is read back from the
// till database and what it printed from the captured receipt printer.
#include "app/ProgramScreens.h"
#include "cashoffice/screens/WQM120T.h"
#include "core/MainFormTestEnv.h"
#include "core/SalesScreenRunner.h"
#include "core/screens/WQM810T.h"
#include "demo-peers/DemoPeers.h"
#include "recycler/operations/GloryRecycler.h"
#include "sales/screens/WQM002T.h"
#include "sales/screens/WQM011T.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "tender/card/screens/WQM004T.h"
#include "vas/prepaid/screens/VasMenus.h"
#include "vas/bills/screens/WQM072T.h"
#include "vas/bills/screens/WQM080T.h"
#include "support/EventWait.h"
#include "support/WebPageButton.h"
#include "vas/prepaid/screens/WQM071T.h"
#include "vas/prepaid/screens/WQM072T.h"
#include "demo-peers/DemoBills.h"
#include "vas/prepaid/screens/WQM073T.h"
#include "vas/prepaid/screens/WQM074T.h"
#include "vas/prepaid/screens/WQM075T.h"
#include "wallets/loyalty/screens/WQM003TC.h"
#include "wallets/suiteapi/screens/WQM005T.h"
#include "wallets/suiteapi/screens/WQM005TB.h"
#include "wallets/screens/WQM150T.h"
#include "wallets/vouchers/screens/WQM050T.h"
#include "wallets/vouchers/screens/WQM051T.h"
#include "wallets/wallet/screens/WQM003TA.h"
#include "wallets/wallet/screens/WQM151TA.h"
#include "wallets/wallet/screens/WQM151TB.h"
#include "wallets/wallet/screens/WQM151TC.h"
#include "wallets/wallet/screens/WQM151TD.h"
#include "wallets/wallet/screens/WQM006T.h"
#include "wallets/loyalty/screens/WQM003TE.h"
#include "wallets/loyalty/screens/WQM086T.h"
#include "tender/screens/WQM003T.h"
#include "tilldb/DemoServices.h"
#include "core/Connectivity.h"
#include "documents/CurrentDocument.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

using namespace till;
using namespace till::test;

namespace {

// An unset variable gives an empty string, which SetUp turns into a fatal failure before it starts
// a process.
QString program(const char* variable) { return QString::fromLocal8Bit(qgetenv(variable)); }

// The stand-ins' ports in a row, free now and below the ports the kernel hands out itself.
quint16 freeBase()
{
    // Fifty random starting points are tried. A base lies from 20000 to 31999, because
    // bounded(12000) gives 0 to 11999, and Linux by default hands out its own ports from 32768
    // upwards, which leaves room above the highest base for the row of services.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 base = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        bool free = true;
        // The row must be free as a whole, so the loop stops at the first port that cannot be
        // listened on. Each probe server is destroyed at the end of its round, which releases the
        // port again for the demo service that will need it.
        for (int i = 0; i < demopeers::kDemoPeerCount && free; ++i) {
            QTcpServer s;
            free = s.listen(QHostAddress::LocalHost, quint16(base + i));
        }
        if (free)
            return base;
    }
    // Zero stands for no free row after fifty tries; SetUp asserts that the base differs from it.
    return 0;
}

// The fixture joins three things for a test: the till run of its base class, a process with the
// demo services, and a printer that keeps what was printed. A test gives onScreen a handler that
// recognises a dialog by dynamic_cast and drives it, then presses keys on the menu. A screen
// opened by a key or button is handled before that press returns, so the handler is entered again
// while an outer call of it is still waiting. Results are therefore collected in locals captured
// by reference and checked after the menu keys.
class DemoTour : public TillRunTest {
protected:
    // Builds the environment in the order of its dependencies: a free row of ports, the demo
    // folder made for those ports, the service rows in the test's database, the running services,
    // the configuration that names them, and last the program's screens.
    void SetUp() override
    {
        TillRunTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the rest would go on with a half-made environment.
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(program("BRVTILLDB_PROGRAM").isEmpty());
        ASSERT_FALSE(program("BRVDEMOPEERS_PROGRAM").isEmpty());
        // This one number ties the parts together: the demo folder, the service rows in the
        // database and the port table are all made from it. If one of them used another base, the
        // till would call ports on which no demo service listens.
        base = freeBase();
        ASSERT_NE(base, 0);
        ports = demopeers::DemoPeerPorts::fromBase(base);
        // The demo folder as brvTillDb demo makes it, for the stand-ins to serve.
        folder = programFolder() + QStringLiteral("demo");
        QProcess make;
        make.start(program("BRVTILLDB_PROGRAM"),
                   {QStringLiteral("demo"), folder, QStringLiteral("--peers-port"), QString::number(base)});
        // The exit code has a meaning only after the process has finished, so the wait of up to a
        // minute is evaluated first. On failure the program's output becomes the message.
        ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAll().toStdString();
        QString error;
        // The demo folder has been made for the services, while the till under test works on the
        // fixture's own database. The service rows are therefore added there as well, with the
        // same base.
        ASSERT_TRUE(demo::addDemoServiceRows(db(), base, &error)) << error.toStdString();

        // With the channels merged before the start, an error the services write to standard error
        // also lands in `said` and so in the failure message below.
        peers.setProcessChannelMode(QProcess::MergedChannels);
        peers.start(program("BRVDEMOPEERS_PROGRAM"), {folder});
        QString said;
        // The output may arrive in pieces, so it is gathered until the announcement is complete.
        // The ten seconds apply to each wait and not to the whole loop; a silent or ended process
        // makes waitForReadyRead false and leaves the decision to the assertion.
        while (!said.contains(QLatin1String("Demo services on 127.0.0.1")) && peers.waitForReadyRead(10000))
            said += QString::fromLocal8Bit(peers.readAll());
        ASSERT_TRUE(said.contains(QLatin1String("Demo services on 127.0.0.1"))) << said.toStdString();

        // The printer's destination goes into the configuration below, so it has to be listening
        // by now.
        ASSERT_TRUE(printer.isListening());
        // From the demo's own configuration only the Suite API address and the card authority file
        // are taken over. The slip printer is the capture printer instead, or slipsText would have
        // nothing to read.
        const QSettings ini(folder + QStringLiteral("/TillConfig.ini"), QSettings::IniFormat);
        layout = QStringLiteral("K");
        writeConfig(QStringLiteral("SlipPrinter=%1\nSuiteApiAddress=%2\nCardAuthorityFile=%3\n")
                        .arg(printer.destination(), ini.value(QStringLiteral("Till/SuiteApiAddress")).toString(),
                             ini.value(QStringLiteral("Till/CardAuthorityFile")).toString()));
        // The tests work as a cashier and not as a supervisor, so that deleting a line, paying out
        // and reversing bring up the supervisor check that answerSupervisor fills in.
        user = QStringLiteral("CASHIER1");
        password = QStringLiteral("1234");
        app_InstallProgramScreens(recycler);
    }
    // Undoes SetUp from the till outwards: the till's global hooks and the sales screen first,
    // then the services, and the base environment last. GoogleTest calls this also after a failed
    // assertion in the test body.
    void TearDown() override
    {
        // Several tests replace the link state source and reset it themselves. A fatal failure in
        // between skips their reset, so it is repeated here to keep the replacement from reaching
        // the next test.
        sfg_SetLinkStateSource(nullptr);
        sst_ReleaseSalesScreen();
        // When SetUp failed before the services were started there is no process to stop, and this
        // check passes over it.
        if (peers.state() != QProcess::NotRunning) {
            peers.terminate();
            // The services get five seconds to end by themselves before they are killed, so the
            // ports are not held by a process that ignores the request.
            if (!peers.waitForFinished(5000))
                peers.kill();
        }
        TillRunTest::TearDown();
    }

    // The sales screen's code field, typed into as a scanner does: the code and Enter.
    static void scan(TfrmWQM002T& sales, const QString& code)
    {
        // Qt gives a widget the keyboard focus only within the active window, and another screen
        // may have been active since the last scan.
        QApplication::setActiveWindow(&sales);
        auto* edit = sales.findChild<QLineEdit*>(QStringLiteral("edStockCode"));
        // ASSERT returns from this helper alone; the calling handler carries on with its next
        // step.
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, code);
        // QTest delivers the key directly, so the code has been handled by the screen's key
        // handlers when this returns, and the next scan can follow at once.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Sends a key to the code field even when the grid has the focus. The call returns after the
    // screens opened by the key have been dealt with: after F10, for example, the tender has been
    // through the handler and the next sale can be started on the following line.
    static void key(TfrmWQM002T& sales, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(&sales);
        QTest::keyClick(sales.findChild<QLineEdit*>(QStringLiteral("edStockCode")), Qt::Key(k), modifiers);
    }
    // The tender: cash typed and accepted, or the card button pressed.
    static void payCash(TfrmWQM003T& tender, const QString& amount)
    {
        QApplication::setActiveWindow(&tender);
        QLineEdit* cash = tender.field(TenderField::Cash);
        cash->setFocus();
        // Selecting the whole text makes the typed amount replace what the field already holds;
        // otherwise 50 would be inserted into it.
        QTest::keyClick(cash, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(cash, amount);
        QTest::keyClick(cash, Qt::Key_Return);
        // Enter may already have accepted the tender or may have only entered the amount; finish
        // deals with both.
        finish(tender);
    }
    // Brings a tender to its end from whatever state the payment left it in. Accept is clicked
    // only while the result is not yet OK and the button is enabled, and a running close timer is
    // fired by hand to spare the wait. A tender that has closed itself is left alone.
    static void finish(TfrmWQM003T& tender)
    {
        if (tender.isVisible() && tender.xReturn != QLatin1String("OK"))
            if (auto* accept = tender.findChild<QAbstractButton*>(QStringLiteral("btnAccept"));
                accept && accept->isEnabled())
                accept->click();
        if (tender.isVisible() && tender.closeTimer()->isActive())
            tender.closeTimer()->fire();
    }
    // Handlers call this first and stop when it answers true, so a supervisor check may come up at
    // any step without each test expecting it. For any other dialog the cast gives null and the
    // handler goes on to its own branches.
    bool answerSupervisor(QDialog& d)
    {
        auto* check = dynamic_cast<TfrmWQM810T*>(&d);
        if (!check)
            return false;
        // The count lets a test require exactly one check, which also proves that its other steps
        // asked for none.
        ++supervisorChecks;
        check->edSuperCode->setText(QStringLiteral("SUPER1"));
        check->edSuperPswd->setText(QStringLiteral("4321"));
        QTest::keyClick(check->edSuperPswd, Qt::Key_Return);
        return true;
    }
    // Decodes each captured print job into text lines and joins the jobs with a dashed line. That
    // separator keeps a searched text that spans lines from matching across the end of one slip
    // and the start of the next.
    QString slipsText()
    {
        QStringList all;
        for (const QByteArray& job : printer.settledJobs())
            all << sfgt_ReadEscPos(job).lines().join(u'\n');
        return all.join(QStringLiteral("\n----\n"));
    }
    // Puts the logged message dialogs on one line as form, code and text. simplified() folds line
    // breaks and runs of blanks into single spaces, so a message can be searched for as one
    // sentence; most checks use the result as their failure text.
    QString dialogsText() const
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            out << d.form + QLatin1Char(' ') + d.code + QLatin1Char(' ') + d.message.simplified();
        return out.join(QLatin1String(" | "));
    }

    // GoogleTest builds a new fixture object for each test, so the count starts at zero every
    // time.
    int supervisorChecks = 0;
    quint16 base = 0;
    demopeers::DemoPeerPorts ports;
    QString folder;
    QProcess peers;
    CapturePrinter printer;
    TGloryRecycler recycler;
};

// The cashier's counter: a cash sale with change, a line deleted with the demo supervisor's
// authority, a sale parked and recalled by the demo cashier, and a card sale approved by the
// demo's card switch; each stored and its receipt printed.
TEST_F(DemoTour, TheCashiersCounterSellsVoidsParksAndTakesCards)
{
    // The menu object must stay alive for the whole test: the keys pressed on it open the screens,
    // and the checks wait until they have closed.
    auto menu = startTill();
    ASSERT_TRUE(started);
    // The tender is handled while the sales branch is still inside its F10 call, so it cannot see
    // which sale it belongs to. This variable tells it; only Card changes the payment, the other
    // steps pay R 50.00 in cash.
    enum class Step { CashSale, Void, Park, Card, Done } step = Step::CashSale;
    int tenders = 0, cardScreens = 0, parkPickers = 0;
    QString parkNo;
    // The value -1 cannot be a row count, so a run that never got as far as the deletion fails the
    // check for 1.
    int linesAfterDelete = -1;
    onScreen = [&](QDialog& d) {
        // The supervisor check comes first because it interrupts the sales step that is deleting a
        // line.
        if (answerSupervisor(d))
            return;
        // No loyalty card on these sales: the member question is passed by.
        if (dynamic_cast<TfrmWQM086T*>(&d))
            return;
        // One sale has been parked when the picker appears, so its first row is the one to recall.
        if (auto* picker = dynamic_cast<TfrmWQM011T*>(&d)) {
            ++parkPickers;
            picker->grdParks->setCurrentCell(0, 0);
            QTest::keyClick(picker->grdParks, Qt::Key_Return);
            return;
        }
        if (auto* card = dynamic_cast<TfrmWQM004T*>(&d)) {
            ++cardScreens;
            // The click starts the card request and the approval arrives later through the event
            // loop. The wait keeps the handler here until the card screen has hidden itself.
            card->btnPayNow->click();
            ASSERT_TRUE(sfgt_WaitUntil([&] { return !card->isVisible(); })) << dialogsText().toStdString();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenders;
            // The card button opens the card screen, which is handled within the click. When it
            // returns, the payment is either there or not, and finish can close the tender.
            if (step == Step::Card) {
                tender->findChild<QAbstractButton*>(QStringLiteral("btnAcceptCards"))->click();
                finish(*tender);
            } else {
                payCash(*tender, QStringLiteral("50"));
            }
            return;
        }
        auto* sales = dynamic_cast<TfrmWQM002T*>(&d);
        // A dialog that none of the branches above knows ends up here and fails under its class
        // name.
        ASSERT_NE(sales, nullptr) << d.metaObject()->className();

        // A cash sale with change: white bread and sugar (R 43.99) paid with R 50.00.
        scan(*sales, QStringLiteral("6001234000028"));
        scan(*sales, QStringLiteral("6001234000035"));
        // This F10 runs the complete first sale: the tender takes R 50.00 and closes before the
        // next line changes the step.
        key(*sales, Qt::Key_F10);

        // A line deleted: the cashier asks the demo supervisor, who may.
        step = Step::Void;
        scan(*sales, QStringLiteral("6001234000028"));
        scan(*sales, QStringLiteral("6001234000035"));
        sales->grid()->setFocus();
        // Row 0 is the first code scanned, the bread, so the sugar is the line that must remain.
        sales->grid()->setCurrentIndex(sales->grid()->model()->index(0, 0));
        QApplication::setActiveWindow(sales);
        // Delete goes to the grid and not to the code field, because it acts on the grid's current
        // row. The supervisor check is answered inside this call.
        QTest::keyClick(sales->grid(), Qt::Key_Delete);
        // Counted now, before F10 completes the sale and the lines leave the check's reach.
        linesAfterDelete = sales->grid()->model()->rowCount();
        key(*sales, Qt::Key_F10);

        // Parked by the demo cashier and recalled into the next sale.
        step = Step::Park;
        scan(*sales, QStringLiteral("6001234000028"));
        // The answer has to be queued before the key that raises the question, because the
        // question is asked and answered within the key press.
        dialogs.answerNext(true);
        key(*sales, Qt::Key_1, Qt::AltModifier);
        // The number is read straight after parking and checked later, outside the handler; an
        // empty string means that no sale was parked.
        parkNo = column(QStringLiteral("SELECT DocNo FROM POSParkHeader")).value(0);
        // Alt+2 opens the picker, whose branch above selects the park; F10 then pays the recalled
        // line like a scanned one.
        key(*sales, Qt::Key_2, Qt::AltModifier);
        key(*sales, Qt::Key_F10);

        // A card sale: Accept Cards, PAY NOW, approved by the demo's card switch.
        step = Step::Card;
        // This item costs R 114.99, which the check of the card payment below expects as 11499
        // cents.
        scan(*sales, QStringLiteral("6001234000042"));
        key(*sales, Qt::Key_F10);
        // Set after F10 has returned, so that a further tender would not be paid by card.
        step = Step::Done;
        for (int i = 0; i < 3 && sales->isVisible(); ++i)
            key(*sales, Qt::Key_Escape);
    };
    // The press returns once the sales screen has closed, so the checks below read finished
    // documents.
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));

    const QString shown = dialogsText();
    // One tender for each of the four sales; a sale that never reached payment or was paid twice
    // changes the count.
    EXPECT_EQ(tenders, 4) << shown.toStdString();
    EXPECT_EQ(cardScreens, 1) << shown.toStdString();
    EXPECT_EQ(parkPickers, 1) << shown.toStdString();
    // Amounts are turned into whole cents in the query, so they compare as exact text without
    // floating point. RecID order is the order of the sales: index 0 is the cash sale, 1 the one
    // with the deletion, 2 the recalled one and 3 the card sale.
    const QStringList docs =
        column(QStringLiteral("SELECT DocNo || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) || '|' || "
                              "CAST(ROUND(TenderChange * 100) AS INTEGER) FROM DOCHeader WHERE TxTp = 'POSCSH' "
                              "ORDER BY RecID"));
    // Fatal, because the checks below use the indexes 0 to 3.
    ASSERT_EQ(docs.size(), 4) << shown.toStdString();
    // One series, one shape: the till's number and the sales' series.
    for (const QString& d : docs)
        EXPECT_TRUE(d.startsWith(QStringLiteral("01"))) << d.toStdString();
    // The change is what R 50.00 left over the sale's total, which the demo rounds down to 10c.
    EXPECT_EQ(docs.at(0).section(QLatin1Char('|'), 1, 1).toInt() / 10 * 10 +
                  docs.at(0).section(QLatin1Char('|'), 2, 2).toInt(),
              5000)
        << docs.at(0).toStdString();
    // In the check above, integer division drops the last digit: 4399 / 10 * 10 is 4390, and with
    // 610 cents of change that makes 5000. This line additionally rules out a sale stored without
    // change.
    EXPECT_GT(docs.at(0).section(QLatin1Char('|'), 2, 2).toInt(), 0) << docs.at(0).toStdString();
    // Looks up a sale's stock codes by the document number, the first part of its `docs` entry.
    // The line order makes the comparison depend on the order of scanning.
    const auto lines = [&](int doc) {
        return column(
            QStringLiteral("SELECT StockCode FROM DOCDetails WHERE TxTp = 'POSCSH' AND DocNo = ? ORDER BY LineNo"),
            {docs.at(doc).section(QLatin1Char('|'), 0, 0)});
    };
    // The barcode ending in 028 is stored as BREADW and the one ending in 035 as SUGAR1; the later
    // checks rely on the same pair.
    EXPECT_EQ(lines(0), (QStringList{QStringLiteral("BREADW"), QStringLiteral("SUGAR1")}));
    // The deleted line's void record stands; the sale kept the other line.
    EXPECT_EQ(linesAfterDelete, 1);
    // Only the existence of a void record is required, not how many rows the deletion writes.
    EXPECT_GE(rows(QStringLiteral("SELECT COUNT(*) FROM POSVoidsDet")), 1);
    EXPECT_EQ(lines(1), QStringList{QStringLiteral("SUGAR1")});
    // The park was recalled into the third sale.
    ASSERT_FALSE(parkNo.isEmpty()) << shown.toStdString();
    // The query has no condition, so besides the status after the recall it also proves that there
    // is exactly one park.
    EXPECT_EQ(column(QStringLiteral("SELECT Status FROM POSParkHeader")), QStringList{QStringLiteral("I")});
    EXPECT_EQ(lines(2), QStringList{QStringLiteral("BREADW")});
    // The card paid the fourth in full, and the switch approved it once.
    EXPECT_EQ(column(QStringLiteral("SELECT PayCode || '|' || CAST(ROUND(Amount * 100) AS INTEGER) FROM DOCPayments "
                                    "WHERE DocNo = ? AND PayCode = 'CR'"),
                     {docs.at(3).section(QLatin1Char('|'), 0, 0)}),
              QStringList{QStringLiteral("CR|11499")})
        << shown.toStdString();
    // Every sale's receipt printed, the change on the first, the card's own slip for the last.
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("Change Given"))) << slips.toStdString();
    // The card slip shows the number masked down to its last four digits, and this text can come
    // from no cash receipt.
    EXPECT_TRUE(slips.contains(QStringLiteral("************0001"))) << slips.toStdString();
    for (const QString& d : docs)
        EXPECT_TRUE(slips.contains(d.section(QLatin1Char('|'), 0, 0))) << d.toStdString();
}

// A payout from the till's cash: the demo cashier asks the demo supervisor, the payout is
// numbered in the payouts' series, stored, takes its amount from the drawer and prints its slip.
TEST_F(DemoTour, TheDemoCashierPaysOutFromTheDrawerWithTheSupervisorsAuthority)
{
    // The drawer must hold cash before a payout can be measured against it, so the test makes a
    // sale first and then goes to the cash office screens.
    auto menu = startTill();
    ASSERT_TRUE(started);
    int payoutScreens = 0;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (dynamic_cast<TfrmWQM086T*>(&d))
            return;
        // The tender belongs to the sale; the payout is processed on its own screen.
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, QStringLiteral("100"));
            return;
        }
        if (auto* sales = dynamic_cast<TfrmWQM002T*>(&d)) {
            // Cash in the drawer first: white bread paid with R 100.00.
            scan(*sales, QStringLiteral("6001234000028"));
            key(*sales, Qt::Key_F10);
            for (int i = 0; i < 3 && sales->isVisible(); ++i)
                key(*sales, Qt::Key_Escape);
            return;
        }
        if (auto* payout = dynamic_cast<TfrmWQM121T*>(&d)) {
            ++payoutScreens;
            // Matched by its beginning, because the entry's text may go on after the code.
            const int i = payout->cmbCode->findText(QStringLiteral("TEA"), Qt::MatchStartsWith);
            ASSERT_GE(i, 0);
            payout->cmbCode->setCurrentIndex(i);
            // The screen's change handler is called explicitly after the index is set, so the
            // chosen code is taken over before the other fields are filled.
            payout->cmbCodeChange();
            payout->edReference->setText(QStringLiteral("SLIP-7"));
            payout->edPayee->setText(QStringLiteral("CORNER SHOP"));
            payout->edAmount->setText(QStringLiteral("11.50"));
            // Setting the text does not move the focus, so the handler for leaving the amount
            // field has to be called by hand.
            payout->edAmountExit();
            dialogs.answerNext(true);
            // The supervisor check and the queued confirmation are both answered before this click
            // returns.
            payout->btnProcess->click();
            return;
        }
        if (auto* list = dynamic_cast<TfrmWQM120T*>(&d)) {
            // The list is the way in: its New button opens the payout screen, which is handled by
            // the branch above during this click.
            list->btnNew->click();
            return;
        }
        // Reported at once, but not fatal, so the run goes on and the later messages can still
        // help.
        ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
    };
    // The sale comes before the drawer is read; the cash it brings in must not be mixed up with
    // what the payout takes out.
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    // Read between the sale and the payout, so the difference at the end is the payout alone.
    const QString drawerBefore =
        column(QStringLiteral("SELECT CAST(ROUND(Cash * 100) AS INTEGER) FROM POSTillMaster")).value(0);
    // F7 and F2 lead to the payout list, and Escape leaves the submenu again.
    QTest::keyClick(menu.get(), Qt::Key_F7);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_EQ(payoutScreens, 1) << screensShown.join(QLatin1Char(',')).toStdString();
    // The one check comes from the payout; the cash sale needed none.
    EXPECT_EQ(supervisorChecks, 1) << screensShown.join(QLatin1Char(',')).toStdString();
    const QStringList stored = column(
        QStringLiteral("SELECT DocNo || '|' || PayoutCode || '|' || CAST(ROUND(Amount * 100) AS INTEGER) || '|' || "
                       "CAST(ROUND(VATAmount * 100) AS INTEGER) FROM POSPayOuts WHERE TxTp = 'POSDBP'"));
    ASSERT_EQ(stored.size(), 1) << shown.toStdString();
    // The document number is cut off because it is checked on its own below. The amount includes
    // VAT at 15 %: 11.50 / 1.15 is 10.00, which leaves 1.50, stored as 150 cents.
    EXPECT_EQ(stored.at(0).section(QLatin1Char('|'), 1), QStringLiteral("TEA|1150|150")) << stored.at(0).toStdString();
    // Numbered in the payouts' own series, as its counter stands now.
    EXPECT_EQ(stored.at(0).section(QLatin1Char('|'), 0, 0),
              column(QStringLiteral("SELECT CAST(Number AS TEXT) FROM SYSNumbers WHERE TxTp = 'POSDSB'")).value(0));
    // Both readings are whole cents, so the drawer must have gone down by exactly 1150.
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(ROUND(Cash * 100) AS INTEGER) FROM POSTillMaster")).value(0).toInt(),
              drawerBefore.toInt() - 1150);
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("CORNER SHOP"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("11.50"))) << slips.toStdString();
}

// A loyalty sale: the demo member's card authenticated at the member question, the sale paid in
// cash and its change saved onto the card at the demo loyalty platform; the receipt names the member.
TEST_F(DemoTour, ALoyaltySaleAuthenticatesTheDemoMemberAndSavesTheChangeAtThePlatform)
{
    // The stand-ins are on this machine: the till's internet check asks for nothing further.
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    // The link state source is already in place here, so the till finds itself online from its
    // first screen on.
    auto menu = startTill();
    ASSERT_TRUE(started);
    int members = 0, saveScreens = 0;
    QStringList others;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        // Counting the visits separates the sale under test from a question for the sale after it:
        // the first visit enters the card, later ones return without an answer.
        if (auto* member = dynamic_cast<TfrmWQM086T*>(&d)) {
            // The next sale's question, after the loyalty sale, is passed by.
            if (++members > 1)
                return;
            member->edCardNo->setText(demopeers::kDemoLoyaltyCard);
            member->btnAuthenticateClick();
            // The platform's answer arrives through the event loop. The card is locked once the
            // member has been accepted, and to proceed before that would start the sale without
            // the member.
            ASSERT_TRUE(sfgt_WaitUntil([&] { return member->cardLocked(); })) << dialogsText().toStdString();
            // The name comes from the platform's answer, since the test typed nothing but the card
            // number.
            EXPECT_EQ(member->edCardholderName->text(), demopeers::kDemoLoyaltyName);
            member->btnProceedClick();
            return;
        }
        // Comes up during the tender. The change is R 100.00 less R 24.99, that is R 75.01, and
        // the queued answer accepts saving only the ceiling.
        if (auto* save = dynamic_cast<TfrmWQM003TC*>(&d)) {
            ++saveScreens;
            // R 75.01 change over the card's R 10.00 ceiling: the ceiling is saved.
            dialogs.answerNext(true);
            save->btnSaveChangeClick();
            return;
        }
        if (auto* payload = dynamic_cast<TfrmWQM003TE*>(&d)) {
            // The screen moves on by timers. They are fired by hand in their order, so the test
            // does not wait for real time; the last one only if the request has started it.
            payload->Timer1->fire();
            payload->tmBeforeRequest->fire();
            if (payload->tmAfterResult->isActive())
                payload->tmAfterResult->fire();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, QStringLiteral("100"));
            return;
        }
        if (auto* sales = dynamic_cast<TfrmWQM002T*>(&d)) {
            scan(*sales, QStringLiteral("6001234000035"));
            key(*sales, Qt::Key_F10);
            for (int i = 0; i < 3 && sales->isVisible(); ++i)
                key(*sales, Qt::Key_Escape);
            return;
        }
        // Unknown dialogs are noted instead of failing here, so the sale can run to its end; the
        // list must be empty afterwards.
        others << QString::fromLatin1(d.metaObject()->className());
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    // From here on the till's own check applies again. It is replaced once more below, where the
    // test asks the platform for the balance.
    sfg_SetLinkStateSource(nullptr);

    const QString shown = dialogsText();
    // At least one visit, because it is left open whether the question for the next sale appears.
    EXPECT_GE(members, 1) << shown.toStdString();
    EXPECT_EQ(saveScreens, 1) << shown.toStdString();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    const QStringList docs = column(QStringLiteral("SELECT DocNo FROM DOCHeader WHERE TxTp = 'POSCSH'"));
    // Fatal, because the log check below takes the document number from the first entry.
    ASSERT_EQ(docs.size(), 1) << shown.toStdString();
    // The change over the card's ceiling was handed out (the total rounded down to 10c); the
    // ceiling went onto the card.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT CAST(ROUND(TotalIncl * 100) AS INTEGER) || '|' || CAST(ROUND(TenderChange * 100) AS INTEGER) "
                  "FROM DOCHeader WHERE TxTp = 'POSCSH'")),
              QStringList{QStringLiteral("2499|6510")});
    // One log row, for loading funds, that carries the sale's number and the member's card. A
    // second attempt to load the card would add a row and fail here.
    EXPECT_EQ(column(QStringLiteral("SELECT DocNo || '|' || APIEndpoint || '|' || CardNo FROM SysInfinityLogs")),
              QStringList{docs.at(0) + QStringLiteral("|Load Funds|") + demopeers::kDemoLoyaltyCard});
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("Change Saved.......:        10.00"))) << slips.toStdString();
    // The total of R 24.99 is paid as R 24.90, so R 100.00 leaves 75.10. Less the R 10.00 saved
    // onto the card, 65.10 is handed out.
    EXPECT_TRUE(slips.contains(QStringLiteral("Change Given.......:        65.10"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Name: ") + demopeers::kDemoLoyaltyName)) << slips.toStdString();
    // The platform holds the saved change for the member.
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    // Authenticates the card afresh, so that the balance comes from the platform and not from what
    // the till remembers of the sale.
    const TMemberAnswer again = sma_AuthenticateMember(demopeers::kDemoLoyaltyCard);
    sfg_SetLinkStateSource(nullptr);
    // Fatal, because the balance below is filled by a successful authentication and would say
    // nothing after a refused one.
    ASSERT_EQ(again.check, TMemberCheck::Accepted) << again.message.toStdString();
    // The opening balance plus the R 10.00 ceiling; the R 65.10 paid out in cash must not appear
    // in it.
    EXPECT_DOUBLE_EQ(CurrentDocument().Loyalty.TotalAvailableBalance(), demopeers::kDemoLoyaltyBalance + 10.00);
}

// A sale paid from two wallets: the customer's Shop2Shop payment, looked up by its transaction
// id, and the rest from the demo Celbux voucher; both stored as the sale's wallet payments.
TEST_F(DemoTour, ASaleIsPaidByShop2ShopAndTheRestByACelbuxVoucher)
{
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    auto menu = startTill();
    ASSERT_TRUE(started);
    // The number of visits to the wallet choice decides which wallet is used, so it must start at
    // zero.
    int walletChoices = 0, celbux = 0, shop2shop = 0;
    QStringList others;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d) || dynamic_cast<TfrmWQM086T*>(&d))
            return;
        // The first visit chooses Shop2Shop, a later one Celbux. The order matters: the
        // transaction pays a fixed R 150.00, while the voucher covers what is left.
        if (auto* choice = dynamic_cast<TfrmWQM003TA*>(&d)) {
            if (++walletChoices == 1)
                choice->btnShop2ShopF2Click();
            else
                choice->btnCelbuxF3Click();
            return;
        }
        if (auto* s2s = dynamic_cast<TfrmWQM005T*>(&d)) {
            // This button leads to the screen where an existing payment is looked up by its
            // transaction id, the way this test pays.
            s2s->btnReconF3Click();
            return;
        }
        if (auto* confirm = dynamic_cast<TfrmWQM005TB*>(&d)) {
            ++shop2shop;
            confirm->edTxnId->setText(demopeers::kDemoShop2ShopTxn);
            confirm->btnPayNowClick();
            // The lookup is answered through the event loop, and the screen hides itself when the
            // payment is accepted. Leaving the handler earlier would return to the tender before
            // the amount is there.
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !confirm->isVisible(); })) << dialogsText().toStdString();
            return;
        }
        if (auto* voucher = dynamic_cast<TfrmWQM006T*>(&d)) {
            ++celbux;
            voucher->edVoucherNo->setText(demopeers::kDemoCelbuxVoucher);
            // Queued before the button, because the voucher's confirmation is asked within the
            // click.
            dialogs.answerNext(true);
            voucher->btnPayNowClick();
            EXPECT_TRUE(sfgt_WaitUntil([&] { return !voucher->isVisible(); })) << dialogsText().toStdString();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            QApplication::setActiveWindow(tender);
            auto* wallets = tender->findChild<QAbstractButton*>(QStringLiteral("btnAcceptWallets"));
            ASSERT_NE(wallets, nullptr);
            // The first click opens the wallet choice for Shop2Shop. If an amount is still open,
            // the tender stays visible with the button enabled, and the second click below brings
            // in the voucher.
            wallets->click();
            if (tender->isVisible() && wallets->isEnabled())
                wallets->click();
            // Closes the tender when the two payments cover the total; no cash is typed in this
            // sale.
            finish(*tender);
            return;
        }
        if (auto* sales = dynamic_cast<TfrmWQM002T*>(&d)) {
            // R 158.98: bread, sugar and the card item.
            scan(*sales, QStringLiteral("6001234000028"));
            scan(*sales, QStringLiteral("6001234000035"));
            scan(*sales, QStringLiteral("6001234000042"));
            // Both wallet payments take place inside this key press, before the Escape loop leaves
            // the sales screen.
            key(*sales, Qt::Key_F10);
            for (int i = 0; i < 3 && sales->isVisible(); ++i)
                key(*sales, Qt::Key_Escape);
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    ASSERT_TRUE(menu->pressKey(QKeySequence(Qt::Key_F1)));
    sfg_SetLinkStateSource(nullptr);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    EXPECT_EQ(shop2shop, 1) << shown.toStdString();
    EXPECT_EQ(celbux, 1) << shown.toStdString();
    const QStringList docs = column(QStringLiteral(
        "SELECT DocNo || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) FROM DOCHeader WHERE TxTp = 'POSCSH'"));
    ASSERT_EQ(docs.size(), 1) << shown.toStdString();
    // The stored total is what the two wallets share: 15000 cents by Shop2Shop and 708 by the
    // voucher make 15708.
    EXPECT_EQ(docs.at(0).section(QLatin1Char('|'), 1), QStringLiteral("15708"));
    // The app's R 150.00 under its transaction id, the rest from the voucher.
    EXPECT_EQ(column(QStringLiteral("SELECT PayCode || '|' || CAST(ROUND(Amount * 100) AS INTEGER) || '|' || "
                                    "COALESCE(CheqNo, '') || '|' || "
                                    "COALESCE(CardType, '') FROM DOCPayments WHERE DocNo = ? ORDER BY RecID"),
                     {docs.at(0).section(QLatin1Char('|'), 0, 0)}),
              (QStringList{QStringLiteral("WL|15000|") + demopeers::kDemoShop2ShopTxn + QStringLiteral("|Shop2Shop"),
                           QStringLiteral("WL|708||Celbux")}));
    // The receipt shows the wallets as one sum of R 157.08, while the voucher's own amount of R
    // 7.08 is looked for separately below.
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("Wallets............:       157.08"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("CB-") + demopeers::kDemoCelbuxVoucher)) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Amount                     R       7.08"))) << slips.toStdString();
}

// The Celbux wallet at the cash office: cash withdrawn against the demo voucher, a wallet topped
// up, and the withdrawal reversed from the history with the demo supervisor's authority.
TEST_F(DemoTour, CelbuxWithdrawsTopsUpAndReversesFromItsHistory)
{
    sfg_SetLinkStateSource([] { return NetLinkState::Online; });
    auto menu = startTill();
    ASSERT_TRUE(started);
    // Filled in by the handler while the history screen is open, since its grid can no longer be
    // read after the menu keys have returned.
    QStringList others, before, after;
    QString viewed;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* wallets = dynamic_cast<TfrmWQM150T*>(&d)) {
            wallets->btnCelbuxF2Click();
            return;
        }
        // Each call opens its screen, has it handled and returns, so the three run one after the
        // other. The history has to come last, as it must list the withdrawal and the deposit.
        if (auto* celbux = dynamic_cast<TfrmWQM151T*>(&d)) {
            celbux->btnWithdrawF2Click();
            celbux->btnDepositF3Click();
            celbux->btnTransactionsF4Click();
            return;
        }
        // The R 50.00 withdrawn here is the move that the history branch later reverses.
        if (auto* withdraw = dynamic_cast<TfrmWQM151TA*>(&d)) {
            withdraw->edVoucherNo->setText(demopeers::kDemoCelbuxVoucher);
            withdraw->edAmount->setText(QStringLiteral("50.00"));
            dialogs.answerNext(true);
            withdraw->btnWithdrawClick();
            return;
        }
        if (auto* deposit = dynamic_cast<TfrmWQM151TB*>(&d)) {
            deposit->edVoucherNo->setText(demopeers::kDemoCelbuxVoucher);
            deposit->edAmount->setText(QStringLiteral("20.00"));
            dialogs.answerNext(true);
            deposit->btnDepositClick();
            return;
        }
        // A deposit is money received from the customer, so it passes through the tender; R 20.00
        // is paid exactly.
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, QStringLiteral("20"));
            return;
        }
        if (auto* history = dynamic_cast<TfrmWQM151TC*>(&d)) {
            // Searches anew on every call and reduces each row to kind, amount and status. Used
            // before and after the reversal, it gives two lists that can be compared line by line.
            const auto read = [&] {
                QStringList out;
                history->btnSearchClick();
                for (int r = 0; r < history->grdLines->rowCount(); ++r)
                    out << history->grdLines->item(r, 1)->text() + u'|' + history->grdLines->item(r, 2)->text() + u'|' +
                               history->grdLines->item(r, 6)->text();
                return out;
            };
            before = read();
            // The withdrawal, the first of the day's moves, is opened and reversed.
            history->grdLines->setCurrentCell(0, 0);
            // Opens the selected move in its own screen; the reversal is carried out in the branch
            // below before this returns, so the second read already shows it.
            history->btnViewTransactionClick();
            after = read();
            return;
        }
        if (auto* one = dynamic_cast<TfrmWQM151TD*>(&d)) {
            // Noted before the reversal, because the label contains the status, which is still
            // Success at this point.
            viewed = one->lblType->text() + u'|' + one->edAmount->text();
            dialogs.answerNext(true);
            // Both the supervisor check and the queued confirmation come up inside this call.
            one->btnReverseNowClick();
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    // F6 and F4 lead to the wallet screen, and Escape leaves the submenu after all three moves are
    // done.
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F4);
    QTest::keyClick(menu.get(), Qt::Key_Escape);
    sfg_SetLinkStateSource(nullptr);
    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    // Each move in its own series, the voucher it moved against on its record.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT TxTp || '|' || DocNo || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) FROM DOCHeader "
                  "ORDER BY RecID")),
              (QStringList{QStringLiteral("POSWLW|1001|5000"), QStringLiteral("POSWLD|1001|2000")}))
        << shown.toStdString();
    // The voucher is stored with the prefix CB- and its number, which ties the withdrawal to the
    // wallet it was taken from.
    EXPECT_EQ(column(QStringLiteral("SELECT UField2 FROM DOCHeader WHERE TxTp = 'POSWLW'")),
              QStringList{QStringLiteral("CB-") + demopeers::kDemoCelbuxVoucher});
    // The history listed both; the withdrawal was opened and reversed with the supervisor's authority.
    EXPECT_EQ(before,
              (QStringList{QStringLiteral("Withdraw|R 50.00|Success"), QStringLiteral("Deposit|R 20.00|Success")}));
    EXPECT_EQ(viewed, QStringLiteral("Withdraw (Success)|50.00"));
    // Withdrawal and deposit pass on the cashier's own authority; the single check belongs to the
    // reversal.
    EXPECT_EQ(supervisorChecks, 1) << screensShown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Celbux wallet reversal transaction successfully completed.")))
        << shown.toStdString();
    // A reversal leaves the original line in place with a changed status and adds a line of its
    // own for the same R 50.00. The deposit stays untouched.
    EXPECT_EQ(after,
              (QStringList{QStringLiteral("Withdraw|R 50.00|Reversed"), QStringLiteral("Deposit|R 20.00|Success"),
                           QStringLiteral("Reverse Closure|R 50.00|Success")}));
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("CELBUX WITHDRAWAL"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("CELBUX DEPOSIT"))) << slips.toStdString();
}

// A returns voucher: two demo crates scanned at the voucher capture, the return stored under the
// returns' series, the voucher under its own, and its slip printed with the voucher's number.
TEST_F(DemoTour, AReturnsVoucherIsIssuedForTwoScannedCrates)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others;
    int captures = 0;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* list = dynamic_cast<TfrmWQM050T*>(&d)) {
            // The capture screen opens from the list's button and is finished when the click
            // returns.
            list->btnNewVoucher->click();
            return;
        }
        if (auto* c = dynamic_cast<TfrmWQM051T*>(&d)) {
            ++captures;
            // The code field needs an active window to take the focus and the typed digits.
            QApplication::setActiveWindow(c);
            c->edStockCode->setFocus();
            QTest::keyClicks(c->edStockCode, QStringLiteral("6001234000196"));
            QTest::keyClick(c->edStockCode, Qt::Key_Return);
            // The quantity is set directly; Enter in this field then enters the line, as it does
            // for a cashier.
            c->edQuantity->setValue(2);
            QTest::keyClick(c->edQuantity, Qt::Key_Return);
            // Queued first, since generating the voucher asks for confirmation.
            dialogs.answerNext(true);
            c->btnGenerateClick();
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F1);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    EXPECT_EQ(captures, 1) << screensShown.join(u',').toStdString();
    const QStringList returns =
        column(QStringLiteral("SELECT DocNo || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) FROM DOCHeader "
                              "WHERE TxTp = 'POSCSR'"));
    // Fatal, because the document number for the next checks is cut from this row.
    ASSERT_EQ(returns.size(), 1) << shown.toStdString();
    const QString docNo = returns.at(0).section(QLatin1Char('|'), 0, 0);
    // Two crates for 4000 cents, so R 20.00 for each.
    EXPECT_EQ(returns.at(0).section(QLatin1Char('|'), 1), QStringLiteral("4000"));
    // The till's number and the returns' series, as every return.
    EXPECT_TRUE(docNo.startsWith(QStringLiteral("01"))) << docNo.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode || '|' || CAST(CAST(Quantity AS INTEGER) AS TEXT) FROM "
                                    "DOCDetails WHERE TxTp = 'POSCSR' AND DocNo = ?"),
                     {docNo}),
              QStringList{QStringLiteral("CRATE|2")});
    const QStringList vouchers =
        column(QStringLiteral("SELECT VoucherNo || '|' || CAST(ROUND(Amount * 100) AS INTEGER) || '|' || Status "
                              "FROM POSVouchers"));
    ASSERT_EQ(vouchers.size(), 1) << shown.toStdString();
    // The voucher is worth the same 4000 cents as the return. Its number is left out here and
    // looked for on the slip below.
    EXPECT_EQ(vouchers.at(0).section(QLatin1Char('|'), 1), QStringLiteral("4000|U")) << vouchers.at(0).toStdString();
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(vouchers.at(0).section(QLatin1Char('|'), 0, 0))) << slips.toStdString();
}

// Airtime at the demo switch: the value-added services' menu, Blue Label's direct top-up, a
// Cell C recharge paid in cash, stored with the switch's references and its tax invoice printed.
TEST_F(DemoTour, AirtimeIsSoldAtTheDemoSwitchAndPaidInCash)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others;
    int topups = 0, tenders = 0;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        // Three screens lie one inside the other: this menu opens Blue Label's with F2, that one
        // opens the top-up with F4, and each returns when the inner one is finished.
        if (auto* vas = dynamic_cast<TfrmWQM200T*>(&d)) {
            QTest::keyClick(vas, Qt::Key_F2);
            return;
        }
        if (auto* blueLabel = dynamic_cast<TfrmWQM070T*>(&d)) {
            QTest::keyClick(blueLabel, Qt::Key_F4);
            return;
        }
        if (auto* topup = dynamic_cast<TfrmWQM073T*>(&d)) {
            ++topups;
            // findText looks for the whole text by default, so a longer entry that merely begins
            // with Cell C would not be picked. It gives -1 when the network is missing, which the
            // assertion catches.
            const int cellC = topup->cmbNetwork->findText(QStringLiteral("Cell C"));
            ASSERT_GE(cellC, 0);
            topup->cmbNetwork->setCurrentIndex(cellC);
            topup->edPhoneNumber->setText(QStringLiteral("0821234567"));
            topup->edAmount->setText(QStringLiteral("29.00"));
            dialogs.answerNext(true);
            // Runs the sale to its end: confirmation, tender and the recharge at the switch.
            topup->btnProceedClick();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenders;
            // R 50.00 for a recharge of R 29.00, so the sale also has to give change.
            payCash(*tender, QStringLiteral("50"));
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    EXPECT_EQ(topups, 1) << screensShown.join(u',').toStdString();
    EXPECT_EQ(tenders, 1) << shown.toStdString();
    // A cash sale in the sales' series, with the switch's reference and the number recharged.
    const QStringList docs = column(QStringLiteral(
        "SELECT TxTp || '|' || DocNo || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) || '|' || "
        "CAST(ROUND(TenderChange * 100) AS INTEGER) || '|' || UField1 || '|' || UField3 FROM DOCHeader"));
    ASSERT_EQ(docs.size(), 1) << shown.toStdString();
    EXPECT_EQ(docs.at(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("POSCSH"));
    EXPECT_TRUE(docs.at(0).section(QLatin1Char('|'), 1, 1).startsWith(QStringLiteral("01")))
        << docs.at(0).toStdString();
    // 5000 cents paid less 2900 for the recharge leaves 2100 of change; the last two parts are the
    // kind of sale and the number recharged.
    EXPECT_EQ(docs.at(0).section(QLatin1Char('|'), 2), QStringLiteral("2900|2100|BluLabel Direct Top-up|0821234567"));
    // Checks that both references are filled on exactly one line, without fixing their contents.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE AuthoriseCode <> '' AND Text1 <> ''")), 1);
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("TAX INVOICE"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Cash Sale No. :  ") + docs.at(0).section(QLatin1Char('|'), 1, 1)))
        << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Change Given.......:        21.00"))) << slips.toStdString();
}

// Prepaid electricity at the demo switch: the demo meter confirmed, R 50.00 of electricity paid
// in cash, the token stored and the utility's receipt and the tax invoice printed.
TEST_F(DemoTour, ElectricityIsSoldForTheDemoMeterAndItsTokenPrinted)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others;
    int meters = 0;
    QString utility;
    // Collects what the meter lookup has put on the screen, to be compared after the screen has
    // closed.
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* vas = dynamic_cast<TfrmWQM200T*>(&d)) {
            QTest::keyClick(vas, Qt::Key_F2);
            return;
        }
        if (auto* blueLabel = dynamic_cast<TfrmWQM070T*>(&d)) {
            QTest::keyClick(blueLabel, Qt::Key_F5);
            return;
        }
        if (auto* elec = dynamic_cast<TfrmWQM075T*>(&d)) {
            ++meters;
            elec->edMeterNo->setText(demopeers::kDemoMeter);
            elec->edAmount->setText(QStringLiteral("50.00"));
            elec->btnProceedClick();
            // Proceeding only looks the meter up. The payment panel appears when the switch has
            // answered, and isVisibleTo asks for the panel's state within its screen.
            ASSERT_TRUE(sfgt_WaitUntil([&] { return elec->pnlPayment->isVisibleTo(elec); }))
                << dialogsText().toStdString();
            // Neither value was typed by the test, so they prove that the lookup found the demo
            // meter's utility and customer.
            utility = elec->edUtility->text() + u'|' + elec->edCustomerName->text();
            dialogs.answerNext(true);
            // The second stage: the queued answer confirms, the tender opens and the token is
            // bought.
            elec->btnConfirmClick();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, QStringLiteral("50"));
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    EXPECT_EQ(meters, 1) << screensShown.join(u',').toStdString();
    EXPECT_EQ(utility, QStringLiteral("City Power (demo)|Lerato Demo"));
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) || '|' || UField1 "
                                    "|| '|' || UField4 FROM DOCHeader")),
              QStringList{QStringLiteral("POSCSH|5000|City Power (demo)|Electricity")})
        << shown.toStdString();
    // The token itself is not compared; it is enough that one line carries both an authorisation
    // and the text beside it.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM DOCDetails WHERE AuthoriseCode <> '' AND Text1 <> ''")), 1);
    // The token's receipt adds up to its total, then the tax invoice.
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("Meter No: ") + demopeers::kDemoMeter)) << slips.toStdString();
    // The R 50.00 includes VAT at 15 %: 50.00 / 1.15 rounds to 43.48, and 6.52 is the remainder.
    // The line break in the text requires the two lines to follow one another directly.
    EXPECT_TRUE(slips.contains(QStringLiteral("Token Amt: 43.48\nToken VAT: 6.52"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Total Value      : 50.00"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("TAX INVOICE"))) << slips.toStdString();
}

// A PIN voucher at the demo switch: Vodacom R30 picked from the switch's list, paid in cash, its
// PIN stored and printed.
TEST_F(DemoTour, APinVoucherIsPickedFromTheDemoSwitchsListAndItsPinPrinted)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others, products;
    int lists = 0;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* vas = dynamic_cast<TfrmWQM200T*>(&d)) {
            QTest::keyClick(vas, Qt::Key_F2);
            return;
        }
        if (auto* blueLabel = dynamic_cast<TfrmWQM070T*>(&d)) {
            QTest::keyClick(blueLabel, Qt::Key_F2);
            return;
        }
        if (auto* list = dynamic_cast<TfrmWQM071T*>(&d)) {
            ++lists;
            int row = -1;
            // Goes through the whole list even after a match, because the collected products serve
            // as the failure message. The test on `row` keeps the first match.
            for (int r = 0; r < list->grdProducts->rowCount(); ++r) {
                const QString product =
                    list->grdProducts->item(r, 0)->text() + u'|' + list->grdProducts->item(r, 2)->text();
                products << product;
                if (product == QLatin1String("Vodacom|30.00") && row < 0)
                    row = r;
            }
            ASSERT_GE(row, 0) << products.join(u',').toStdString();
            list->grdProducts->setFocus();
            list->grdProducts->setCurrentCell(row, 0);
            // Enter on a product puts it into the sale's grid, which must then hold exactly one
            // row before the sale is processed.
            QTest::keyClick(list->grdProducts, Qt::Key_Return);
            ASSERT_EQ(list->grdSales->rowCount(), 1);
            dialogs.answerNext(true);
            // Processing opens the tender, so the payment is over when this returns.
            list->btnProcessSaleClick();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, QStringLiteral("30"));
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    EXPECT_EQ(lists, 1) << screensShown.join(u',').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT TxTp || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) FROM DOCHeader")),
              QStringList{QStringLiteral("POSCSH|3000")})
        << shown.toStdString();
    // The query has no condition, so it also proves that one line was stored. The PIN is kept as
    // plain digits here and printed in groups of four, which is why the slip is searched for
    // another spelling.
    EXPECT_EQ(column(QStringLiteral("SELECT Text2 FROM DOCDetails")), QStringList{QStringLiteral("4000000000007919")});
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("4000 0000 0000 7919"))) << slips.toStdString();
}

// Every demo bill paid from the bill-payment product list: each provider's own payment screen
// looks its bill up at the demo switch, the amount due is paid in cash, stored and its slip printed.
TEST_F(DemoTour, EachDemoBillIsPaidFromTheProductListAtItsOwnScreen)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others, paid;
    int pickers = 0;
    // Shared between two branches: the payment screen sets it and the tender, opened from that
    // screen, pays it.
    QString due;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* vas = dynamic_cast<TfrmWQM200T*>(&d)) {
            QTest::keyClick(vas, Qt::Key_F2);
            return;
        }
        if (auto* blueLabel = dynamic_cast<TfrmWQM070T*>(&d)) {
            QTest::keyClick(blueLabel, Qt::Key_F6);
            return;
        }
        // Two classes bear this name. The one in the bluelabel namespace is the product list, the
        // other is the payment screen of a single bill.
        if (auto* picker = dynamic_cast<bluelabel::TfrmWQM072T*>(&d)) {
            ++pickers;
            const int products = picker->grdProducts->rowCount();
            // A product without a demo bill, or a bill without a product, would leave the loop
            // below incomplete, so the two counts have to agree.
            EXPECT_EQ(products, int(std::size(demopeers::kDemoBills)));
            // Each selection opens the provider's payment screen and returns when the bill has
            // been dealt with, so the list can be walked in one handler call.
            for (int r = 0; r < products; ++r) {
                picker->grdProducts->setCurrentCell(r, 0);
                picker->SelectPaymentForm();
            }
            return;
        }
        if (auto* bill = dynamic_cast<TfrmWQM072T*>(&d)) {
            // The specification tells the test which provider it has in front of it and which
            // fields that provider's screen uses.
            const TBillMemberSpec& spec = bill->unit().Spec;
            const demopeers::DemoBill* demo = nullptr;
            // Finds the demo bill that belongs to the screen. The provider's id is a number in the
            // table and text in the specification, hence the conversion.
            for (const demopeers::DemoBill& b : demopeers::kDemoBills)
                if (QString::number(b.providerId) == spec.ProviderID)
                    demo = &b;
            ASSERT_NE(demo, nullptr) << spec.ProviderID.toStdString();
            // Written with two decimals, so 12345 cents would become 123.45. The same text serves
            // the amount field, the cash field and the tender.
            due = QString::number(demo->dueCents / 100.0, 'f', 2);
            bill->edReference->setText(QString::fromLatin1(demo->account));
            if (spec.AmountField == TBillAmountField::Lookup)
                bill->edAmount->setText(due);
            bill->btnPaymentRequest->click();
            // The request may wait on a timer; firing it by hand spares that time, and a timer
            // that is not running is left alone.
            if (bill->ProcessTransaction->isActive())
                bill->ProcessTransaction->fire();
            // The payment panel is revealed by a successful lookup. Fatal, because proceeding
            // without it would pay nothing; the message names the form concerned.
            ASSERT_FALSE(bill->pnlPayment->isHidden()) << spec.Form.toStdString() << " " << dialogsText().toStdString();
            if (spec.Member == TBillMember::BluBill)
                bill->edCash->setText(due);
            dialogs.answerNext(true);
            // A tender opened by this click is paid before it returns, so `due` still belongs to
            // this bill.
            bill->btnProceed->click();
            paid << spec.ProviderID;
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, due);
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    EXPECT_EQ(pickers, 1) << screensShown.join(u',').toStdString();
    QStringList expected;
    for (const demopeers::DemoBill& b : demopeers::kDemoBills)
        expected << QString::number(b.providerId) + u'|' + QString::fromLatin1(b.account) + u'|' +
                        QString::number(b.dueCents);
    // Both lists are sorted as text, since the product list need not follow the order of the bill
    // table.
    expected.sort();
    // The join counts a document only if a provider's payment record carries the same number, so a
    // sale stored without that record goes missing from the comparison.
    QStringList stored = column(
        QStringLiteral("SELECT p.ProviderID || '|' || h.Reference || '|' || CAST(ROUND(h.TotalIncl * 100) AS INTEGER) "
                       "FROM DOCHeader h JOIN DocBluPayments p ON p.DocNo = h.DocNo"));
    stored.sort();
    // Equal lists mean that each bill was stored once, with its own account and exact amount. A
    // bill paid twice or under another provider shows up as a difference.
    EXPECT_EQ(stored, expected) << paid.join(u',').toStdString() << " " << shown.toStdString();
    const QString slips = slipsText();
    // The account number identifies the slip of each bill, as the provider's name may stand on
    // other lines too.
    for (const demopeers::DemoBill& b : demopeers::kDemoBills)
        EXPECT_TRUE(slips.contains(QString::fromLatin1(b.account))) << b.provider << "\n" << slips.toStdString();
}

// Chat4Change and a data bundle at the demo switch: a R 20.00 Chat4Change voucher of the first
// supplier, then Vodacom's 1GB monthly bundle to a cellphone, each paid in cash, stored and printed.
TEST_F(DemoTour, AChat4ChangeVoucherAndADataBundleAreSoldAtTheDemoSwitch)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others, bundles;
    int chats = 0, topups = 0;
    // Set by the screen that sells and read by the tender it opens, because the two sales are paid
    // with different amounts.
    QString pay;
    bool chatDone = false;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* vas = dynamic_cast<TfrmWQM200T*>(&d)) {
            QTest::keyClick(vas, Qt::Key_F2);
            return;
        }
        if (auto* blueLabel = dynamic_cast<TfrmWQM070T*>(&d)) {
            // The two sales run in this order from a single visit to the menu; the second key is
            // sent when the voucher has been sold and its screen has closed.
            QTest::keyClick(blueLabel, Qt::Key_F3);
            QTest::keyClick(blueLabel, Qt::Key_F4);
            return;
        }
        if (auto* chat = dynamic_cast<TfrmWQM074T*>(&d)) {
            ++chats;
            // The suppliers come from the switch. An empty list is fatal here, as row 0 would not
            // exist.
            ASSERT_GT(chat->grdSupplier->rowCount(), 0) << dialogsText().toStdString();
            chat->grdSupplier->setCurrentCell(0, 0);
            chat->btnSelectClick();
            chat->edAmount->setText(QStringLiteral("20.00"));
            // Has to be set before proceeding, because the tender opens inside that call.
            pay = QStringLiteral("20");
            dialogs.answerNext(true);
            chat->btnProceedClick();
            // Reached only if the supplier check passed; an assertion that fails above leaves the
            // handler early and this stays false.
            chatDone = true;
            return;
        }
        if (auto* topup = dynamic_cast<TfrmWQM073T*>(&d)) {
            ++topups;
            const int network = topup->cmbNetwork->findText(QStringLiteral("Vodacom Bundles"));
            ASSERT_GE(network, 0);
            // The choice of network fills the product grid, so it must come before the search for
            // the bundle.
            topup->cmbNetwork->setCurrentIndex(network);
            int row = -1;
            // Every description is noted, for the failure message and for the count of bundles
            // checked below; the first one with 1GB is taken.
            for (int r = 0; r < topup->grdProducts->rowCount(); ++r) {
                bundles << topup->grdProducts->item(r, 1)->text();
                if (topup->grdProducts->item(r, 1)->text().contains(QLatin1String("1GB")) && row < 0)
                    row = r;
            }
            ASSERT_GE(row, 0) << bundles.join(u',').toStdString() << " " << dialogsText().toStdString();
            topup->grdProducts->setCurrentCell(row, 0);
            topup->btnSelectClick();
            topup->edPhoneNumber->setText(QStringLiteral("0821234567"));
            // R 100.00 covers the bundle's R 99.00 and leaves change, whereas the voucher before
            // it was paid exactly.
            pay = QStringLiteral("100");
            dialogs.answerNext(true);
            topup->btnProceedClick();
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            payCash(*tender, pay);
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    // Tells a voucher sale that ran through from one that stopped halfway, which the count of
    // visits alone would not show.
    EXPECT_TRUE(chatDone);
    EXPECT_EQ(chats, 1) << screensShown.join(u',').toStdString();
    EXPECT_EQ(topups, 1) << screensShown.join(u',').toStdString();
    // The bundle network lists its own bundles.
    EXPECT_EQ(bundles.size(), 2) << bundles.join(u',').toStdString();
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT TxTp || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) || '|' || UField1 || '|' || UField4 "
                  "FROM DOCHeader ORDER BY RecID")),
              (QStringList{QStringLiteral("POSCSH|2000|BluLabel Chat4Change|Pinned"),
                           QStringLiteral("POSCSH|9900|BluLabel Direct Top-up|Pinless")}))
        << shown.toStdString();
    // Ordered like the documents, the voucher first and the bundle second, so the descriptions
    // also confirm the order of the two sales.
    EXPECT_EQ(column(QStringLiteral("SELECT Description1 FROM DOCDetails ORDER BY RecID")),
              (QStringList{QStringLiteral("Chat 4 Change Airtime-20"), QStringLiteral("Vodacom 1GB Monthly")}));
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("5000 0000 0000 6007"))) << slips.toStdString();
    // Exactly two invoices: one per sale, and none printed twice.
    EXPECT_EQ(slips.count(QStringLiteral("TAX INVOICE")), 2) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Vodacom 1GB Monthly"))) << slips.toStdString();
}

// The web screens take the portal page's clicks only on a real screen: this tour runs on a
// virtual X screen of its own (TILL_TEST_XVFB=1, the test_app_demo_tour_web run) and skips
// elsewhere, before the demo is made.
class DemoTourOnScreen : public DemoTour {
protected:
    void SetUp() override
    {
        // Decided before the fixture's own SetUp, as GTEST_SKIP returns from here and so spares
        // making the demo folder and starting the services.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "The web sale needs an X screen: run with TILL_TEST_XVFB=1 (Xvfb, Debian package xvfb).";
        DemoTour::SetUp();
    }
    // A click as the window system delivers it, at a point of a widget.
    static void clickOnScreen(QWidget* w, QPoint at)
    {
        // The event is sent to the top-level window with the point converted to its coordinates.
        // Qt then finds the widget beneath the point itself, which matters for the web view
        // because the page takes its input through an inner widget.
        QWidget* top = w->window();
        const QPoint p = w->mapTo(top, at);
        // The pointer is moved there first, as with a real mouse, so the page has seen it over the
        // button before the press.
        QTest::mouseMove(top->windowHandle(), p);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    }
    // The centre of the portal page's "Buy" button, once the page shows it.
    static bool pageButton(QWebEngineView* view, QPoint& centre) { return sfgt_PageButton(view, centre, 30000); }
};

// The R&A Cellular sale from the services menu: the demo portal logged in, its airtime voucher
// bought with a click on its page, paid in cash, stored in the sales' series with the voucher's
// serial, and its voucher slip and tax invoice printed.
TEST_F(DemoTourOnScreen, TheRAndACellularWebSaleIsBoughtOnThePortalPageAndPaidInCash)
{
    auto menu = startTill();
    ASSERT_TRUE(started);
    QStringList others;
    // The value -1 says that the click was never tried, and 0 that ten clicks had no effect.
    int webScreens = 0, tenders = 0, rowsAfterClick = -1;
    // The handler leaves early when a stage fails. These flags carry the stage it reached out to
    // the checks after the menu keys.
    bool pageShown = false, windowActive = false;
    onScreen = [&](QDialog& d) {
        if (answerSupervisor(d))
            return;
        if (auto* vas = dynamic_cast<TfrmWQM200T*>(&d)) {
            QTest::keyClick(vas, Qt::Key_F3);
            return;
        }
        if (auto* web = dynamic_cast<TfrmWQM080T*>(&d)) {
            ++webScreens;
            // An unexposed window draws no page and takes no clicks; pageShown then stays false
            // and the check below reports it.
            if (!QTest::qWaitForWindowExposed(web))
                return;
            // Starts the screen's initialisation by hand; the page's button can be looked for only
            // after it.
            web->tmInitialize->fire();
            QPoint button;
            pageShown = pageButton(qobject_cast<QWebEngineView*>(web->WebBrowser1), button);
            if (!pageShown)
                return;
            // Shown by the test's run of the screen, not by its own modal run: it takes the
            // window system's input once it is the active window.
            web->raise();
            QApplication::setActiveWindow(web);
            // Not a condition for going on, only kept for the message, to tell a click lost by an
            // inactive window from one the page ignored.
            windowActive = QTest::qWaitForWindowActive(web);
            // The page may show its button before it takes input: clicked until it answers.
            for (int attempt = 0; attempt < 10 && web->sale().rows.isEmpty(); ++attempt) {
                // Up to ten clicks with at most three seconds' wait after each. The loop ends with
                // the first row in the sale, so a click that worked is not repeated.
                clickOnScreen(web->WebBrowser1, button);
                sfgt_WaitUntil([&] { return !web->sale().rows.isEmpty(); }, 3000);
            }
            // More than one row would mean that two clicks were taken, so anything but exactly one
            // ends the handler before a payment is made.
            rowsAfterClick = int(web->sale().rows.size());
            if (rowsAfterClick != 1)
                return;
            dialogs.answerNext(true);
            web->btnProceed->click();
            // The sale finishes through the event loop, so the handler stays until the screen has
            // hidden itself, for at most thirty seconds.
            sfgt_WaitUntil([&] { return !web->isVisible(); }, 30000);
            return;
        }
        if (auto* tender = dynamic_cast<TfrmWQM003T*>(&d)) {
            ++tenders;
            payCash(*tender, QStringLiteral("20"));
            return;
        }
        others << QString::fromLatin1(d.metaObject()->className());
    };
    QTest::keyClick(menu.get(), Qt::Key_F6);
    QTest::keyClick(menu.get(), Qt::Key_F2);
    QTest::keyClick(menu.get(), Qt::Key_Escape);

    const QString shown = dialogsText();
    EXPECT_TRUE(others.isEmpty()) << others.join(u',').toStdString() << " " << shown.toStdString();
    // The next three checks follow the course of the sale: screen opened, page shown, click taken.
    // Each is fatal, so the first message names the stage that failed.
    ASSERT_EQ(webScreens, 1) << screensShown.join(u',').toStdString() << " " << shown.toStdString();
    ASSERT_TRUE(pageShown) << "the demo portal's page did not show " << shown.toStdString();
    ASSERT_EQ(rowsAfterClick, 1) << "the page's click did not reach the portal; the screen active: " << windowActive
                                 << " " << shown.toStdString();
    EXPECT_EQ(tenders, 1) << shown.toStdString();
    // A cash sale in the sales' series, R 10.00 paid with R 20.00.
    const QStringList docs =
        column(QStringLiteral("SELECT TxTp || '|' || DocNo || '|' || CAST(ROUND(TotalIncl * 100) AS INTEGER) || '|' || "
                              "CAST(ROUND(TenderChange * 100) AS INTEGER) FROM DOCHeader"));
    ASSERT_EQ(docs.size(), 1) << shown.toStdString();
    EXPECT_EQ(docs.at(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("POSCSH"));
    const QString docNo = docs.at(0).section(QLatin1Char('|'), 1, 1);
    EXPECT_TRUE(docNo.startsWith(QStringLiteral("01"))) << docs.at(0).toStdString();
    // R 10.00 paid with R 20.00 gives 1000 cents of total and 1000 of change.
    EXPECT_EQ(docs.at(0).section(QLatin1Char('|'), 2), QStringLiteral("1000|1000"));
    // The serial stands on the single stored line, and the same text has to appear on the printed
    // voucher below.
    EXPECT_EQ(column(QStringLiteral("SELECT StockCode || ':' || Text3 FROM DOCDetails")),
              QStringList{QStringLiteral("RAVOUCH:RA-000123")});
    const QString slips = slipsText();
    EXPECT_TRUE(slips.contains(QStringLiteral("RA-000123"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("TAX INVOICE"))) << slips.toStdString();
    EXPECT_TRUE(slips.contains(QStringLiteral("Cash Sale No. :  ") + docNo)) << slips.toStdString();
    // The portal's printer commands act; none prints as letters.
    EXPECT_FALSE(slips.contains(QStringLiteral("@a"))) << slips.toStdString();
}

} // namespace
