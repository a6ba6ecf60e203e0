/*
 * Drives the number pad through its real widgets and checks what it hands back to its caller. A
 * modal handler stands in for the event loop: it shows the pad, notes the caption and text it
 * opened with, lets `drive` work the keys, and returns the dialog's result to GetNumber. The table
 * of cases calls GetNumber directly, while the last test goes through the tender's own entry point
 * with the wallets' pad installed behind it.
 */
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"
#include "tender/card/screens/CardScreens.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/suiteapi/screens/CMN900.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace till;
using namespace till::test;

namespace {

// The pad is shown, `drive` works it as the cashier would, and what it showed is kept.
class NumberPad : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        ui::setModalHandler([this](QDialog& d) {
            auto* pad = qobject_cast<TfrmCMN900*>(&d);
            EXPECT_TRUE(pad);
            d.show();
            QCoreApplication::processEvents();
            // Read before `drive` runs, so these hold what the pad opened with and not what was
            // keyed later.
            shownText = pad->edInput->text();
            shownCaption = pad->lblInput->text();
            if (drive)
                drive(*pad);
            // Covers a `drive` that is unset or leaves the pad open; the pad then ends as rejected
            // and the caller gets its answer.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        // Takes out the pad that a test may have installed, so that it does not carry over into
        // later tests.
        tender_SetCardNumberPad(nullptr);
        TillTest::TearDown();
    }
    std::function<void(TfrmCMN900&)> drive;
    QString shownText, shownCaption;
};

// Clears the box first because the pad opens with the caller's value in it, which would otherwise
// mix with the keyed text.
void typeAndEnter(TfrmCMN900& f, const QString& text)
{
    f.edInput->clear();
    QTest::keyClicks(f.edInput, text);
    QTest::keyClick(f.edInput, Qt::Key_Return);
}

// One entry on the pad: `before` is the caller's value going in, `after` the value and type
// expected in the same variable once GetNumber returns `result`.
struct PadCase {
    const char* name;
    TEditType type;
    QVariant before;
    std::function<void(TfrmCMN900&)> drive;
    bool result;
    QVariant after;
};

class NumberPadCases : public NumberPad, public ::testing::WithParamInterface<PadCase> {};

TEST_P(NumberPadCases, ReadsTheTextByTheCallersEditKind)
{
    const PadCase& c = GetParam();
    drive = c.drive;
    QVariant value = c.before;
    EXPECT_EQ(TfrmCMN900::GetNumber(value, QStringLiteral("AMOUNT"), c.type, 2), c.result);
    EXPECT_EQ(value.toString(), c.after.toString());
    // The text alone cannot tell a whole zero from a decimal one, as QVariant(0) and QVariant(0.0)
    // both read "0", so the type is compared too.
    EXPECT_EQ(value.typeId(), c.after.typeId());
}

// A false result does not mean the value was left alone. Entering nothing returns false and still
// overwrites it, 5 becoming 0 and OLD becoming empty text, while Esc returns false and keeps 42. A
// decimal comma is the opposite trap: "12,5" returns true with 0.0.
INSTANTIATE_TEST_SUITE_P(
    Entries, NumberPadCases,
    ::testing::Values(PadCase{"WholeNumber", TEditType::Numeric, QVariant(5),
                              [](TfrmCMN900& f) { typeAndEnter(f, QStringLiteral("123")); }, true, QVariant(123)},
                      PadCase{"EmptyWholeIsFalseAndZero", TEditType::Numeric, QVariant(5),
                              [](TfrmCMN900& f) { typeAndEnter(f, QString()); }, false, QVariant(0)},
                      PadCase{"Decimal", TEditType::Float, QVariant(1.0),
                              [](TfrmCMN900& f) { typeAndEnter(f, QStringLiteral("12.5")); }, true, QVariant(12.5)},
                      PadCase{"DecimalCommaIsZeroButTrue", TEditType::Float, QVariant(3.0),
                              [](TfrmCMN900& f) { typeAndEnter(f, QStringLiteral("12,5")); }, true, QVariant(0.0)},
                      PadCase{"EmptyDecimalIsFalseAndZero", TEditType::Float, QVariant(3.0),
                              [](TfrmCMN900& f) { typeAndEnter(f, QString()); }, false, QVariant(0.0)},
                      PadCase{"LeadingZerosKeptAsText", TEditType::Text, QVariant(QString()),
                              [](TfrmCMN900& f) { typeAndEnter(f, QStringLiteral("000123")); }, true,
                              QVariant(QStringLiteral("000123"))},
                      PadCase{"EmptyTextIsFalseAndEmpty", TEditType::Text, QVariant(QStringLiteral("OLD")),
                              [](TfrmCMN900& f) { typeAndEnter(f, QString()); }, false, QVariant(QString())},
                      PadCase{"EscLeavesTheValue", TEditType::Numeric, QVariant(42),
                              [](TfrmCMN900& f) {
                                  // The 99 is thrown away by Esc, which empties the box, and the
                                  // caller still holds 42.
                                  QTest::keyClicks(f.edInput, QStringLiteral("99"));
                                  QTest::keyClick(f.edInput, Qt::Key_Escape);
                                  EXPECT_TRUE(f.edInput->text().isEmpty());
                              },
                              false, QVariant(42)},
                      PadCase{"KeypadKeysAndDone", TEditType::Float, QVariant(0.0),
                              [](TfrmCMN900& f) {
                                  f.edInput->clear();
                                  for (const char* k : {"4", ".", "7", "5"})
                                      f.key(QLatin1String(k))->click();
                                  // DONE does the work of Return, so the clicked keys 4 . 7 5
                                  // arrive as 4.75.
                                  f.key(QStringLiteral("DONE"))->click();
                              },
                              true, QVariant(4.75)},
                      PadCase{"F10Clears", TEditType::Text, QVariant(QStringLiteral("ABC")),
                              [](TfrmCMN900& f) {
                                  // F10 removes the ABC the pad opened with and the clear button
                                  // removes the 7, which leaves only the 8 to be entered.
                                  QTest::keyClick(f.edInput, Qt::Key_F10);
                                  EXPECT_TRUE(f.edInput->text().isEmpty());
                                  QTest::keyClicks(f.edInput, QStringLiteral("7"));
                                  f.btnClear->click();
                                  EXPECT_TRUE(f.edInput->text().isEmpty());
                                  QTest::keyClicks(f.edInput, QStringLiteral("8"));
                                  QTest::keyClick(f.edInput, Qt::Key_Return);
                              },
                              true, QVariant(QStringLiteral("8"))}),
    [](const ::testing::TestParamInfo<PadCase>& i) { return std::string(i.param.name); });

// No `drive` is set, so the handler only looks at the pad and rejects it. The leading zeros of
// 0042 must be on show.
TEST_F(NumberPad, ShowsTheCallersCaptionAndValue)
{
    QVariant value = QStringLiteral("0042");
    TfrmCMN900::GetNumber(value, QStringLiteral("PARK NUMBER"), TEditType::Text, 0);
    EXPECT_EQ(shownCaption, QStringLiteral("PARK NUMBER"));
    EXPECT_EQ(shownText, QStringLiteral("0042"));
}

TEST_F(NumberPad, BehindTheTendersPadAParkNumberStaysAsTypedAndAnAmountIsANumber)
{
    wallets_InstallScreens();
    drive = [](TfrmCMN900& f) { typeAndEnter(f, QStringLiteral("0001007")); };
    QVariant park = QString();
    ASSERT_TRUE(tender_GetCardNumber(park, QStringLiteral("SCAN PARK NUMBER"), TEditType::Text, 0, nullptr));
    EXPECT_EQ(park.toString(), QStringLiteral("0001007"));
    EXPECT_EQ(shownCaption, QStringLiteral("SCAN PARK NUMBER"));

    drive = [](TfrmCMN900& f) { typeAndEnter(f, QStringLiteral("20.50")); };
    QVariant cashback = 0.0;
    ASSERT_TRUE(tender_GetCardNumber(cashback, QStringLiteral("CASHBACK AMOUNT"), TEditType::Float, 2, nullptr));
    // A text "20.50" would also convert to 20.5, so the type is checked to prove that the pad
    // handed back a number.
    EXPECT_EQ(cashback.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(cashback.toDouble(), 20.5);
}

} // namespace
