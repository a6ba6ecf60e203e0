#pragma once
#include <QDomElement>
#include <QString>
#include <array>
#include <functional>

namespace till {

class TTender;

// Texts of the cash-recycling device at the tender.
inline const QString kRecyclerActivateCaption = QStringLiteral("Activate Cash Device");
inline const QString kRecyclerAcceptCaption = QStringLiteral("Accept Cash");
inline const QString kRecyclerDesignLabel = QStringLiteral("PLEASE DEPOSIT CASH");
inline const QString kRecyclerReady = QStringLiteral("CASH DEVICE READY");
inline const QString kRecyclerCancelling = QStringLiteral("CANCELLING... Please wait");
inline const QString kRecyclerOpening = QStringLiteral("Opening Cash Zuridude Device...");
inline const QString kRecyclerGettingStatus = QStringLiteral("Getting Cash Zuridude Device Status...");
inline const QString kRecyclerInventory = QStringLiteral("Performing Cash Zuridude Device Inventory Operation...");
inline const QString kRecyclerPleaseWait = QStringLiteral("Please Wait...");
inline const QString kRecyclerInventoryFailed = QStringLiteral("Inventory Operation Failed");
inline const QString kRecyclerChangeShortage = QStringLiteral("Change shortage\nPlease refill denominations");
// The shortage message with what the device lacks of the change.
QString tender_ChangeShortageText(double change, double shortfall);
inline const QString kRecyclerEndCashin = QStringLiteral("End Cashin: ");

// The denominations the device holds, largest first, in cents; their level labels.
inline constexpr std::array<int, 9> kRecyclerDenominations{5000, 2000, 1000, 500, 200, 100, 50, 20, 10};
inline const std::array<QString, 9> kRecyclerLevelNames{
    QStringLiteral("R50"), QStringLiteral("R20"), QStringLiteral("R10"), QStringLiteral("R5"), QStringLiteral("R2"),
    QStringLiteral("R1"),  QStringLiteral("50c"), QStringLiteral("20c"), QStringLiteral("10c")};

// One denomination's level label: the piece count as the device reported it, and its status
// (0 empty, 1 low, 2 exist, 3 high, 4 full; anything else keeps the label's own colour).
struct TRecyclerLevel {
    QString text;
    int status = -1;
};
using TRecyclerLevels = std::array<TRecyclerLevel, 9>;

// The part of the change the device cannot pay from the levels last shown (currency units),
// largest denomination first. Greedy: it may refuse a change that another mix could pay, but
// never passes one the levels cannot pay.
double tender_RecyclerShortfall(double amount, const TRecyclerLevels& levels);

// The level labels from the device's last inventory reply: every Denomination of every Cash
// element whose type is not 3, by its face value; `Piece` the text, `Status` the colour.
void tender_FillRecyclerLevels(const QDomElement& inventoryResponse, TRecyclerLevels& levels);

// The cash-recycling device as the tender screen drives it: the opening sequence, Accept Cash,
// the intake poll, the end of the intake on another tender, the change at acceptance, the
// cash return on CANCEL and the session close.
class TTenderRecycler {
public:
    explicit TTenderRecycler(TTender& tender);

    // ---- screen state ----
    bool sCashInStarted = false;
    bool sChangeStarted = false;
    QString deviceLabel = kRecyclerDesignLabel;
    bool devicePanelVisible = false;
    bool denominationsVisible = false;
    TRecyclerLevels levels;
    QString acceptCashCaption = kRecyclerAcceptCaption;
    // The screen's timers: the inventory timer (100 ms, runs the opening sequence once) and
    // the status timer (500 ms while an intake is open). The screen runs them as these say.
    bool inventoryTimerOn = false;
    bool statusTimerOn = false;
    // The device's pauses (1 and 2 seconds); tests replace it.
    std::function<void(int msecs)> pause;

    // Show: the denomination panel and the inventory timer.
    void setUp(bool moneyOut);
    // The inventory timer: the opening sequence.
    void inventoryTick();
    // Accept Cash (button or F2).
    void acceptCash();
    // The status timer.
    void statusTick();
    // Entering a non-cash tender field, or a voucher, wallet or card button before its
    // dialog: ends an open intake. False when the intake could not be ended.
    bool endIntake(bool rememberCash);
    // At acceptance; true when the change was paid.
    bool GCIProccessChange();
    // CANCEL: returns the inserted cash; false keeps the screen open.
    bool cancelCash();
    // The close: the session ends; false refuses the close.
    bool closeSession();

private:
    struct Codes {
        QString open, status, inventory;
    };
    bool openingSequence(const Codes& codes);
    bool inventoryResult();
    void info(const QString& text);
    void error(const QString& text);
    void wait(int msecs);
    void redraw();
    TTender& t;
    bool m_moneyOut = false;
};

} // namespace till
