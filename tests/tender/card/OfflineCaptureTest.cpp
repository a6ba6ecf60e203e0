/*
 * Drives two modal card screens, the offline capture and the currency picker, against a test
 * database. Each fixture installs a modal handler that stands in for the user: it shows the
 * dialog, waits until it is active, notes its state, runs the test's own `drive` function and
 * hands back the dialog's result. The tests then compare the answer with the state noted in the
 * fixture's members. Hooks and handlers are global, so SetUp or the run installs them and TearDown
 * takes them away again. The last test calls the currency code parser directly, with no dialog.
 */
#include "core/SupervisorAuth.h"
#include "platform/ui/ModalHost.h"
#include "tender/TenderTestEnv.h"
#include "tender/card/screens/CardScreens.h"
#include "tender/card/screens/WQM004TA.h"
#include "tender/card/screens/WQM004TB.h"
#include "support/EventWait.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

class OfflineCapture : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the database is used.
        if (HasFatalFailure())
            return;
        tender_InstallCardScreens();
        setParam("CO", 32, "ZAR");
        // Records what was asked before it answers, so a test can check both that a supervisor was
        // wanted and with which arguments. The last argument is left out of the record.
        ssv_SetSupervisorScreenHook(
            [this](const QString& form, const QString& mod, int no, const QString& force, const QString&) {
                asked << QStringLiteral("%1 %2 %3 %4").arg(form, mod).arg(no).arg(force);
                return supervisorAnswer;
            });
    }
    void TearDown() override
    {
        // The handler and hooks refer to this fixture, or to locals of a call that has ended, so
        // they must not outlive the test.
        ui::setModalHandler(nullptr);
        ssv_SetSupervisorScreenHook(nullptr);
        tender_SetCardNumberPad(nullptr);
        TenderDbTest::TearDown();
    }
    // Runs the capture for the amount and proposed cash back while `drive` works it.
    TCardPaymentAnswer capture(double amount, double cashback, const std::function<void(TfrmWQM004TA&)>& drive)
    {
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            d.activateWindow();
            // Key shortcuts reach only the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d, till::test::kEventWaitMs));
            // The cast is unchecked: only a TfrmWQM004TA may reach this handler. Supervisor
            // requests go to the hook and do not arrive here.
            auto& f = static_cast<TfrmWQM004TA&>(d);
            // The state is noted before `drive` runs, because `drive` may change the fields or
            // close the dialog.
            fieldEnabled = f.edCashBack->isEnabled();
            fieldText = f.edCashBack->text();
            fieldFocused = f.focusWidget() == f.edCashBack;
            amountText = f.lblAmount->text();
            currencyText = f.lblCurrency->text();
            drive(f);
            return d.result();
        });
        return tender_CardScreens().ProcessOfflinePED(amount, cashback);
    }
    QStringList asked;
    QString supervisorAnswer = QStringLiteral("OK");
    bool fieldEnabled = false, fieldFocused = false;
    QString fieldText, amountText, currencyText;
};

// With cash back switched on, a POSCSR sale of 40 still keeps the field disabled.
TEST_F(OfflineCapture, AReturnKeepsCashBackOff)
{
    openSale(QStringLiteral("POSCSR"), 40);
    setParam("BRANCH", 87, "Y");
    const TCardPaymentAnswer a = capture(40, 0, [](TfrmWQM004TA& f) {
        // setText works on a disabled field too, so 20.00 really stands there when payment is
        // pressed; the answer must still carry a cash back of 0.
        f.edCashBack->setText(QStringLiteral("20.00"));
        f.btnPayNow->click();
    });
    EXPECT_FALSE(fieldEnabled);
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xAmount, 40);
    EXPECT_DOUBLE_EQ(a.xCashback, 0);
    EXPECT_EQ(amountText, QStringLiteral("40.00"));
    EXPECT_EQ(currencyText, QStringLiteral(" ZAR "));
}

// The proposed 50 arrives as the text 50.00 in an enabled, focused field and comes back unchanged
// as the number 50.
TEST_F(OfflineCapture, AProposedCashBackIsAnsweredAfterASupervisor)
{
    setParam("BRANCH", 87, "Y");
    const TCardPaymentAnswer a = capture(100, 50, [](TfrmWQM004TA& f) { f.btnPayNow->click(); });
    EXPECT_TRUE(fieldEnabled);
    EXPECT_EQ(fieldText, QStringLiteral("50.00"));
    EXPECT_TRUE(fieldFocused);
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xCashback, 50);
    // Comparing with a list of one entry also proves that the supervisor was asked exactly once.
    EXPECT_EQ(asked, QStringList{QStringLiteral("TfrmWQM810T TIL 90 N")});
}

