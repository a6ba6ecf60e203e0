// The sales screen's finish: the progress bar and the pole display after a sale.
#include "sales/screens/WQM002T.h"

#include "platform/ui/ModalHost.h"
#include "tender/screens/WQM003T.h"
#include "weighing/screens/WeightScreens.h"

#include <QCoreApplication>
#include <QLayout>
#include <QProgressBar>
#include <QWidget>

namespace till {

// Connects the sale's finish, held in m_finish, to the progress bar and the two pole timers. The
// finish only sets values and flags; renderFinish copies them to the widgets, and timer ticks go
// back to it through step. ssl_InstallFinishScreens supplies the tender dialog and the weight
// check as hooks, so they must be installed before a sale is finished.
void TfrmWQM002T::buildFinish()
{
    pbComplete = new QProgressBar(pnlFooter);
    pbComplete->setObjectName(QStringLiteral("pbComplete"));
    pbComplete->setRange(0, 100);
    pbComplete->setMinimumWidth(160);
    pbComplete->hide();
    if (QLayout* layout = pnlFooter->layout())
        layout->addWidget(pbComplete);
    timerPole1 = new ui::TillTimer(this);
    timerPole1->setObjectName(QStringLiteral("poleTimer1"));
    timerPole2 = new ui::TillTimer(this);
    timerPole2->setObjectName(QStringLiteral("poleTimer2"));
    connect(timerPole1, &ui::TillTimer::OnTimer, this, [this] { step([this] { m_finish.poleTimer1Timer(); }); });
    connect(timerPole2, &ui::TillTimer::OnTimer, this, [this] { step([this] { m_finish.poleTimer2Timer(); }); });
    // Completion draws as it goes; only painting and timers run meanwhile, never a key.
    m_finish.progressed = [this] {
        render();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void TfrmWQM002T::renderFinish()
{
    pbComplete->setVisible(m_finish.ProgressVisible);
    // Progress is held within the bar's range, so 130 shows as 100.
    pbComplete->setValue(qBound(0, m_finish.Progress, 100));
    const auto sync = [](ui::TillTimer* timer, bool running, int ms) {
        // Only a change of state acts on the timer. Starting a running one again at each render
        // would begin its wait anew.
        if (running && !timer->isActive()) {
            timer->setInterval(ms);
            timer->start();
        } else if (!running && timer->isActive()) {
            timer->stop();
        }
    };
    sync(timerPole1, m_finish.PoleTimer1Running, TSaleFinish::kPoleTimer1Ms);
    sync(timerPole2, m_finish.PoleTimer2Running, TSaleFinish::kPoleTimer2Ms);
}

void ssl_InstallFinishScreens()
{
    TSaleFinishHooks hooks;
    hooks.runTender = [] {
        TfrmWQM003T tender;
        tender.xReturn = QStringLiteral("START");
        ui::execModal(tender);
        // The answers are copied out before the local dialog is destroyed.
        return TTenderOutcome{tender.xReturn, tender.xParkSale};
    };
    hooks.verifyFabricWeight = [] { return VerifyFabricWeight(); };
    ssl_SetSaleFinishHooks(std::move(hooks));
}

} // namespace till
