/*
 * Checks the value entry dialog from the outside: what it shows on opening, what GetValue answers,
 * and what is left in the caller's variable. The fixture puts its own modal handler in place,
 * which shows the form, records its field and caption, then runs the test's drive function on it.
 * The dialog's result goes back to GetValue, and the test compares answer, value and recorded
 * texts once it returns. One test covers Escape; a table covers numeric, float and text entries,
 * so drive has to be set before GetValue is called.
 */
#include "core/screens/CMN910.h"
#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

using namespace till;
using namespace till::test;

namespace {

// The field opens holding the caller's value, so it is cleared first; otherwise 123 could be
// joined to the 5 already there. An empty text types nothing and presses Return on an empty field.
void typeAndEnter(TfrmCMN910& f, const QString& text)
{
    f.edInput->clear();
    QTest::keyClicks(f.edInput, text);
    QTest::keyClick(f.edInput, Qt::Key_Return);
}

// Drives the dialog as the cashier would: it is shown, then `drive` types and presses keys.
class ValueEntry : public TillTest {
protected:
    void SetUp() override
    {
        TillTest::SetUp();
        ui::setModalHandler([this](QDialog& d) {
            auto* form = dynamic_cast<TfrmCMN910*>(&d);
            EXPECT_TRUE(form);
            d.show();
            QCoreApplication::processEvents();
            // Read before drive runs, because typing changes the field.
            shownText = form->edInput->text();
            shownCaption = form->lblCaption->text();
            if (drive)
                drive(*form);
            // A drive that leaves the dialog open ends as a cancel, so the handler still returns a
            // result.
            if (d.isVisible())
                d.reject();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before the fixture goes away.
        ui::setModalHandler(nullptr);
        TillTest::TearDown();
    }
    std::function<void(TfrmCMN910&)> drive;
    QString shownText;
    QString shownCaption;
};

TEST_F(ValueEntry, EscapeLeavesTheCallersValueEvenAfterTyping)
{
    drive = [](TfrmCMN910& f) {
        QTest::keyClicks(f.edInput, QStringLiteral("99"));
        QTest::keyClick(f.edInput, Qt::Key_Escape);
        EXPECT_TRUE(f.edInput->text().isEmpty());
    };
    QVariant value = 42;
    EXPECT_FALSE(TfrmCMN910::GetValue(value, QStringLiteral("QUANTITY"), TEditType::Numeric, 0));
    // Escape emptied the field, yet the 42 stays: cancelling differs from entering nothing, which
    // also answers false but overwrites the value.
    EXPECT_EQ(value, QVariant(42));
    EXPECT_EQ(shownText, QStringLiteral("42"));
    EXPECT_EQ(shownCaption, QStringLiteral("QUANTITY"));
}

struct Entry {
    const char* name;
    TEditType type;
    int precision;
    QVariant start;
    std::function<void(TfrmCMN910&)> drive;
    bool result;
    QVariant value;
    // The field's text on opening, before drive: 12.5 with precision 2 shows as "12.50".
    const char* shown;
};

class Entries : public ValueEntry, public ::testing::WithParamInterface<Entry> {};

TEST_P(Entries, AnswerAndValueByTheEditType)
{
    const Entry& e = GetParam();
    drive = e.drive;
    QVariant value = e.start;
    EXPECT_EQ(TfrmCMN910::GetValue(value, QString(), e.type, e.precision), e.result);
    // QVariant compares numbers across types, so an int 0 would equal a double 0.0; the type is
    // checked on its own.
    EXPECT_EQ(value.typeId(), e.value.typeId());
    EXPECT_EQ(value, e.value);
    EXPECT_EQ(shownText, QString::fromLatin1(e.shown));
    // The empty caption passed above gives this default, trailing space included.
    EXPECT_EQ(shownCaption, QStringLiteral("INPUT VALUE "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Entries,
    ::testing::Values(
        Entry{"NumericTyped", TEditType::Numeric, 0, QVariant(5),
              [](TfrmCMN910& f) { typeAndEnter(f, QStringLiteral("123")); }, true, QVariant(123), "5"},
        Entry{"NumericEmptyIsFalseAndZero", TEditType::Numeric, 0, QVariant(5),
              [](TfrmCMN910& f) { typeAndEnter(f, QString()); }, false, QVariant(0), "5"},
        // A text the box lets through that is not a whole number reads as 0.
        Entry{"NumericNotANumber", TEditType::Numeric, 0, QVariant(5),
              [](TfrmCMN910& f) {
                  // Set directly, so key handling cannot drop the A. Return then answers true with
                  // 0, where an empty field answers false with 0.
                  f.edInput->setText(QStringLiteral("12A"));
                  QTest::keyClick(f.edInput, Qt::Key_Return);
              },
              true, QVariant(0), "5"},
        Entry{"FloatShowsItsDecimalsAndReadsAPoint", TEditType::Float, 2, QVariant(12.5),
              [](TfrmCMN910& f) { QTest::keyClick(f.edInput, Qt::Key_Return); }, true, QVariant(12.5), "12.50"},
        Entry{"FloatOnTheScreenKeys", TEditType::Float, 2, QVariant(0.0),
              [](TfrmCMN910& f) {
                  // Without this the keys would meet the "0.00" shown on opening; from empty, 7 .
                  // 2 5 make 7.25.
                  f.edInput->clear();
                  for (const char* k : {"7", ".", "2", "5", "ENTER"})
                      f.kbTouchKeyBoard->press(QString::fromLatin1(k));
              },
              true, QVariant(7.25), "0.00"},
        Entry{"FloatEmpty", TEditType::Float, 2, QVariant(3.0), [](TfrmCMN910& f) { typeAndEnter(f, QString()); },
              false, QVariant(0.0), "3.00"},
        Entry{"TextAsTyped", TEditType::Text, 0, QVariant(QStringLiteral("OLD")),
              [](TfrmCMN910& f) { typeAndEnter(f, QStringLiteral("https://switch.example.com/tjpos/v1/")); }, true,
              QVariant(QStringLiteral("https://switch.example.com/tjpos/v1/")), "OLD"},
        Entry{"TextEmpty", TEditType::Text, 0, QVariant(QStringLiteral("OLD")),
              [](TfrmCMN910& f) { typeAndEnter(f, QString()); }, false, QVariant(QString()), "OLD"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
