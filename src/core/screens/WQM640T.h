// The refresh screen: requests to refresh local data from the server.
#pragma once
#include <QDialog>

class QPushButton;

namespace till {

// "Refresh Local Data from the Server": each button queues one refresh request for the
// till-server program, unless one of its kind is still waiting.
class TfrmWQM640T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM640T(QWidget* parent = nullptr);

    // Queues the request; true when it was queued or one of the code was already waiting.
    bool Write_Trigger(const QString& refreshCode, const QString& description);

    QPushButton* button(const QString& refreshCode) const;
    QPushButton* btnClose = nullptr;
};

} // namespace till
