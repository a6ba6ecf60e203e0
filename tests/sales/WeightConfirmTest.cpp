/*
 * Checks that a weighed item's line is kept or refused by what the scale reports. The fixture
 * points the scale settings at one end of a serial pair, and each test puts a FakeScale with one
 * scripted reading on the other before it scans. The modal handler plays the cashier: it shows the
 * scale screen, fires its timer and returns the screen's result to the sale.
 */
#include "SalesTestEnv.h"

#include "../weighing/FakeScale.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "support/SerialPair.h"
#include "weighing/screens/WQM054T.h"

#include <QCoreApplication>

using namespace till;
using namespace till::test;

namespace {

// A weighed item (demo item 10002 on a weight label of 1.000 kg) scanned on a till with the serial
// scale on a socat pair: line entry asks the scale screen to confirm the weight.
class WeightConfirm : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // looked for here.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pair.isReady()) << "socat is needed for the serial tests";
        ScaleConfig& s = Glob().ScaleSettings;
        s.Active = QStringLiteral("Y");
        s.Line = {pair.tillEnd(), QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("1"),
                  QStringLiteral("None")};
        s.SendRequest = QStringLiteral("Y");
        s.Request = QStringLiteral("P");
        // A supervisor request is answered with no, so a wrong weight cannot pass by
        // authorisation.
        sfg_SetSupervisorAuthoriser([](const QString&, int, const QString&, const QString&) { return false; });
        ui::setModalHandler([this](QDialog& d) {
            auto* f = dynamic_cast<TfrmWQM054T*>(&d);
            if (!f) {
                ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
                return int(QDialog::Rejected);
            }
            ++shown;
            d.show();
            QCoreApplication::processEvents();
            // Firing by hand replaces waiting for the timer; ten rounds bound the loop if no
            // reading ends the screen.
            for (int i = 0; i < 10 && d.isVisible() && f->timer()->isActive(); ++i)
                f->timer()->fire();
            return d.result();
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it must be gone before the fixture is.
        ui::setModalHandler(nullptr);
        sfg_SetSupervisorAuthoriser(nullptr);
        SalesTest::TearDown();
    }
    SerialPair pair;
    int shown = 0;
};

TEST_F(WeightConfirm, AConfirmedWeightKeepsTheLine)
{
    FakeScale scale(pair.deviceEnd(), {"1.000\r\n"});
    startSale();
    scan(QStringLiteral("9100020010000"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lineCount(), 1);
    EXPECT_EQ(lines().value(0).section(QLatin1Char(' '), 0, 1), QStringLiteral("10002 1"));
}

TEST_F(WeightConfirm, AWeightOutsideTheToleranceRefusesTheLine)
{
    FakeScale scale(pair.deviceEnd(), {"0.500\r\n"});
    startSale();
    scan(QStringLiteral("9100020010000"));
    // One showing proves that the refusal came after the scale screen, not from a failed lookup.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lineCount(), 0);
}

} // namespace
