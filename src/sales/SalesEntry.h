#pragma once
#include "sales/SaleDialogs.h"
#include "sales/SalesView.h"

#include <QString>
#include <functional>
#include <stdexcept>

namespace till {

// The sales screen's logic: the capture state of the form, its rights, code, quantity and
// price entry, line completion, the grid rows, abort and the panels. The screen
// (TfrmWQM002T) hands in what the cashier typed through view(), calls one of these and draws
// view() again.

inline const QString kSalesUnit = QStringLiteral("WQM002T");
// What a key shut by the sale or the till's parameters says.
inline const QString kNoLinesToFinish = QStringLiteral("There is nothing to finish: the sale has no lines yet.");
inline const QString kFinishNotOffered =
    QStringLiteral("This finish is refused: it is not enabled for this till (USER [20]).");
inline const QString kLoyaltyNotEnabled =
    QStringLiteral("The loyalty card is refused: it is not enabled for this till (CO [93]).");
inline const QString kEmptiesNotEnabled =
    QStringLiteral("Returns of empties are refused: they are not enabled for this user (USER [82]).");
inline const QString kItemSearchNotEnabled =
    QStringLiteral("The item search is refused: it is not enabled for this user (USER [40]).");
inline const QString kQuickScansShown =
    QStringLiteral("The quick-scan items are on the screen already: F1 opens them on a small screen only.");
inline const QString kDebtorAfterLines =
    QStringLiteral("The debtor is chosen at the start of the sale, before its first line or import.");
inline const QString kDebtorOfTheSale = QStringLiteral("The debtor of this sale was chosen when it started.");
inline const QString kLineBeingChanged =
    QStringLiteral("A line is being changed: finish the change with Enter, or drop it with F12, first.");
// %1: what the key does to a line ("change", "delete").
inline const QString kNoLineYet = QStringLiteral("There is no line to %1: the sale has no lines yet.");
inline const QString kChooseTheLine = QStringLiteral("Choose the line to %1 in the grid first.");
inline const QString kNoQuickPick = QStringLiteral("No quick-scan item is set up for Ctrl+%1.");
inline const QString kNoItemInCapture =
    QStringLiteral("Scan or type the item first: Ctrl+F4 shows the selling price grid of the item being captured.");
inline const QString kNoLineForPriceGrid =
    QStringLiteral("There is no line yet: Alt+P shows the selling price grid of a line of the sale.");
// %1: the charge ("surcharge", "delivery charge").
inline const QString kNothingToCharge = QStringLiteral("There is nothing to add a %1 to: the sale's total is 0.00.");
inline const QString kNothingToPark =
    QStringLiteral("There is nothing to park: only a sale whose total is above 0.00 is parked.");
inline const QString kSalesLayoutKey = QStringLiteral("WQM002T");

// Codes and texts the cashier sees.
inline const QString kAbortTitle = QStringLiteral("ABORT SALE");
inline const QString kAbortQuestion = QStringLiteral("Abort the Transaction ?");
inline const QString kResumeSaleTitle = QStringLiteral("Resume Sale");
inline const QString kResetScanningQuestion =
    QStringLiteral("Reset Scanning will REVERSE..\rDiscounts/Surcharges/Delivery Charge");
inline const QString kSupervisorOff = QStringLiteral("Supervisor OFF");
inline const QString kSupervisorOn = QStringLiteral("SUPERVISOR");
inline const QString kRewardsMember = QStringLiteral(" *Zuridude Rewards Member* ");
inline const QString kNotFoundMessage = QStringLiteral("ITEM SCANNED WAS NOT FOUND");
inline const QString kFindErrorMessage = QStringLiteral("Error to finding stock code. Reason: ");
inline const QString kSellingPriceFailed = QStringLiteral("Failed to get selling price.\r");
inline const QString kRenumberFailed = QStringLiteral("Failed to re-number detail lines. Reason: ");
inline const QString kWriteLineFailed = QStringLiteral("Failed to write detail line. Reason: ");
inline const QString kQuantityZero =
    QStringLiteral("The Quantity must be greater than zero. Please enter a valid quantity.");
inline const QString kQuantityLimit = QStringLiteral("The quantity exceeds the maximum allowed limit of ");
// The largest quantity a line takes, whatever the user's own limit says.
inline constexpr double kLargestLineQuantity = 9999999;
inline const QString kCaptureFailedQty = QStringLiteral("Failed to capture line. \r");
inline const QString kCaptureFailedPrice = QStringLiteral("Failed to capture line.\r");
inline const QString kLimitCheckFailed = QStringLiteral("Promotion customer limit check failed.\r");
inline const QString kPriceZero = QStringLiteral("The Price must be greater than zero. Please enter a valid price.");
inline const QString kGridReadError = QStringLiteral("SQL Error Reading object \"TEMPDETAILS\".\r");
inline const QString kMaxPerCustWarning = QStringLiteral("The maximum allowed quantity for this special offer has been "
                                                         "reached.\r\nAny additional items will be charged at the "
                                                         "regular price of %1.");

// The capture modes of sFunction.
inline constexpr int kNewLine = 1;
inline constexpr int kChangeLine = 2;
inline constexpr int kChangeTitle = 4;

// What the stock picker answered.
struct TItemPick {
    QString xReturn;
    int xRecID = 0;
    QString xStockCode;
    QString xLinkCode;
};

// The item a price viewer shows.
struct TPriceGridItemView {
    QString StockCode, LinkCode, Description1, Description2;
};

// What the debtor picker answered: "CANCEL", or the chosen account.
struct TDebtorPick {
    QString xReturn;
    QString xAccount;
    QString xName;
};

// The screens the sale-entry logic opens; the sales screens library installs them. Until a
// screen is part of the build its hook tells the cashier so.
struct TSalesScreenHooks {
    // "Select a Stock Item" in the session's layout.
    std::function<TItemPick(const QString& start, const QString& priceCode, bool emptiesOnly)> pickItem;
    // The scale's confirmation of a weighed item; true when confirmed (the line's quantity set).
    std::function<bool()> confirmItemWeight;
    // The promotion viewers: "Combo Promotion Grids" and "View Variant Promotion Grid".
    std::function<void()> viewComboGrids;
    std::function<void()> viewVariantGrid;
    // "Selling Price Grid" of one item.
    std::function<void(const TPriceGridItemView& item)> viewPriceGrid;
    // "View Paramater Grid": the parameter and access viewer, which checks its own access.
    std::function<void()> viewParameters;
    // The debtor picker in the session's layout.
    std::function<TDebtorPick()> pickDebtor;
    // The document discount dialog.
    std::function<TDocDiscountResult(const TDocDiscountInput& input)> documentDiscount;
    // The delivery-charge dialog.
    std::function<TDeliveryChargeResult()> deliveryCharge;
    // The price check for the document's price code; "Sell Item" answers the item to capture.
    std::function<TPriceCheckResult(const QString& priceCode)> priceCheck;
};
void ssl_SetSalesScreenHooks(TSalesScreenHooks hooks);
const TSalesScreenHooks& ssl_SalesScreenHooks();

// A line that cannot be taken, with the message its caller shows under its own code.
class TLineError : public std::runtime_error {
public:
    explicit TLineError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class TSalesEntry {
public:
    TSalesEntry();

    TSalesView& view() { return m_view; }
    const TSalesView& view() const { return m_view; }

    // ---- the form (CaptureState.cpp) ----
    void FormShow();
    void InitialiseSale();
    void CaptureReset();
    void ApplyRights();
    void Supervisor(); // F9
    void ResetScans(); // F12
    bool ResetScanning(); // false when the delete failed
    void ServerCheckTimer();
    void FunctionsPanel(); // F1 "QUICK SCANS"
    void CloseFunctions(); // "Close Functions"
    void EmptiesMode(); // Ctrl+B "Returns [Empties]"
    void CloseReturnItems(); // "Close Return Items"
    void PanelScanEnter(CaptureFocus field);
    void FunctionMenu(); // F7
    void CloseFunctionMenu(); // the function menu's "Close"
    void OpenTillDraw(); // "Open Till Draw"
    void KickDraw(); // Ctrl+F12
    void ViewComboGrids(); // Alt+M
    void ViewVariantGrid(); // Alt+V
    // An action pressed: false when it is disabled (its key is ignored).
    bool isEnabled(SaleFn f) const { return m_view.fn(f).enabled; }
    // A key shut for want of a right says which right (nothing for one shut by the capture state).
    void SayRefused(SaleFn f);

    // ---- abort (SaleAbort.cpp) ----
    void Abort(); // Esc, "ABORT"
    bool WriteAbortVoids();

    // ---- line entry (LineEntry.cpp) ----
    void CodeEnter(); // Enter in the code field
    bool FindStockCode();
    bool SearchStockItem();
    void ShowCurrentItem();
    void ItemSearch(); // Ctrl+S
    void ChangeQuantity(); // F5
    void QuantityEnter(); // Enter in the quantity field
    void PriceFieldEntered(); // the price field takes the focus
    void PriceEnter(); // Enter in the price field

    // ---- quantity pricing and validation (LinePricing.cpp) ----
    bool Process_Quantity();
    void ValidateManualLine(); // throws TLineError
    // The contract split of a quantity beyond the cheapest contract window; false when the
    // quantity is not split.
    bool SplitContractQuantity(double quantity);

    // ---- line completion (LineCompletion.cpp) ----
    void Complete_Line_Capture(); // throws TLineError
    void Merge_CommonItemLines(); // throws TLineError
    bool CheckPromo_MaxCustQty(); // throws TLineError

    // ---- the grid (LineGrid.cpp) ----
    bool RefreshGrid(const QString& mode = QString());
    void GridCellClick(int recId);

    // ---- title lines and line changes (LineChange.cpp) ----
    void AddTitleLine(); // Ctrl+T, the grid menu
    void TitleLine2Enter(); // Enter in "Title Line #2"
    void TitleLineNoEnter(); // Enter in the line-number field
    void ChangeLineNumber(); // the grid menu's "Change Line Number"
    void EndTitleBlock(); // the grid menu
    void ChangeLine(); // F3, the button, Enter or double click in the grid
    void LoadLineForChange();
    void CheckOrderItem(); // throws TLineError
    bool SaveTitleChange();

    // ---- line deletion and contract free lines (LineDelete.cpp, ContractFreeLines.cpp) ----
    void DeleteLine(); // Del, the button
    bool Delete_Line(int recId);
    void CheckContractFreeCodes(); // throws TLineError

    // ---- quick-pick, speed and sub-menu buttons (QuickButtons.cpp) ----
    void BuildQuickScanButtons(); // throws TLineError after its dialog
    void BuildSpeedButtons();
    void QuickPick(int n); // quick-pick or empty-pick button n (1 to 10)
    void QuickPickKey(int n); // Ctrl+n: the pick, or why there is none
    bool QuickScan(int n);
    void SpeedButton(int n); // btnSpeed01 ... btnSpeed18
    bool SpeedButtonProcess(int n);
    void SubMenuButton(int n); // btn01 ... btn32
    bool QuickScanSubMenu(int n);
    void LoadSubMenuButtons(const QString& kind, const QString& menuCode, const QString& caption);
    void ClearSubMenuButtons();
    void SubMenuClose(); // the sub-menu panel's "Close"
    void HideSpeedButtons(); // "Hide Speed Butons"

    // ---- the screen's functions (SaleFunctions.cpp, SalesrepPicker.cpp) ----
    void btnDocDiscountClick(); // Ctrl+J "Document Discount"
    void btnSurchargeClick(); // Ctrl+K "Surcharge"
    void btnDeliveryChargeClick(); // Ctrl+L "Delivery Charge"
    void btnPriceCheckClick(); // Ctrl+N "PRICE CHECK"
    void btnImportDocumentClick(); // Ctrl+I "Import Documents"
    void btnImportParkSaleClick(); // Alt+2 "Import a Parked Sale"
    void btnSelectDebtorClick(); // F2 "Select Debtor"
    bool SelectDebtor();
    void btnSelectSalesrepClick(); // F4 "Select Salesrep"
    bool Load_SalesRep_Grid();
    void btnRepSelectClick(); // the picker's "Select", double click, Enter
    void btnRepCancelClick(); // the picker's "Cancel"
    void acPriceGridExecute(); // Ctrl+F4
    void acViewPriceGridExecute(); // Alt+P
    void btnLastPrintClick(); // Ctrl+P "Re-Print    Last Sale"
    void ChangeGridFontSize(); // the grid menu's "Change Grid Font Size"
    void acRenumLinesExecute(); // the grid menu's "Re-Number Lines"
    void ViewParameterGrid(); // the form menu's "View Paramater Grid"
    // Line entry's hook for the value-added-services code; always true.
    bool OpenValueAddedServices();

    // Completion's side, which TSaleFinish installs: clicking the visible finish button and
    // the loyalty card capture.
    std::function<void()> clickFinish;
    std::function<void()> captureLoyaltyCard;

    // ---- state of the form ----
    int sFunction = kNewLine;
    int sLastField = 0;
    bool sExpressMode = false;
    bool sExpressQtyEntered = false;
    bool sExpressQtyPressed = false;
    bool sQuickScanSelected = false;
    bool sStopCapture = false;
    double sMaxAllowedQty = kLargestLineQuantity;
    int sUpdRecID = 0;
    int sSearchRECID = 0;
    bool sPriceChange = false;
    QString sSurchargeCode;
    QString sDeliveryCode;
    bool sShowSpeedButtons = true;
    double sPoleDisplayChange = 0;
    bool sIsVASSale = false;
    bool lCanExit = true; // kept as the form keeps it; Esc no longer swallows a press on it
    bool lStockCodeEntered = false;
    bool lEmptiesMode = false;
    bool lVoidsAvailable = false;
    QString sAccount;
    QString sName;
    bool sTitleLines = false; // the grid shows its line numbers
    // A title line being changed and the first text it had.
    int sTitleLineRecID = 0;
    QString sOldTitleLine1;
    // The sales-order line matched to a changed line.
    QString sOrdLinkCode;
    double sOrdItemUnits = 0, sOrdQtyOrder = 0, sOrdQtyPick = 0, sOrdQtyInvoice = 0, sOrdQtyAvail = 0;
    double sOrdPriceExcl = 0, sOrdPriceIncl = 0;

    // The supervisor's lists are loaded (supervisor mode for one line).
    bool supervisorMode() const;
    // A user parameter or access value granted by the user's list or, in supervisor mode,
    // the supervisor's.
    bool userParamGranted(int number) const;
    bool accessGranted(int number) const;

private:
    void setEmptiesMode(bool on);
    // "[ Park Sales ]" as the user's right TIL 531 says.
    void offerPark();
    void captureTypeColours();
    void clearBanner();
    void stopServerTimer() { m_view.ServerTimerRunning = false; }
    void startServerTimer() { m_view.ServerTimerRunning = true; }
    void focusCode();
    // Gives a pending panel scan's text to the code field and captures it.
    void takePanelScans();
    double quantityField() const { return m_view.Quantity.value; }
    void setQuantityField(double value) { m_view.Quantity.value = value; }
    void showLineError(const QString& code, const QString& prefix, const TLineError& error, const QString& routine);

    // Line completion's steps after validation.
    void writeCompletedLine();
    void showCompletionButtons();
    // A charge line added: capture stops and completion starts.
    void chargeAdded(SaleFn charge);
    void setCustomerBanner(const QString& account, const QString& name);
    void poleLine();

    // The earlier line of the same item that the line being captured takes over; it goes
    // in the transaction that writes the summed line.
    int m_mergeRecId = 0;
    // The item whose stock on hand the capture shows (read once a capture).
    QString m_onHandShownFor;
    // The part of the line beyond the offer's per-customer limit, written at the regular
    // price beside the offer line.
    double m_offerExcess = 0;

    // The kept line each grid row was drawn from, row by row: rows of lines that did not
    // change are not drawn again.
    struct TDrawnLine {
        qint64 recId;
        quint64 version;
        bool vas; // a value-added-service line
    };
    QVector<TDrawnLine> m_drawnLines;
    int m_drawnVas = 0; // how many of them are value-added-service lines
    quint64 m_drawnStamp = 0; // the kept lines' mark when they were drawn
    bool m_drawnEmptiesColoured = false;
    bool fillGridRows(const QString& mode);

    TSalesView m_view;
};

} // namespace till