TEST_F(OfflineCapture, ARefusedSupervisorLeavesItOpenAndSetsNoFlag)
{
    supervisorAnswer = QStringLiteral("CANCEL");
    bool stillOpen = false;
    const TCardPaymentAnswer a = capture(100, 0, [&](TfrmWQM004TA& f) {
        f.btnPayNow->click();
        // Read between the two clicks, since the cancel that follows closes the screen. The hook
        // answers within the first click, so a refusal has had its effect by now.
        stillOpen = f.isVisible();
        f.btnCancel->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(a.xReturn, QStringLiteral("CANCEL"));
    EXPECT_EQ(Glob().CardSlipOffline, 0);
    EXPECT_EQ(Glob().WithdrawalSlipOffline, 0);
}

// The two ways out give different answers, START and CANCEL, and neither may ask for a supervisor
// or set the slip flag.
TEST_F(OfflineCapture, TheCloseButtonAnswersStartAndEscapeCancel)
{
    EXPECT_EQ(capture(10, 0, [](TfrmWQM004TA& f) { f.close(); }).xReturn, QStringLiteral("START"));
    EXPECT_EQ(capture(10, 0, [](TfrmWQM004TA& f) { QTest::keyClick(&f, Qt::Key_Escape); }).xReturn,
              QStringLiteral("CANCEL"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Glob().CardSlipOffline, 0);
}

// Without an opened sale the payment sets CardSlipOffline; after a POSCBK sale is opened it sets
// WithdrawalSlipOffline instead.
TEST_F(OfflineCapture, OnlyTheCallersSlipFlagIsSet)
{
    capture(10, 0, [](TfrmWQM004TA& f) { f.btnPayNow->click(); });
    EXPECT_EQ(Glob().CardSlipOffline, 1);
    EXPECT_EQ(Glob().WithdrawalSlipOffline, 0);
    // Set back to 0 so that the second half can show the flag is not raised again; the 1 from the
    // first run would hide that.
    Glob().CardSlipOffline = 0;
    openSale(QStringLiteral("POSCBK"), 200);
    capture(200, 0, [](TfrmWQM004TA& f) {
        QTest::keyClick(&f, Qt::Key_F10);
        // A shortcut clicks its button once the press is released, a moment later.
        EXPECT_TRUE(sfgt_WaitUntil([&] { return !f.isVisible(); }));
    });
    EXPECT_EQ(Glob().CardSlipOffline, 0);
    EXPECT_EQ(Glob().WithdrawalSlipOffline, 1);
}

TEST_F(OfflineCapture, TheNumberPadFillsTheCashBackAndPays)
{
    setParam("BRANCH", 87, "Y");
    QString caption;
    // Takes the place of the number pad: it writes 20.0 into the caller's value and returns true
    // for an accepted entry.
    tender_SetCardNumberPad([&](QVariant& value, const QString& c, TEditType editType, int precision, QWidget*) {
        caption = c;
        EXPECT_EQ(editType, TEditType::Float);
        EXPECT_EQ(precision, 2);
        value = 20.0;
        return true;
    });
    const TCardPaymentAnswer a = capture(100, 0, [](TfrmWQM004TA& f) {
        f.edCashBack->setFocus();
        // Nothing here presses btnPayNow, so the OK answer shows that an accepted entry goes
        // straight on to payment.
        f.btnKeyboard->click();
    });
    EXPECT_EQ(caption, QStringLiteral("CASHBACK AMOUNT"));
    EXPECT_EQ(a.xReturn, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(a.xCashback, 20);
}

class CurrencyPicker : public TenderDbTest {
protected:
    void SetUp() override
    {
        TenderDbTest::SetUp();
        if (HasFatalFailure())
            return;
        SqlBatch batch;
        // USD goes in before EUR, so a list that starts with EUR shows that its order does not
        // come from the order of insertion.
        for (const auto& [code, name] : {std::pair{"USD", "US Dollar"}, std::pair{"EUR", "Euro"}})
            batch.add(SqlInsert(QStringLiteral("SysCurrencyMst"))
                          .set(QStringLiteral("CCYCode"), QString::fromLatin1(code))
                          .set(QStringLiteral("CCYName"), QString::fromLatin1(name)));
        ASSERT_TRUE(db().til_ExecSQL(batch, false));
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        TenderDbTest::TearDown();
    }
    // The picker belongs to the test and outlives the dialog run, so its chosen code can still be
    // read afterwards.
    QString run(TfrmWQM004TB& picker, const std::function<void(TfrmWQM004TB&)>& drive)
    {
        ui::setModalHandler([&](QDialog& d) {
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d, till::test::kEventWaitMs));
            entries.clear();
            for (int i = 0; i < picker.cmbCurrency->count(); ++i)
                entries << picker.cmbCurrency->itemText(i);
            selected = picker.cmbCurrency->currentIndex();
            drive(picker);
            return d.result();
        });
        ui::execModal(picker);
        return picker.xReturn;
    }
    QStringList entries;
    // Starts at -2 because -1 is the combo box's own value for no selection; a run that never
    // reached the handler stays distinguishable.
    int selected = -2;
};

TEST_F(CurrencyPicker, SelectsTheProposedCodeAndContinuesWithIt)
{
    TfrmWQM004TB picker;
    picker.xCCYCode = QStringLiteral("USD");
    // Continuing leaves xReturn empty; only the other outcome carries a word.
    EXPECT_EQ(run(picker, [](TfrmWQM004TB& p) { p.btnContinue->click(); }), QString());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("EUR - Euro"), QStringLiteral("USD - US Dollar")}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(picker.xCCYCode, QStringLiteral("USD"));
}

// Index 0 is EUR. Escape answers CANCEL, yet the code has already followed the selection from USD
// to EUR, so callers must look at xReturn first.
TEST_F(CurrencyPicker, CancelKeepsTheLastChosenCode)
{
    TfrmWQM004TB picker;
    picker.xCCYCode = QStringLiteral("USD");
    EXPECT_EQ(run(picker,
                  [](TfrmWQM004TB& p) {
                      p.cmbCurrency->setCurrentIndex(0);
                      QTest::keyClick(&p, Qt::Key_Escape);
                  }),
              QStringLiteral("CANCEL"));
    EXPECT_EQ(picker.xCCYCode, QStringLiteral("EUR"));
}

// GBP is not among the stored currencies, so the index is -1. Continuing then clears the proposed
// code and answers CANCEL, not the empty string of a real choice.
TEST_F(CurrencyPicker, AnUnknownProposalSelectsNothingAndContinuesEmpty)
{
    TfrmWQM004TB picker;
    picker.xCCYCode = QStringLiteral("GBP");
    EXPECT_EQ(run(picker,
                  [](TfrmWQM004TB& p) {
                      QTest::keyClick(&p, Qt::Key_F10);
                      // The wait belongs inside `drive`, because the handler reads the dialog's
                      // result as soon as `drive` returns.
                      EXPECT_TRUE(sfgt_WaitUntil([&] { return !p.isVisible(); }));
                  }),
              QStringLiteral("CANCEL"));
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(picker.xCCYCode, QString());
}

TEST_F(CurrencyPicker, EnterInTheListContinues)
{
    TfrmWQM004TB picker;
    picker.xCCYCode = QStringLiteral("EUR");
    // The key goes to the combo box and not to the dialog, which is where the focus is when a
    // cashier works the list.
    EXPECT_EQ(run(picker, [](TfrmWQM004TB& p) { QTest::keyClick(p.cmbCurrency, Qt::Key_Return); }), QString());
    EXPECT_EQ(picker.xCCYCode, QStringLiteral("EUR"));
}

TEST(CurrencyCode, IsTheTextBeforeTheFirstDashWithoutSpaces)
{
    EXPECT_EQ(tender_CurrencyCodeOf(QStringLiteral("USD - US Dollar")), QStringLiteral("USD"));
    // The cut at the first dash leaves " E U R ", and dropping the spaces, inner ones too, gives
    // EUR. The second dash plays no part.
    EXPECT_EQ(tender_CurrencyCodeOf(QStringLiteral(" E U R -Euro-x")), QStringLiteral("EUR"));
    EXPECT_EQ(tender_CurrencyCodeOf(QString()), QString());
}

} // namespace
