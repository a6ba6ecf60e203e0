#pragma once
#include <QList>
#include <QPair>
#include <QSqlRecord>
#include <QString>
#include <array>

namespace till {

// What the sales screen shows, kept apart from its widgets: the sale-entry units decide it,
// the screen draws it after every step and hands back what the cashier typed.

// The functions of the sales screen that come and go with the capture state: a button shown
// or hidden and an action (its key) enabled or not.
enum class SaleFn {
    Abort,
    Supervisor,
    ResetScans,
    PriceCheck,
    QuickScans,
    CloseFunctions,
    FunctionMenu,
    InfinityCard,
    FinishPrint,
    FinishNoSlip,
    ChangeQuantity,
    ItemSearch,
    ChangeLine,
    DeleteLine,
    DocumentDiscount,
    Surcharge,
    DeliveryCharge,
    ReprintLastSale,
    ImportDocuments,
    ReturnsEmpties,
    SelectDebtor,
    SelectSalesrep,
    ParkSales, // the "[ Park Sales ]" group with Alt+1 and Alt+2
    OpenTillDraw,
    QuickScanKeys, // Ctrl+1 ... Ctrl+0
    Count
};

struct TScreenFunction {
    bool visible = true;
    bool enabled = true;
    int refusedAccess = 0; // shut for want of this TIL right: its key says so
    QString refusedText{}; // otherwise why it is shut, which its key says
};

// The code and link-code fields.
struct TTextField {
    QString text;
    bool enabled = true;
    bool readOnly = false;
    bool tabStop = true;
    bool visible = true;
    QString colour; // background, "#RRGGBB"; empty: the window colour
    QString focusColour; // background while focused
};

// The quantity and price fields.
struct TNumberField {
    double value = 0;
    int decimals = 2;
    bool readOnly = true;
    bool tabStop = false;
    QString colour; // empty: the window colour
};

enum class CaptureFocus {
    None,
    Code,
    Quantity,
    Price,
    Grid,
    SalesrepGrid,
    QuickScanField,
    ReturnItemsField,
    SubMenuField,
    TitleLine1,
    TitleLineNo
};
enum class CaptureLook { White, Empties };

// One line of the grid with the texts and colours it is drawn with.
struct TGridRow {
    QSqlRecord record; // every TempDetails column of the line
    int recId = 0;
    QString quantityText; // fixed with the line's quantity decimals
    QString priceText; // fixed with the line's selling-price decimals
    QString totalText; // fixed with 2 decimals
    QString background; // "#RRGGBB"; empty: the grid's own colours
    QString textColour;
};

// A quick-pick, empty-pick, speed or sub-menu button: the row it stands for.
struct TRowButton {
    bool visible = false;
    bool enabled = true;
    QString caption;
    int recId = 0;
    QString itemType;
};

// The title panel "Add Group Title Line" in its three modes.
struct TTitlePanel {
    bool visible = false;
    QString title; // "Add a Group Title Line" or "Change Line Number"
    QString numberCaption; // "Add before Line", "Line Number" or "New Line No."
    int lineNo = 0;
    QString line1, line2;
};

struct TSalesView {
    // ---- header and banner ----
    QString TxTpLabel;
    QString TotalCaption = QStringLiteral("Total Due");
    QString TotalValue = QStringLiteral("0.00");
    QString Customer;
    QString Description;
    QString BannerQuantity;
    QString BannerPrice;
    QString BannerTotal;
    bool OnPromotion = false;
    QString OnHandText;
    bool OnHandVisible = false;
    QString PromoDiscountText;
    bool PromoDiscountVisible = false;
    bool LogoVisible = true;

    // ---- colours and captions by transaction type ----
    QString TotalColour;
    QString TypeLabelBackground;
    QString TypeLabelText;
    QString FooterColour;
    QString FinishCaption = QStringLiteral("FINISH && PRINT SLIP");
    QString FinishNoSlipCaption = QStringLiteral("FINISH NO SLIP");
    QString AbortCaption = QStringLiteral("ABORT");
    QString SupervisorCaption = QStringLiteral("SUPERVISOR");
    QString SupervisorColour = QStringLiteral("#FFFFFF");
    QString SupervisorMirror = QStringLiteral("#C0C0C0");
    QString SupervisorText = QStringLiteral("#083772");

    // ---- status line and totals page ----
    QString SalesrepLine;
    QString LinesText = QStringLiteral("Lines : 0");
    QString ItemsText = QStringLiteral("Items : 0");
    QString SubTotal, DocDiscount, VAT, TotalIncl;

    // ---- capture fields ----
    TTextField Code;
    TTextField LinkCode;
    TNumberField Quantity;
    TNumberField Price;
    CaptureFocus Focus = CaptureFocus::Code;

    // ---- panels ----
    bool CentrePanel = true;
    bool CapturePanel = true;
    bool FunctionsPanel = true;
    bool FunctionsPager = true;
    bool FunctionMenu = false;
    int FunctionMenuWidth = 230;
    bool SalesrepPicker = false;
    // The salesrep picker's rows (name, code) and the one it stands on.
    QList<QPair<QString, QString>> SalesrepRows;
    int SalesrepRow = 0;
    bool SubMenu = false;
    bool SpeedPanel = false;
    bool TotalsPage = false; // the capture pager's second page instead of "Capture"
    bool ReturnItemsPage = false; // the functions pager's "Return Items" instead of "pgmain"
    CaptureLook Look = CaptureLook::White;
    bool GridEnabled = true;
    bool QuickScanItemsEnabled = true;
    QString QuickScanField, ReturnItemsField, SubMenuField;

    // ---- server check ----
    bool ServerAlive = false;
    bool ServerTimerRunning = false;
    int ServerTimerMs = 10000;

    // ---- grid ----
    QList<TGridRow> Rows;
    int RowsVersion = 0; // changes whenever Rows is read again
    int RowsKept = 0; // how many of the first Rows stand as they stood at the version before
    int CurrentRecId = 0; // the row the grid is to stand on; 0 leaves it
    int GridFontSize = 0; // points; 0 until the screen tells its own

    std::array<TScreenFunction, int(SaleFn::Count)> Functions{};
    TScreenFunction& fn(SaleFn f) { return Functions[size_t(f)]; }
    const TScreenFunction& fn(SaleFn f) const { return Functions[size_t(f)]; }
    void setFn(SaleFn f, bool visibleAndEnabled) { fn(f) = {visibleAndEnabled, visibleAndEnabled}; }

    // ---- title panel, quick-pick, empty-pick, speed and sub-menu buttons ----
    TTitlePanel TitlePanel;
    bool LineColumnShown = false; // the grid's "Line" column
    std::array<TRowButton, 10> QuickPicks, EmptyPicks;
    std::array<TRowButton, 18> SpeedButtons;
    std::array<TRowButton, 32> SubMenuButtons;
    bool SpeedButtonsEnabled = true;
    bool SubMenuEnabled = true;
    bool SubMenuEmpties = false; // the empties style instead of blue
    QString SubMenuCaption; // rich text
    std::array<bool, 10> QuickPickKeys{}; // Ctrl+1 ... Ctrl+0 (index 9) enabled by a built button

    // ---- closing ----
    bool CloseRequested = false;
    QString CloseResult;
};

} // namespace till
