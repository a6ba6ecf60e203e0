#pragma once
#include "sales/ValueAddedServices.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace till::test {

// Stands in for the web value-added-services screen while it lives: records each run with
// the xReturn it was shown with and answers from a script (unscripted runs leave "START").
// `onShow` runs inside the screen, where the real one writes its voucher line.
class RecordingValueAddedServices {
public:
    RecordingValueAddedServices()
    {
        svas_SetValueAddedServicesFactory([this] { return std::make_unique<Screen>(*this); });
    }
    ~RecordingValueAddedServices() { svas_SetValueAddedServicesFactory({}); }
    RecordingValueAddedServices(const RecordingValueAddedServices&) = delete;
    RecordingValueAddedServices& operator=(const RecordingValueAddedServices&) = delete;

    void answerNext(const QString& xReturn) { m_answers << xReturn; }
    QStringList shownWith; // xReturn at each show
    std::function<void()> onShow;

private:
    class Screen : public TValueAddedServicesScreen {
    public:
        explicit Screen(RecordingValueAddedServices& owner) : m_owner(owner) {}
        void ShowModal() override
        {
            m_owner.shownWith << xReturn;
            if (m_owner.onShow)
                m_owner.onShow();
            if (!m_owner.m_answers.isEmpty())
                xReturn = m_owner.m_answers.takeFirst();
        }

    private:
        RecordingValueAddedServices& m_owner;
    };
    QStringList m_answers;
};

} // namespace till::test
