// The sales screen: lines scanned, changed and priced, and the sale finished.
#include "sales/screens/WQM002T.h"

#include "core/DataUTIL.h"
#include "core/NotInBuild.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/screens/SysGridViews.h"
#include "platform/ui/KeyPictures.h"
#include "sales/LineGrid.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/SysFuncWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

namespace {

// Columns shown until a user saves a layout of his own.
const char* const kDesignedColumns[] = {"LineNo", "StockCode", "Description1", "Quantity", "Price", "LineTotal"};

// Formats a figure for the grid with thousands separators and a fixed number of decimals, so
// 1234.5 with 2 decimals gives "1,234.50". The C locale leaves group separators out by default;
// setting the default number options puts them back while the point and comma stay the same on any
// machine.
QString grouped(double value, int decimals)
{
    QLocale locale(QLocale::C);
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value, 'f', decimals);
}

// Builds the declarations of a style sheet from up to two colours. An empty colour leaves its
// property out instead of writing an invalid one, so two empty colours give an empty string, and
// setting that on a widget takes an earlier colour away again.
QString styleFor(const QString& background, const QString& text = QString())
{
    QString style;
    if (!background.isEmpty())
        style += QStringLiteral("background-color:%1;").arg(background);
    if (!text.isEmpty())
        style += QStringLiteral("color:%1;").arg(text);
    return style;
}

// The number under which the key table files a key: the first chord of the sequence with its
// modifiers in one int, or 0 for an empty sequence. Binding and look-up both go through here, so
// they agree; later chords of a longer sequence are ignored.
int keyOf(const QKeySequence& key) { return key.isEmpty() ? 0 : key[0].toCombined(); }

} // namespace

// Builds the whole form once; RunSale then shows it for a sale. The order matters: the build
// methods create the widgets, and the loop at the end puts this object's event filter on the
// children that exist by then. A widget created after that loop would bypass the key table and the
// Enter handling in eventFilter.
TfrmWQM002T::TfrmWQM002T(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM002T"));
    setWindowTitle(QStringLiteral("Sales"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    timerCheckServer = new ui::TillTimer(this);
    // A tick goes through step like a key or a click, so it sees the fields as typed and its
    // result is drawn. A tick that falls while another step is running does nothing, and a later
    // one takes its place.
    connect(timerCheckServer, &ui::TillTimer::OnTimer, this, [this] { step([this] { m_entry.ServerCheckTimer(); }); });
    buildForm();
    buildKeyTable();
    buildFinish();
    // The shared sales picture, when the start-up found one.
    QPixmap logo;
    if (!Glob().SaleBannerImage.isEmpty() && logo.loadFromData(Glob().SaleBannerImage))
        imgMain->setPixmap(logo.scaledToHeight(120, Qt::SmoothTransformation));
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TfrmWQM002T::~TfrmWQM002T() = default;

// ---- building ----

QPushButton* TfrmWQM002T::addButton(QWidget* parent, const QString& name, const QString& caption,
                                    const QString& keyPicture, SaleFn fn, std::function<void()> run)
{
    // Makes a button and wires it into the screen's two registers: its key picture for
    // applyKeyPictures, and its function for render, which shows and enables it from the view.
    // SaleFn::Count means "no function": such a button is left out of m_buttons, and its click is
    // not checked against any function. Its state then has to be set elsewhere, as
    // renderRowButtons does for the pick buttons.
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog an auto-default button can be pressed by Enter; here Enter belongs to the entry
    // fields and the grid.
    b->setAutoDefault(false);
    // A click must not take the cursor out of the entry field. pull reads the focused widget to
    // tell the view where the cashier stands, and a button that took the focus would turn that
    // into CaptureFocus::None.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(40);
    if (!keyPicture.isEmpty())
        m_keyPictures.insert(b, keyPicture);
    if (fn != SaleFn::Count)
        m_buttons[fn] << b;
    // The function is asked again at the moment of the click, since the enabled state on the
    // button is only as fresh as the last render. The action then runs as a step, with the fields
    // read before it and the screen drawn after it.
    connect(b, &QPushButton::clicked, this, [this, fn, run = std::move(run)] {
        if (fn != SaleFn::Count && !m_entry.isEnabled(fn))
            return;
        step(run);
    });
    return b;
}

// Lays the screen out as header, body and footer, with the body shared 3 to 2 between the grid and
// the right-hand panels. The function menu, sub-menu and title panel are children of the dialog
// but in no layout: they have a geometry of their own and float over the rest when render shows
// and raises them.
void TfrmWQM002T::buildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());

    auto* body = new QWidget(this);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(4, 4, 4, 4);
    bodyLayout->addWidget(buildGridArea(), 3);
    auto* right = new QWidget(body);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(buildFunctionsPanel());
    rightLayout->addWidget(buildCentrePanel());
    bodyLayout->addWidget(right, 2);
    outer->addWidget(body, 1);
    outer->addWidget(buildFooter());
    buildFunctionMenu();
    buildSubMenu();
    buildTitlePanel();
}

QWidget* TfrmWQM002T::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    // buildTitlePanel counts on this height: it places its panel at 80 + 136 = 216, which is 80
    // below the header. Change the two together.
    header->setFixedHeight(136);
    auto* layout = new QGridLayout(header);
    lblTxTpDesc = new QLabel(header);
    lblTxTpDesc->setObjectName(QStringLiteral("lblTxTpDesc"));
    lblTxTpDesc->setAlignment(Qt::AlignCenter);
    lblTotalText = new QLabel(QStringLiteral("Total Due"), header);
    lblTotalText->setObjectName(QStringLiteral("lblTotalText"));
    lblTotalValue = new QLabel(QStringLiteral("0.00"), header);
    lblTotalValue->setObjectName(QStringLiteral("lblTotalValue"));
    lblTotalValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = lblTotalValue->font();
    big.setPointSize(28);
    big.setBold(true);
    lblTotalValue->setFont(big);
    imgMain = new QLabel(header);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    lblCustomer = new QLabel(header);
    lblCustomer->setObjectName(QStringLiteral("lblCustomer"));
    lblDescription = new QLabel(header);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblOnPromotion = new QLabel(QStringLiteral("On Promotion"), header);
    lblOnPromotion->setObjectName(QStringLiteral("lblOnPromotion"));
    // The style is set once here; render afterwards only shows or hides the label, following the
    // view's OnPromotion.
    lblOnPromotion->setStyleSheet(styleFor(QStringLiteral("#FF0000"), QStringLiteral("#FFFFFF")));
    lblOnPromotion->hide();
    lblBannerPrice = new QLabel(header);
    lblBannerPrice->setObjectName(QStringLiteral("lblBannerPrice"));
    lblBannerQty = new QLabel(header);
    lblBannerQty->setObjectName(QStringLiteral("lblBannerQty"));
    lblBannerTotal = new QLabel(header);
    lblBannerTotal->setObjectName(QStringLiteral("lblBannerTotal"));
    layout->addWidget(lblTxTpDesc, 0, 0);
    layout->addWidget(lblTotalText, 1, 0);
    layout->addWidget(lblTotalValue, 2, 0);
    layout->addWidget(imgMain, 0, 1, 3, 1);
    layout->addWidget(lblCustomer, 0, 2, 1, 3);
    layout->addWidget(lblDescription, 1, 2);
    layout->addWidget(lblOnPromotion, 1, 3);
    auto* titles = new QWidget(header);
    auto* t = new QGridLayout(titles);
    t->setContentsMargins(0, 0, 0, 0);
    t->addWidget(new QLabel(QStringLiteral("Selling Price"), titles), 0, 0);
    t->addWidget(new QLabel(QStringLiteral("Quantity"), titles), 0, 1);
    t->addWidget(new QLabel(QStringLiteral("Line Total"), titles), 0, 2);
    t->addWidget(lblBannerPrice, 1, 0);
    t->addWidget(lblBannerQty, 1, 1);
    t->addWidget(lblBannerTotal, 1, 2);
    layout->addWidget(titles, 2, 2, 1, 3);
    return header;
}

// Builds the bottom row: the server lamps and the function keys. The buttons pass a SaleFn to
// addButton, so their visible and enabled states follow the view at each render.
QWidget* TfrmWQM002T::buildFooter()
{
    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    pnlFooter->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(pnlFooter);
    // Nine function keys in one row must fit a 1024-wide screen with their key pictures.
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(3);
    // Two lamps share the place at the left of the row, and render shows exactly one of them
    // according to ServerAlive. Until the first render the red one is showing, so the screen does
    // not claim a server it has not heard from.
    imgServerGreen = new QLabel(QStringLiteral("●"), pnlFooter);
    imgServerGreen->setObjectName(QStringLiteral("imgServerGreen"));
    imgServerGreen->setStyleSheet(styleFor(QString(), QStringLiteral("#00C000")));
    imgServerRed = new QLabel(QStringLiteral("●"), pnlFooter);
    imgServerRed->setObjectName(QStringLiteral("imgServerRed"));
    imgServerRed->setStyleSheet(styleFor(QString(), QStringLiteral("#E00000")));
    imgServerGreen->hide();
    layout->addWidget(imgServerGreen);
    layout->addWidget(imgServerRed);
    btnAbort = addButton(pnlFooter, QStringLiteral("btnAbort"), QStringLiteral("ABORT"), QStringLiteral("ESC"),
                         SaleFn::Abort, [this] { m_entry.Abort(); });
    btnSupervisor = addButton(pnlFooter, QStringLiteral("btnSupervisor"), QStringLiteral("SUPERVISOR"),
                              QStringLiteral("F9"), SaleFn::Supervisor, [this] { m_entry.Supervisor(); });
    addButton(pnlFooter, QStringLiteral("btnResetScans"), QStringLiteral("RESET SCANS"), QStringLiteral("F12"),
              SaleFn::ResetScans, [this] { m_entry.ResetScans(); });
    addButton(pnlFooter, QStringLiteral("btnPriceCheck"), QStringLiteral("PRICE CHECK"), QStringLiteral("CTRL-N"),
              SaleFn::PriceCheck, [this] { m_entry.btnPriceCheckClick(); });
    addButton(pnlFooter, QStringLiteral("btnQuickScans"), QStringLiteral("QUICK SCANS"), QStringLiteral("F1"),
              SaleFn::QuickScans, [this] { m_entry.FunctionsPanel(); });
    addButton(pnlFooter, QStringLiteral("btnFunctionMenu"), QStringLiteral("FUNCTION MENU"), QStringLiteral("F7"),
              SaleFn::FunctionMenu, [this] { m_entry.FunctionMenu(); });
    addButton(pnlFooter, QStringLiteral("btnInfinityCard"), QStringLiteral("INFINITY CARD"), QStringLiteral("F6"),
              SaleFn::InfinityCard, [this] { m_finish.btnInfinityCaptureClick(); });
    // The doubled ampersand shows as a single one; a single ampersand in a button text would be
    // taken as the mark of a mnemonic key. The caption is replaced by the view's FinishCaption at
    // each render.
    btnFinishPrint = addButton(pnlFooter, QStringLiteral("btnFinishPrint"), QStringLiteral("FINISH && PRINT SLIP"),
                               QStringLiteral("F10"), SaleFn::FinishPrint, [this] { m_finish.btnCompleteSaleClick(); });
    btnFinishNoSlip =
        addButton(pnlFooter, QStringLiteral("btnFinishNoSlip"), QStringLiteral("FINISH NO SLIP"), QStringLiteral("F11"),
                  SaleFn::FinishNoSlip, [this] { m_finish.btnCompleteNoSlipClick(); });
    // The buttons enter the row in the order they were created, so the order of the addButton
    // calls above is the order on the screen. A button given this parent later than here would not
    // be placed in the row.
    for (QAbstractButton* b : pnlFooter->findChildren<QAbstractButton*>())
        layout->addWidget(b);
    return pnlFooter;
}

// Builds the line grid with its menus, the status row and the speed buttons. The model has one
// column per entry of ssl_GridColumns in the same order, and the rest of the form relies on it:
// model column c and ssl_GridColumns().at(c) are the same column, wherever the user has moved it
// on the screen.
QWidget* TfrmWQM002T::buildGridArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    grdLines = new QTableView(area);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLines->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are not edited in place. A double click or Enter calls ChangeLine, and the grid is
    // redrawn from the view's rows, so a text typed into a cell would have no way back into the
    // sale.
    grdLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLines->verticalHeader()->hide();
    m_model = new QStandardItemModel(0, int(ssl_GridColumns().size()), grdLines);
    for (int c = 0; c < int(ssl_GridColumns().size()); ++c) {
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(ssl_GridColumns().at(c).caption));
        // The header keeps two values for a column: the caption that is seen, and under
        // kGridColumnNameRole the field name, which stays a fixed key for the column whatever its
        // caption or position.
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(ssl_GridColumns().at(c).field),
                               kGridColumnNameRole);
    }
    grdLines->setModel(m_model);
    // A column starts hidden unless its field is among the designed ones. The hidden columns still
    // exist and are filled by renderGrid, so showing one later needs no new data.
    for (int c = 0; c < int(ssl_GridColumns().size()); ++c) {
        bool shown = false;
        for (const char* name : kDesignedColumns)
            shown = shown || qstrcmp(name, ssl_GridColumns().at(c).field) == 0;
        grdLines->setColumnHidden(c, !shown);
    }
    // The designed order: the shown columns first, in the order listed.
    for (int i = 0; i < int(std::size(kDesignedColumns)); ++i)
        for (int c = 0; c < int(ssl_GridColumns().size()); ++c)
            if (qstrcmp(kDesignedColumns[i], ssl_GridColumns().at(c).field) == 0)
                grdLines->horizontalHeader()->moveSection(grdLines->horizontalHeader()->visualIndex(c), i);
    // The description takes the room the figures leave, so the price and the line total stay
    // in sight on a narrow screen instead of behind a scroll bar.
    grdLines->horizontalHeader()->setStretchLastSection(false);
    for (int c = 0; c < int(ssl_GridColumns().size()); ++c)
        if (qstrcmp(ssl_GridColumns().at(c).field, "Description1") == 0)
            grdLines->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    // No rows exist yet, so this first measuring rests on the headings and the sample figures
    // alone.
    fitGridColumns(-1);
    connect(grdLines, &QTableView::clicked, this, &TfrmWQM002T::gridClicked);
    connect(grdLines, &QTableView::doubleClicked, this, [this] { step([this] { m_entry.ChangeLine(); }); });
    grdLines->setContextMenuPolicy(Qt::CustomContextMenu);
    mnuGrid = new QMenu(this);
    // This entry changes the look of the table and not the sale, so it runs outside step, with no
    // reading of the fields before it and no render after it. The entries below act on the sale's
    // view and go through step.
    mnuGrid->addAction(QStringLiteral("Customise Grid"), this,
                       [this] { sgrd_ChooseGridColumns(grdLines, kSalesLayoutKey); });
    mnuGrid->addAction(QStringLiteral("Change Grid Font Size"), this,
                       [this] { step([this] { m_entry.ChangeGridFontSize(); }); });
    mnuGrid->addAction(QStringLiteral("Add Title Line"), this, [this] { step([this] { m_entry.AddTitleLine(); }); });
    mnuGrid->addAction(QStringLiteral("End Title Block"), this, [this] { step([this] { m_entry.EndTitleBlock(); }); });
    mnuGrid->addAction(QStringLiteral("Re-Number Lines"), this,
                       [this] { step([this] { m_entry.acRenumLinesExecute(); }); });
    mnuGrid->addAction(QStringLiteral("Change Line Number"), this,
                       [this] { step([this] { m_entry.ChangeLineNumber(); }); });
    // The position arrives in the coordinates of the table's viewport, not of the table with its
    // header, so it is the viewport that maps it to the screen.
    connect(grdLines, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuGrid->popup(grdLines->viewport()->mapToGlobal(at)); });
    // The form's own pop-up menu.
    mnuForm = new QMenu(this);
    mnuForm->addAction(QStringLiteral("View Paramater Grid"), this,
                       [this] { step([this] { m_entry.ViewParameterGrid(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuForm->popup(mapToGlobal(at)); });
    layout->addWidget(grdLines, 1);

    auto* status = new QWidget(area);
    auto* s = new QHBoxLayout(status);
    s->setContentsMargins(0, 0, 0, 0);
    lblSalesrep = new QLabel(QStringLiteral("   Salesrep : [000] - General"), status);
    lblSalesrep->setObjectName(QStringLiteral("lblSalesrep"));
    lblLines = new QLabel(QStringLiteral("Lines : 0"), status);
    lblLines->setObjectName(QStringLiteral("lblLines"));
    lblItems = new QLabel(QStringLiteral("Items : 0"), status);
    lblItems->setObjectName(QStringLiteral("lblItems"));
    s->addWidget(lblSalesrep, 1);
    s->addWidget(lblLines);
    s->addWidget(lblItems);
    layout->addWidget(status);

    pnlSpeedButtons = new QGroupBox(QStringLiteral("S P E E D      B U T T O N S"), area);
    pnlSpeedButtons->setObjectName(QStringLiteral("pnlSpeedButtons"));
    auto* speed = new QGridLayout(pnlSpeedButtons);
    // Eighteen buttons in three rows of six. The index counts from 0, while the name and the
    // number passed on count from 1 with two digits: i = 7 is btnSpeed08 in row 1, column 1, and
    // calls SpeedButton(8). renderRowButtons finds the buttons by these names, so the pattern must
    // stay the same in both places.
    for (int i = 0; i < 18; ++i)
        speed->addWidget(addButton(pnlSpeedButtons, QStringLiteral("btnSpeed%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                   QString(), QString(), SaleFn::Count, [this, i] { m_entry.SpeedButton(i + 1); }),
                         i / 6, i % 6);
    speed->addWidget(addButton(pnlSpeedButtons, QStringLiteral("btnHideSpeed"), QStringLiteral("Hide Speed Butons"),
                               QString(), SaleFn::Count, [this] { m_entry.HideSpeedButtons(); }),
                     3, 0, 1, 6);
    pnlSpeedButtons->hide();
    layout->addWidget(pnlSpeedButtons);
    return area;
}

// Builds the panel of quick scans, returns and document charges. The order in which the two pages
// are added to pgFunctions is fixed: render selects page 0 for the quick scan items and page 1 for
// the return items by number.
QWidget* TfrmWQM002T::buildFunctionsPanel()
{
    pnlFunctions = new QWidget(this);
    pnlFunctions->setObjectName(QStringLiteral("pnlFunctions"));
    auto* layout = new QHBoxLayout(pnlFunctions);
    layout->setContentsMargins(0, 0, 0, 0);
    pgFunctions = new QStackedWidget(pnlFunctions);
    pgFunctions->setObjectName(QStringLiteral("pgFunctions"));

    auto* pgmain = new QGroupBox(QStringLiteral("[ Quick Scan Items ]"), pgFunctions);
    pgmain->setObjectName(QStringLiteral("pgmain"));
    auto* m = new QGridLayout(pgmain);
    edQuickScan = new QLineEdit(pgmain);
    edQuickScan->setObjectName(QStringLiteral("edQuickScan"));
    m->addWidget(edQuickScan, 0, 0, 1, 2);
    // Ten picks in two columns under the scan field. The key shown is the number modulo 10, so the
    // tenth carries 0: i = 9 is btnQuickPick10 with CTRL-0 in row 5, column 1. buildKeyTable binds
    // Ctrl+0 to pick 10 to match.
    for (int i = 0; i < 10; ++i)
        m->addWidget(addButton(pgmain, QStringLiteral("btnQuickPick%1").arg(i + 1), QStringLiteral("Quick Pick"),
                               QStringLiteral("CTRL-%1").arg((i + 1) % 10), SaleFn::Count,
                               [this, i] { m_entry.QuickPick(i + 1); }),
                     1 + i / 2, i % 2);
    m->addWidget(addButton(pgmain, QStringLiteral("btnReturnsEmpties"), QStringLiteral("Returns [Empties]"),
                           QStringLiteral("CTRL-E"), SaleFn::ReturnsEmpties, [this] { m_entry.EmptiesMode(); }),
                 6, 0, 1, 2);
    pgFunctions->addWidget(pgmain);

    auto* returns = new QGroupBox(QStringLiteral("R E T U R N   I T E M S"), pgFunctions);
    returns->setObjectName(QStringLiteral("pgReturnItems"));
    auto* r = new QGridLayout(returns);
    edReturnItem = new QLineEdit(returns);
    edReturnItem->setObjectName(QStringLiteral("edReturnItem"));
    r->addWidget(edReturnItem, 0, 0, 1, 2);
    // The empties page repeats the ten picks under names of its own, and a click calls the same
    // QuickPick with the same number. Nothing here says which page was meant; that has to come
    // from the state behind m_entry.
    for (int i = 0; i < 10; ++i)
        r->addWidget(addButton(returns, QStringLiteral("btnEmptyPick%1").arg(i + 1), QStringLiteral("Empty Pick"),
                               QStringLiteral("CTRL-%1").arg((i + 1) % 10), SaleFn::Count,
                               [this, i] { m_entry.QuickPick(i + 1); }),
                     1 + i / 2, i % 2);
    r->addWidget(addButton(returns, QStringLiteral("btnCloseReturnItems"), QStringLiteral("Close Return Items"),
                           QStringLiteral("ESC"), SaleFn::Count, [this] { m_entry.CloseReturnItems(); }),
                 6, 0, 1, 2);
    pgFunctions->addWidget(returns);
    layout->addWidget(pgFunctions, 2);

    auto* charges = new QWidget(pnlFunctions);
    auto* c = new QVBoxLayout(charges);
    c->addWidget(addButton(charges, QStringLiteral("btnDocDiscount"), QStringLiteral("Document Discount"),
                           QStringLiteral("CTRL-J"), SaleFn::DocumentDiscount,
                           [this] { m_entry.btnDocDiscountClick(); }));
    c->addWidget(addButton(charges, QStringLiteral("btnSurcharge"), QStringLiteral("Surcharge"),
                           QStringLiteral("CTRL-K"), SaleFn::Surcharge, [this] { m_entry.btnSurchargeClick(); }));
    c->addWidget(addButton(charges, QStringLiteral("btnDeliveryCharge"), QStringLiteral("Delivery Charge"),
                           QStringLiteral("CTRL-L"), SaleFn::DeliveryCharge,
                           [this] { m_entry.btnDeliveryChargeClick(); }));
    c->addWidget(addButton(charges, QStringLiteral("btnLastPrint"), QStringLiteral("Re-Print    Last Sale"),
                           QStringLiteral("CTRL-P"), SaleFn::ReprintLastSale, [this] { m_entry.btnLastPrintClick(); }));
    c->addWidget(addButton(charges, QStringLiteral("btnCloseFunctions"), QStringLiteral("Close Functions"),
                           QStringLiteral("F1"), SaleFn::CloseFunctions, [this] { m_entry.CloseFunctions(); }));
    c->addWidget(addButton(charges, QStringLiteral("btnImportDocument"), QStringLiteral("Import Documents"),
                           QStringLiteral("CTRL-I"), SaleFn::ImportDocuments,
                           [this] { m_entry.btnImportDocumentClick(); }));
    layout->addWidget(charges, 1);
    return pnlFunctions;
}

// Builds the touch keypad beside the two capture pages. In pgCapture the entry fields are page 0
// and the totals page 1; render switches by that number, so a page added in between would shift
// it.
QWidget* TfrmWQM002T::buildCentrePanel()
{
    pnlCentre = new QWidget(this);
    pnlCentre->setObjectName(QStringLiteral("pnlCentre"));
    auto* layout = new QHBoxLayout(pnlCentre);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlKeypad = new QWidget(pnlCentre);
    pnlKeypad->setObjectName(QStringLiteral("pnlKeypad"));
    auto* k = new QGridLayout(pnlKeypad);
    const QStringList keys{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("."), QStringLiteral("CLR")};
    for (int i = 0; i < keys.size(); ++i) {
        auto* b = new QPushButton(keys.at(i), pnlKeypad);
        b->setObjectName(QStringLiteral("btnKey") + keys.at(i));
        // The keypad types into whatever field has the cursor, so its keys must never take the
        // focus themselves.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        const QString key = keys.at(i);
        // A key works on the focused line edit of this dialog and does nothing when the focus is
        // elsewhere or the field is read-only. The insert replaces a selection, so after focusFor
        // has selected a field the first digit starts a new value. No step runs here: the text
        // reaches the view when the next step pulls the fields.
        connect(b, &QPushButton::clicked, this, [this, key] {
            auto* edit = qobject_cast<QLineEdit*>(focusWidget());
            if (!edit || edit->isReadOnly())
                return;
            if (key == QLatin1String("CLR"))
                edit->clear();
            else
                edit->insert(key);
        });
        k->addWidget(b, i / 3, i % 3);
    }
    layout->addWidget(pnlKeypad);

    pgCapture = new QStackedWidget(pnlCentre);
    pgCapture->setObjectName(QStringLiteral("pgCapture"));
    pnlCapture = new QWidget(pgCapture);
    pnlCapture->setObjectName(QStringLiteral("tsCapture"));
    auto* c = new QGridLayout(pnlCapture);
    c->addWidget(new QLabel(QStringLiteral("Scan Item Code"), pnlCapture), 0, 0);
    edStockCode = new QLineEdit(pnlCapture);
    edStockCode->setObjectName(QStringLiteral("edStockCode"));
    // Longer input is cut off by the field itself, so what pull hands to the view as the code has
    // at most 25 characters.
    edStockCode->setMaxLength(25);
    c->addWidget(edStockCode, 0, 1, 1, 2);
    edLinkCode = new QLineEdit(pnlCapture);
    edLinkCode->setObjectName(QStringLiteral("edLinkCode"));
    // Shows a code but takes no typing. From the first render on, the view's LinkCode decides its
    // text, visibility and read-only state.
    edLinkCode->setReadOnly(true);
    edLinkCode->hide();
    c->addWidget(new QLabel(QStringLiteral("Link Code"), pnlCapture), 1, 0);
    c->addWidget(edLinkCode, 1, 1);
    c->addWidget(addButton(pnlCapture, QStringLiteral("btnChangeQty"), QStringLiteral("Change Quantity"),
                           QStringLiteral("F5"), SaleFn::ChangeQuantity, [this] { m_entry.ChangeQuantity(); }),
                 2, 2);
    c->addWidget(new QLabel(QStringLiteral("Quantity"), pnlCapture), 2, 0);
    edQuantity = new QLineEdit(pnlCapture);
    edQuantity->setObjectName(QStringLiteral("edQuantity"));
    edQuantity->setAlignment(Qt::AlignRight);
    c->addWidget(edQuantity, 2, 1);
    c->addWidget(new QLabel(QStringLiteral("Selling Price"), pnlCapture), 3, 0);
    edPrice = new QLineEdit(pnlCapture);
    edPrice->setObjectName(QStringLiteral("edPrice"));
    edPrice->setAlignment(Qt::AlignRight);
    c->addWidget(edPrice, 3, 1);
    // Wide enough for an amount such as 99999.999, whatever room the panel has.
    const int amountWidth = edQuantity->fontMetrics().horizontalAdvance(QStringLiteral("99999.999")) + 16;
    edQuantity->setMinimumWidth(amountWidth);
    edPrice->setMinimumWidth(amountWidth);
    c->addWidget(addButton(pnlCapture, QStringLiteral("btnItemSearch"), QStringLiteral("Item Search"),
                           QStringLiteral("CTRL-S"), SaleFn::ItemSearch, [this] { m_entry.ItemSearch(); }),
                 3, 2);
    c->addWidget(addButton(pnlCapture, QStringLiteral("btnChangeLine"), QStringLiteral("Change Line"),
                           QStringLiteral("F3"), SaleFn::ChangeLine, [this] { m_entry.ChangeLine(); }),
                 4, 1);
    c->addWidget(addButton(pnlCapture, QStringLiteral("btnDeleteLine"), QStringLiteral("Delete Line"),
                           QStringLiteral("DEL"), SaleFn::DeleteLine, [this] { m_entry.DeleteLine(); }),
                 4, 2);
    lblPromoDiscount = new QLabel(QStringLiteral("Promo.Discount: 10%"), pnlCapture);
    lblPromoDiscount->setObjectName(QStringLiteral("lblPromoDiscount"));
    lblPromoDiscount->hide();
    lblOnhand = new QLabel(QStringLiteral("Onhand : 999"), pnlCapture);
    lblOnhand->setObjectName(QStringLiteral("lblOnhand"));
    lblOnhand->hide();
    c->addWidget(lblPromoDiscount, 5, 0, 1, 2);
    c->addWidget(lblOnhand, 5, 2);
    pgCapture->addWidget(pnlCapture);

    auto* totals = new QWidget(pgCapture);
    totals->setObjectName(QStringLiteral("tsTotals"));
    auto* t = new QGridLayout(totals);
    lblDocDiscount = new QLabel(totals);
    lblVAT = new QLabel(totals);
    lblTotalIncl = new QLabel(totals);
    lblSubTotal = new QLabel(totals);
    lblDocDiscount->setObjectName(QStringLiteral("lblDocDiscount"));
    lblVAT->setObjectName(QStringLiteral("lblVAT"));
    lblTotalIncl->setObjectName(QStringLiteral("lblTotalIncl"));
    lblSubTotal->setObjectName(QStringLiteral("lblSubTotal"));
    t->addWidget(new QLabel(QStringLiteral("Sub-Total  Incl."), totals), 0, 0);
    t->addWidget(lblSubTotal, 0, 1);
    t->addWidget(new QLabel(QStringLiteral("Document Discount "), totals), 1, 0);
    t->addWidget(lblDocDiscount, 1, 1);
    t->addWidget(new QLabel(QStringLiteral("V.A.T."), totals), 2, 0);
    t->addWidget(lblVAT, 2, 1);
    t->addWidget(new QLabel(QStringLiteral("Total Inclusive"), totals), 3, 0);
    t->addWidget(lblTotalIncl, 3, 1);
    pgCapture->addWidget(totals);
    layout->addWidget(pgCapture, 1);
    return pnlCentre;
}

// Builds the floating menu opened with F7, with the salesrep picker and the park buttons inside
// it. It starts hidden; render shows it, raises it over the grid and sets its width from the view,
// while the height given here stays.
void TfrmWQM002T::buildFunctionMenu()
{
    pnlFunctionMenu = new QGroupBox(QStringLiteral("Function Menu"), this);
    pnlFunctionMenu->setObjectName(QStringLiteral("pnlFunctionMenu"));
    pnlFunctionMenu->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(pnlFunctionMenu);
    layout->addWidget(addButton(pnlFunctionMenu, QStringLiteral("btnSelectDebtor"), QStringLiteral("Select Debtor"),
                                QStringLiteral("F2"), SaleFn::SelectDebtor,
                                [this] { m_entry.btnSelectDebtorClick(); }));
    layout->addWidget(addButton(pnlFunctionMenu, QStringLiteral("btnSelectSalesrep"), QStringLiteral("Select Salesrep"),
                                QStringLiteral("F4"), SaleFn::SelectSalesrep,
                                [this] { m_entry.btnSelectSalesrepClick(); }));
    pnlSalesrepPicker = new QGroupBox(QStringLiteral("Select Salesrep"), pnlFunctionMenu);
    pnlSalesrepPicker->setObjectName(QStringLiteral("pnlSalesrepPicker"));
    auto* reps = new QGridLayout(pnlSalesrepPicker);
    grdSalesreps = new QTableWidget(0, 2, pnlSalesrepPicker);
    grdSalesreps->setObjectName(QStringLiteral("grdSalesreps"));
    grdSalesreps->setHorizontalHeaderLabels({QStringLiteral("Salesrep"), QStringLiteral("Code")});
    grdSalesreps->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSalesreps->setSelectionMode(QAbstractItemView::SingleSelection);
    grdSalesreps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSalesreps->verticalHeader()->hide();
    grdSalesreps->horizontalHeader()->setStretchLastSection(true);
    // A double click, Enter in the grid and the Select button lead to the same method. It gets no
    // row number: the chosen row reaches the view as SalesrepRow, which pull copies just before
    // the step's work runs.
    connect(grdSalesreps, &QTableWidget::cellDoubleClicked, this,
            [this] { step([this] { m_entry.btnRepSelectClick(); }); });
    reps->addWidget(grdSalesreps, 0, 0, 1, 2);
    reps->addWidget(addButton(pnlSalesrepPicker, QStringLiteral("btnRepSelect"), QStringLiteral("Select"),
                              QStringLiteral("ENTER"), SaleFn::Count, [this] { m_entry.btnRepSelectClick(); }),
                    1, 0);
    reps->addWidget(addButton(pnlSalesrepPicker, QStringLiteral("btnRepCancel"), QStringLiteral("Cancel"),
                              QStringLiteral("ESC"), SaleFn::Count, [this] { m_entry.btnRepCancelClick(); }),
                    1, 1);
    pnlSalesrepPicker->hide();
    layout->addWidget(pnlSalesrepPicker);
    auto* park = new QGroupBox(QStringLiteral("[ Park Sales ]"), pnlFunctionMenu);
    park->setObjectName(QStringLiteral("grpParkSales"));
    auto* p = new QVBoxLayout(park);
    // Both buttons in this group answer to SaleFn::ParkSales, so they appear and vanish together.
    // render hides the group box by its object name as well, since otherwise an empty frame with
    // its title would be left standing.
    p->addWidget(addButton(park, QStringLiteral("btnParkSale"), QStringLiteral("Park this Sale"),
                           QStringLiteral("ALT-1"), SaleFn::ParkSales, [this] { m_finish.btnParkSaleClick(); }));
    p->addWidget(addButton(park, QStringLiteral("btnImportParkSale"), QStringLiteral("Import a Parked Sale"),
                           QStringLiteral("ALT-2"), SaleFn::ParkSales, [this] { m_entry.btnImportParkSaleClick(); }));
    layout->addWidget(park);
    layout->addWidget(addButton(pnlFunctionMenu, QStringLiteral("btnOpenDraw"), QStringLiteral("Open Till Draw"),
                                QStringLiteral("CTRL-F12"), SaleFn::OpenTillDraw, [this] { m_entry.OpenTillDraw(); }));
    layout->addWidget(addButton(pnlFunctionMenu, QStringLiteral("btnFunctionMenuClose"), QStringLiteral("Close"),
                                QStringLiteral("ESC"), SaleFn::Count, [this] { m_entry.CloseFunctionMenu(); }));
    pnlFunctionMenu->setGeometry(120, 170, 230, 420);
    pnlFunctionMenu->hide();
}

// Builds the floating sub-menu: a caption row, 32 buttons in four rows of eight, and a close
// button below. The index runs from 0 and the names from 1, so i = 31 is btn32 in row 4, column 7,
// and calls SubMenuButton(32). The buttons have no text until renderRowButtons fills them from the
// view.
void TfrmWQM002T::buildSubMenu()
{
    pnlSubMenu = new QGroupBox(QStringLiteral("SUB-MENU CODE"), this);
    pnlSubMenu->setObjectName(QStringLiteral("pnlSubMenu"));
    pnlSubMenu->setAutoFillBackground(true);
    auto* layout = new QGridLayout(pnlSubMenu);
    for (int i = 0; i < 32; ++i)
        layout->addWidget(addButton(pnlSubMenu, QStringLiteral("btn%1").arg(i + 1, 2, 10, QLatin1Char('0')), QString(),
                                    QString(), SaleFn::Count, [this, i] { m_entry.SubMenuButton(i + 1); }),
                          1 + i / 8, i % 8);
    layout->addWidget(addButton(pnlSubMenu, QStringLiteral("btnSubMenuClose"), QStringLiteral("Close"), QString(),
                                SaleFn::Count, [this] { m_entry.SubMenuClose(); }),
                      5, 0, 1, 8);
    lblSubMenuCaption = new QLabel(pnlSubMenu);
    lblSubMenuCaption->setObjectName(QStringLiteral("lblSubMenuCaption"));
    lblSubMenuCaption->setTextFormat(Qt::RichText);
    layout->addWidget(lblSubMenuCaption, 0, 0, 1, 8);
    edSubMenu = new QLineEdit(pnlSubMenu);
    edSubMenu->setObjectName(QStringLiteral("edSubMenu"));
    edSubMenu->hide();
    // The size given here is lasting, but the position is not: render centres the panel in the
    // actual width of the form each time it shows it.
    pnlSubMenu->setGeometry(60, 150, 900, 360);
    pnlSubMenu->hide();
}

// Builds the floating panel for a group title: a line number and two texts. render shows it and
// fills it from the view's TitlePanel. Enter walks through it: the first text passes the cursor to
// the second, and Enter there calls TitleLine2Enter.
void TfrmWQM002T::buildTitlePanel()
{
    pnlTitleLine = new QGroupBox(QStringLiteral("Add Group Title Line"), this);
    pnlTitleLine->setObjectName(QStringLiteral("pnlTitleLine"));
    pnlTitleLine->setAutoFillBackground(true);
    auto* layout = new QGridLayout(pnlTitleLine);
    lblTitleLineNo = new QLabel(QStringLiteral("Add before Line"), pnlTitleLine);
    lblTitleLineNo->setObjectName(QStringLiteral("lblTitleLineNo"));
    edTitleLineNo = new QLineEdit(pnlTitleLine);
    edTitleLineNo->setObjectName(QStringLiteral("edTitleLineNo"));
    // Eight digits at most, so the number always fits the int that pull makes of it.
    edTitleLineNo->setValidator(new QIntValidator(0, 99999999, edTitleLineNo));
    edTitleLine1 = new QLineEdit(pnlTitleLine);
    edTitleLine1->setObjectName(QStringLiteral("edTitleLine1"));
    edTitleLine1->setMaxLength(50);
    edTitleLine2 = new QLineEdit(pnlTitleLine);
    edTitleLine2->setObjectName(QStringLiteral("edTitleLine2"));
    edTitleLine2->setMaxLength(50);
    layout->addWidget(lblTitleLineNo, 0, 0);
    layout->addWidget(edTitleLineNo, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Title Line #1"), pnlTitleLine), 1, 0);
    layout->addWidget(edTitleLine1, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Title Line #2"), pnlTitleLine), 2, 0);
    layout->addWidget(edTitleLine2, 2, 1);
    pnlTitleLine->setGeometry(300, 80 + 136, 420, 150);
    pnlTitleLine->hide();
}

// Files an action under its key. The guard is the function that must be enabled for the key to
// work; pressKey checks it at the moment of the press. SaleFn::Count as the guard means the key is
// not checked at all.
void TfrmWQM002T::bindKey(const QKeySequence& key, SaleFn guard, std::function<void()> run)
{
    m_keys.insert(keyOf(key), KeyFunction{guard, std::move(run)});
}

// Fills the table that eventFilter and keyPressEvent consult before a control sees a key. A key
// bound here is therefore lost to the fields: Delete removes the line and never a character in an
// edit field, even while the DeleteLine function is disabled, because pressKey reports a refused
// key as handled.
void TfrmWQM002T::buildKeyTable()
{
    const SaleFn always = SaleFn::Count;
    // Bound without a guard, so Esc reaches Abort in whatever state the screen is, and it is up to
    // Abort to decide what the key means there.
    bindKey(QKeySequence(Qt::Key_Escape), always, [this] { m_entry.Abort(); });
    bindKey(QKeySequence(Qt::Key_Delete), SaleFn::DeleteLine, [this] { m_entry.DeleteLine(); });
    bindKey(QKeySequence(Qt::Key_F1), SaleFn::QuickScans, [this] { m_entry.FunctionsPanel(); });
    bindKey(QKeySequence(Qt::Key_F2), SaleFn::SelectDebtor, [this] { m_entry.btnSelectDebtorClick(); });
    bindKey(QKeySequence(Qt::Key_F3), SaleFn::ChangeLine, [this] { m_entry.ChangeLine(); });
    bindKey(QKeySequence(Qt::Key_F4), SaleFn::SelectSalesrep, [this] { m_entry.btnSelectSalesrepClick(); });
    bindKey(QKeySequence(Qt::Key_F5), SaleFn::ChangeQuantity, [this] { m_entry.ChangeQuantity(); });
    bindKey(QKeySequence(Qt::Key_F6), SaleFn::InfinityCard, [this] { m_finish.btnInfinityCaptureClick(); });
    bindKey(QKeySequence(Qt::Key_F7), SaleFn::FunctionMenu, [this] { m_entry.FunctionMenu(); });
    bindKey(QKeySequence(Qt::Key_F9), SaleFn::Supervisor, [this] { m_entry.Supervisor(); });
    bindKey(QKeySequence(Qt::Key_F10), SaleFn::FinishPrint, [this] { m_finish.btnCompleteSaleClick(); });
    bindKey(QKeySequence(Qt::Key_F11), SaleFn::FinishNoSlip, [this] { m_finish.btnCompleteNoSlipClick(); });
    bindKey(QKeySequence(Qt::Key_F12), SaleFn::ResetScans, [this] { m_entry.ResetScans(); });
    // Ctrl+1 ... Ctrl+9, Ctrl+0 for the tenth: each picks its button, or says there is none.
    for (int i = 0; i < 10; ++i) {
        // The digit keys are consecutive, so Key_0 + i gives the digit i; digit 0 stands for the
        // tenth button. i = 3 binds Ctrl+3 to pick 3, and i = 0 binds Ctrl+0 to pick 10.
        const int n = i == 0 ? 10 : i;
        bindKey(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + i)), SaleFn::QuickScanKeys,
                [this, n] { m_entry.QuickPickKey(n); });
    }
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_B), SaleFn::ReturnsEmpties, [this] { m_entry.EmptiesMode(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_I), SaleFn::ImportDocuments, [this] { m_entry.btnImportDocumentClick(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_J), SaleFn::DocumentDiscount, [this] { m_entry.btnDocDiscountClick(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_K), SaleFn::Surcharge, [this] { m_entry.btnSurchargeClick(); });
    // Ctrl+L is the delivery charge's; re-numbering is reached from the grid's menu only.
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_L), SaleFn::DeliveryCharge, [this] { m_entry.btnDeliveryChargeClick(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_N), SaleFn::PriceCheck, [this] { m_entry.btnPriceCheckClick(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_P), SaleFn::ReprintLastSale, [this] { m_entry.btnLastPrintClick(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_S), SaleFn::ItemSearch, [this] { m_entry.ItemSearch(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_T), always, [this] { m_entry.AddTitleLine(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_F4), always, [this] { m_entry.acPriceGridExecute(); });
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_F12), always, [this] { m_entry.KickDraw(); });
    bindKey(QKeySequence(Qt::ALT | Qt::Key_1), SaleFn::ParkSales, [this] { m_finish.btnParkSaleClick(); });
    bindKey(QKeySequence(Qt::ALT | Qt::Key_2), SaleFn::ParkSales, [this] { m_entry.btnImportParkSaleClick(); });
    bindKey(QKeySequence(Qt::ALT | Qt::Key_M), always, [this] { m_entry.ViewComboGrids(); });
    bindKey(QKeySequence(Qt::ALT | Qt::Key_V), always, [this] { m_entry.ViewVariantGrid(); });
    bindKey(QKeySequence(Qt::ALT | Qt::Key_P), always, [this] { m_entry.acViewPriceGridExecute(); });
    // Alt+F4 is swallowed: the screen closes only by abort or completion.
    bindKey(QKeySequence(Qt::ALT | Qt::Key_F4), always, [] {});
}

// ---- running ----

void TfrmWQM002T::RunSale()
{
    // Runs one sale from start to close and leaves its outcome in xReturn. The layout and key
    // pictures are prepared, FormShow sets the view up, then the modal loop runs until render sees
    // CloseRequested. xReturn holds "START" while the sale runs and the view's CloseResult
    // afterwards.
    xReturn = QStringLiteral("START");
    // The form object can serve another sale, and the flag left from the last close would let
    // reject and closeEvent shut the window at any moment.
    m_closing = false;
    sfg_SetCursor(QStringLiteral("BUSY"));
    // A layout that cannot be loaded is logged and no more: the sale goes on with the columns as
    // they stand.
    if (!sgrd_LoadGrids(grdLines, kSalesLayoutKey))
        sfg_AppLog(Glob().LastErrorText);
    fitGridColumns(0); // a saved layout keeps its widths where they show their figures whole
    applyKeyPictures();
    // No row version has been drawn for this sale yet. With -1 the first render rebuilds the whole
    // grid instead of keeping rows left in it by the sale before.
    m_renderedRows = -1;
    // The view has no size of its own yet, so it takes the table's present one. render compares
    // against this value and would otherwise have nothing to go by.
    if (m_entry.view().GridFontSize <= 0)
        m_entry.view().GridFontSize = grdLines->font().pointSize();
    step([this] { m_entry.FormShow(); });
    sfg_SetCursor(QStringLiteral("RESET"));
    // Borderless over the whole screen, whatever its size.
    ui::fillScreen(*this);
    // FormShow may already have asked to close, for instance when the sale cannot start. render
    // does not call done on a form that is not visible, so the request is still open here, and
    // entering the modal loop would leave the screen standing.
    if (!m_entry.view().CloseRequested)
        ui::execModal(*this);
    // render starts the timer when the view wants it; once the loop has ended no further tick
    // should reach m_entry.
    timerCheckServer->stop();
    // A close that gave no result counts as a cancel, so the caller never finds an empty string or
    // the "START" from above.
    xReturn = m_entry.view().CloseResult.isEmpty() ? QStringLiteral("CANCEL") : m_entry.view().CloseResult;
}

// Puts the key pictures on the buttons that were registered with one, according to the layout in
// use. It runs at the start of each sale, so a change between keyboard and touch layout takes
// effect with the next one.
void TfrmWQM002T::applyKeyPictures()
{
    const bool keyboard = ui::isKeyboardLayout();
    for (auto it = m_keyPictures.cbegin(); it != m_keyPictures.cend(); ++it) {
        const QString& key = it.value();
        // The digit keys are singled out by their shape: six characters with a digit at the end.
        // "CTRL-1" comes in here, while "CTRL-J" and "CTRL-F12" take the other branch. On a touch
        // layout the picture is removed, leaving the room to the item's caption.
        if (key.startsWith(QLatin1String("CTRL-")) && key.size() == 6 && key.at(5).isDigit()) {
            if (keyboard)
                sfg_SetKeyButtonImage24(it.key(), key);
            else
                it.key()->setIcon(QIcon());
        } else {
            ui::setKeyPicture(it.key(), key);
        }
    }
    // The footer's key pictures at three quarters, so its row fits a 1024-wide screen.
    if (keyboard)
        for (QAbstractButton* b : pnlFooter->findChildren<QAbstractButton*>())
            if (!b->icon().isNull())
                b->setIconSize(b->iconSize() * 3 / 4);
    // The on-screen keypad is for touch; with a keyboard layout its room goes to the capture
    // fields.
    pnlKeypad->setVisible(!keyboard);
}

// Looks a key up and runs its action as a step. The result says whether the key belongs to the
// table, not whether anything was done: a key whose function is disabled still returns true, so no
// control or dialog default gets to act on it.
bool TfrmWQM002T::pressKey(const QKeySequence& key)
{
    const auto it = m_keys.constFind(keyOf(key));
    if (it == m_keys.cend())
        return false;
    if (it->guard != SaleFn::Count && !m_entry.isEnabled(it->guard)) {
        const SaleFn guard = it->guard;
        // A disabled function speaks up only when the view holds a reason, either an access number
        // above 0 or a text. Without one the key is swallowed in silence.
        if (m_entry.view().fn(guard).refusedAccess > 0 || !m_entry.view().fn(guard).refusedText.isEmpty())
            step([this, guard] { m_entry.SayRefused(guard); });
        return true;
    }
    const auto run = it->run;
    step(run);
    return true;
}

// Finds a button by its object name in the whole form. The answer is null for an unknown name, so
// a caller has to check it.
QAbstractButton* TfrmWQM002T::button(const QString& objectName) const
{
    return findChild<QAbstractButton*>(objectName);
}

// The one path for work on the sale: pull copies the fields into the view, run lets m_entry or
// m_finish change the view, render draws it. Code that changed the view outside a step would stay
// unseen until the next one. A call made while a step is running returns without doing its work;
// it is not kept for later.
void TfrmWQM002T::step(const std::function<void()>& run)
{
    // A step that opens a dialog can let another event in; it waits for the first to end.
    if (m_inStep)
        return;
    m_inStep = true;
    pull();
    // Taken after pull, so it is the place where the cursor stands before the work runs. focusFor
    // compares the view's wish with it to tell whether the step moved the cursor.
    m_drawnFocus = m_entry.view().Focus;
    run();
    // Cleared before the drawing and not after it: when focusFor puts the cursor into the price
    // field, eventFilter must see the flag down, or PriceFieldEntered would not be called.
    m_inStep = false;
    render();
}

// Copies what the user typed, chose and focused into the view, so the code behind it never touches
// a widget. It must run before the work of a step: render writes the view back into the fields,
// and anything not pulled first would be overwritten.
void TfrmWQM002T::pull()
{
    TSalesView& v = m_entry.view();
    v.Code.text = edStockCode->text();
    v.Quantity.value = sfg_SafeStrToFloat(edQuantity->text().trimmed());
    v.Price.value = sfg_SafeStrToFloat(edPrice->text().trimmed());
    v.QuickScanField = edQuickScan->text();
    v.ReturnItemsField = edReturnItem->text();
    v.SubMenuField = edSubMenu->text();
    // An empty or unreadable number gives 0.
    v.TitlePanel.lineNo = edTitleLineNo->text().trimmed().toInt();
    v.TitlePanel.line1 = edTitleLine1->text();
    v.TitlePanel.line2 = edTitleLine2->text();
    // Translates the focused widget into the view's terms. A widget not listed, such as a title
    // field, gives None, and a step that does not set a focus of its own then leaves the cursor
    // where it is, as focusFor has no target for None.
    QWidget* f = focusWidget();
    if (f == edStockCode)
        v.Focus = CaptureFocus::Code;
    else if (f == edQuantity)
        v.Focus = CaptureFocus::Quantity;
    else if (f == edPrice)
        v.Focus = CaptureFocus::Price;
    else if (f == grdLines)
        v.Focus = CaptureFocus::Grid;
    else if (f == edQuickScan)
        v.Focus = CaptureFocus::QuickScanField;
    else if (f == edReturnItem)
        v.Focus = CaptureFocus::ReturnItemsField;
    else
        v.Focus = CaptureFocus::None;
    // With no current row the view keeps the row it had, so an empty selection does not wipe out a
    // choice made by the code behind.
    if (grdSalesreps->currentRow() >= 0)
        v.SalesrepRow = grdSalesreps->currentRow();
    // Checked apart from the chain above, which has just set None for the salesrep grid.
    if (f == grdSalesreps)
        v.Focus = CaptureFocus::SalesrepGrid;
    // The line is known by its record id, kept on the item in column 0, whichever cell of the row
    // is current. A row number would not do, as lines are added, deleted and re-numbered. 0 stands
    // for no current line, and renderGrid then leaves the selection alone.
    const QModelIndex current = grdLines->currentIndex();
    v.CurrentRecId = current.isValid() ? m_model->item(current.row(), 0)->data(Qt::UserRole).toInt() : 0;
}

// Writes the view's fields into the edits. It runs before focusFor in render, so that a field is
// filled and enabled before the cursor goes into it and its text is selected.
void TfrmWQM002T::renderFields()
{
    const TSalesView& v = m_entry.view();
    auto text = [](QLineEdit* edit, const TTextField& f) {
        // Setting a text moves the cursor to the end and drops the selection, even when the text
        // is the same, so an unchanged field is left alone.
        if (edit->text() != f.text)
            edit->setText(f.text);
        edit->setEnabled(f.enabled);
        edit->setReadOnly(f.readOnly);
        // A field that is no tab stop can still be reached with a click; Tab merely passes it by.
        edit->setFocusPolicy(f.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        QString style = QStringLiteral("QLineEdit{%1}").arg(styleFor(f.colour));
        if (!f.focusColour.isEmpty())
            style += QStringLiteral("QLineEdit:focus{%1}").arg(styleFor(f.focusColour));
        edit->setStyleSheet(style);
    };
    text(edStockCode, v.Code);
    text(edLinkCode, v.LinkCode);
    edLinkCode->setVisible(v.LinkCode.visible);
    auto number = [](QLineEdit* edit, const TNumberField& f) {
        // The value is rounded to the field's decimals and written with exactly that many, so a
        // quantity of 2 with 3 decimals reads "2.000". Unlike the texts above, the figure is
        // written afresh each time, which turns typed forms such as "2" into the usual one.
        edit->setText(QString::number(sfg_RoundValue(f.decimals, f.value), 'f', f.decimals));
        edit->setReadOnly(f.readOnly);
        edit->setFocusPolicy(f.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        edit->setStyleSheet(QStringLiteral("QLineEdit{%1}").arg(styleFor(f.colour)));
    };
    number(edQuantity, v.Quantity);
    number(edPrice, v.Price);
    if (edQuickScan->text() != v.QuickScanField)
        edQuickScan->setText(v.QuickScanField);
    if (edReturnItem->text() != v.ReturnItemsField)
        edReturnItem->setText(v.ReturnItemsField);
    if (edSubMenu->text() != v.SubMenuField)
        edSubMenu->setText(v.SubMenuField);
}

// Brings the grid in line with the view's rows, then the current line and the enabled state.
// RowsVersion tells whether the rows changed at all, so a step that leaves them alone costs no
// rebuilding.
void TfrmWQM002T::renderGrid()
{
    const TSalesView& v = m_entry.view();
    if (m_renderedRows != v.RowsVersion) {
        // The rows drawn for the version before stay where the view kept them: a line added
        // to a long sale draws only itself.
        int from = 0;
        // Rows are kept only when the drawn version is exactly one behind, since RowsKept speaks
        // of the last change alone. With 5 rows drawn at version 7 and a view at version 8 with 6
        // rows and RowsKept 5, only row 5 is built. After a jump of two versions, or with -1 from
        // RunSale, everything is built anew.
        if (m_renderedRows >= 0 && m_renderedRows == v.RowsVersion - 1 && v.RowsKept <= m_model->rowCount())
            from = v.RowsKept;
        m_renderedRows = v.RowsVersion;
        m_model->removeRows(from, m_model->rowCount() - from);
        for (qsizetype r = from; r < v.Rows.size(); ++r) {
            const TGridRow& row = v.Rows.at(r);
            QList<QStandardItem*> items;
            for (const TGridColumn& column : ssl_GridColumns()) {
                QString shown;
                const QVariant value = row.record.value(QString::fromLatin1(column.field));
                const QByteArray format(column.format);
                // The format decides where the text comes from. "Q", "P" and "T" take the row's
                // ready-made quantity, price and total; another format is a number of decimals, so
                // "2" shows 1234.5 as "1,234.50"; an empty one shows the value as it is.
                if (format == "Q")
                    shown = row.quantityText;
                else if (format == "P")
                    shown = row.priceText;
                else if (format == "T")
                    shown = row.totalText;
                else if (!format.isEmpty())
                    shown = grouped(value.toDouble(), format.toInt());
                else
                    shown = value.toString();
                auto* item = new QStandardItem(shown);
                if (!format.isEmpty())
                    item->setTextAlignment(format == "Q" ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
                if (!row.background.isEmpty())
                    item->setBackground(QColor(row.background));
                if (!row.textColour.isEmpty())
                    item->setForeground(QColor(row.textColour));
                items << item;
            }
            // The record id goes on the item of column 0, where pull, gridClicked and the search
            // below read it. Column 0 means the model's first column, not the leftmost on the
            // screen.
            items.first()->setData(row.recId, Qt::UserRole);
            m_model->appendRow(items);
        }
        fitGridColumns(from);
    }
    // Removing rows can leave the table on another line, so the view's line is looked up by its id
    // and made current again. The cell taken is the one in the leftmost section, whichever column
    // the user has moved there.
    if (v.CurrentRecId != 0)
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->item(r, 0)->data(Qt::UserRole).toInt() == v.CurrentRecId &&
                grdLines->currentIndex().row() != r)
                grdLines->setCurrentIndex(m_model->index(r, grdLines->horizontalHeader()->logicalIndex(0)));
    grdLines->setEnabled(v.GridEnabled);
}

// Puts the cursor where the view wants it. None has no target, and a disabled target is passed
// over; in both cases the focus stays where it is.
void TfrmWQM002T::focusFor(CaptureFocus focus)
{
    QWidget* target = nullptr;
    switch (focus) {
    case CaptureFocus::Code:
        target = edStockCode;
        break;
    case CaptureFocus::Quantity:
        target = edQuantity;
        break;
    case CaptureFocus::Price:
        target = edPrice;
        break;
    case CaptureFocus::Grid:
        target = grdLines;
        break;
    case CaptureFocus::SalesrepGrid:
        target = grdSalesreps;
        break;
    case CaptureFocus::QuickScanField:
        target = edQuickScan;
        break;
    case CaptureFocus::ReturnItemsField:
        target = edReturnItem;
        break;
    case CaptureFocus::SubMenuField:
        target = edSubMenu;
        break;
    case CaptureFocus::TitleLine1:
        target = edTitleLine1;
        break;
    case CaptureFocus::TitleLineNo:
        target = edTitleLineNo;
        break;
    case CaptureFocus::None:
        break;
    }
    // Qt may already have moved the cursor on when the step disabled the field it stood in.
    const bool moved = focus != m_drawnFocus;
    // Recorded even when there turns out to be no usable target, so a second call with the same
    // wish does not count as a move.
    m_drawnFocus = focus;
    if (!target || !target->isEnabled())
        return;
    if (focusWidget() != target)
        target->setFocus(Qt::OtherFocusReason);
    // What the field holds is taken whole, so a typed value replaces it ("3", not "13").
    if (auto* edit = qobject_cast<QLineEdit*>(target); edit && moved)
        edit->selectAll();
}

// Draws the whole screen from the view; it is called at the end of each step. The focus comes
// after the visibility, the enabled states and the field contents, because focusFor refuses a
// disabled field and selects the text it finds. The close comes last, when everything else has
// been drawn.
void TfrmWQM002T::render()
{
    const TSalesView& v = m_entry.view();
    lblTxTpDesc->setText(v.TxTpLabel);
    lblTxTpDesc->setStyleSheet(styleFor(v.TypeLabelBackground, v.TypeLabelText));
    lblTotalText->setText(v.TotalCaption);
    lblTotalValue->setText(v.TotalValue);
    lblTotalText->setStyleSheet(styleFor(QString(), v.TotalColour));
    lblTotalValue->setStyleSheet(styleFor(QString(), v.TotalColour));
    imgMain->setVisible(v.LogoVisible);
    lblCustomer->setText(v.Customer);
    lblDescription->setText(v.Description);
    lblOnPromotion->setVisible(v.OnPromotion);
    lblBannerQty->setText(v.BannerQuantity);
    lblBannerPrice->setText(v.BannerPrice);
    lblBannerTotal->setText(v.BannerTotal);
    lblOnhand->setText(v.OnHandText);
    lblOnhand->setVisible(v.OnHandVisible);
    lblPromoDiscount->setText(v.PromoDiscountText);
    lblPromoDiscount->setVisible(v.PromoDiscountVisible);
    // The rule names the footer by its object name, so the colour stays on the panel and is not
    // inherited by the buttons in it. Without a colour an empty sheet restores the normal look.
    pnlFooter->setStyleSheet(
        v.FooterColour.isEmpty() ? QString() : QStringLiteral("#pnlFooter{background-color:%1;}").arg(v.FooterColour));
    btnFinishPrint->setText(v.FinishCaption);
    btnFinishNoSlip->setText(v.FinishNoSlipCaption);
    btnAbort->setText(v.AbortCaption);
    btnSupervisor->setText(v.SupervisorCaption);
    btnSupervisor->setStyleSheet(
        QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %1,stop:1 %2);color:%3;}")
            .arg(v.SupervisorMirror, v.SupervisorColour, v.SupervisorText));
    lblSalesrep->setText(v.SalesrepLine);
    lblLines->setText(v.LinesText);
    lblItems->setText(v.ItemsText);
    lblSubTotal->setText(v.SubTotal);
    lblDocDiscount->setText(v.DocDiscount);
    lblVAT->setText(v.VAT);
    lblTotalIncl->setText(v.TotalIncl);

    // One function can have several buttons, such as the two for ParkSales, and they get the same
    // state.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        for (QAbstractButton* b : it.value())
            if (b) {
                b->setVisible(v.fn(it.key()).visible);
                b->setEnabled(v.fn(it.key()).enabled);
            }
    if (auto* park = findChild<QWidget*>(QStringLiteral("grpParkSales")))
        park->setVisible(v.fn(SaleFn::ParkSales).visible);

    pnlCentre->setVisible(v.CentrePanel);
    pnlCapture->setVisible(v.CapturePanel);
    // The page numbers follow the order of the addWidget calls: capture is 0 and totals 1, and for
    // pgFunctions quick scans are 0 and returns 1.
    pgCapture->setCurrentIndex(v.TotalsPage ? 1 : 0);
    pnlFunctions->setVisible(v.FunctionsPanel);
    pgFunctions->setVisible(v.FunctionsPager);
    pgFunctions->setCurrentIndex(v.ReturnItemsPage ? 1 : 0);
    pnlCapture->setStyleSheet(v.Look == CaptureLook::Empties ? QStringLiteral("#tsCapture{background-color:#D8E996;}")
                                                             : QStringLiteral("#tsCapture{background-color:#FFFFFF;}"));
    pnlFunctionMenu->setVisible(v.FunctionMenu);
    if (v.FunctionMenu)
        pnlFunctionMenu->raise();
    pnlSalesrepPicker->setVisible(v.SalesrepPicker);
    if (pnlFunctionMenu->width() != v.FunctionMenuWidth)
        pnlFunctionMenu->resize(v.FunctionMenuWidth, pnlFunctionMenu->height());
    renderSalesreps();
    // A size of 0 or less means the view has none to impose. After a change the columns are
    // measured with -1, from nothing, so that they can also become narrower with a smaller font.
    if (v.GridFontSize > 0 && grdLines->font().pointSize() != v.GridFontSize) {
        QFont font = grdLines->font();
        font.setPointSize(v.GridFontSize);
        grdLines->setFont(font);
        fitGridColumns(-1);
        grdLines->viewport()->update();
    }
    pnlSubMenu->setVisible(v.SubMenu);
    if (v.SubMenu) {
        // Centred in the form's present width: on a form 1024 wide the 900-wide panel starts at
        // (1024 - 900) / 2 = 62.
        pnlSubMenu->move((width() - pnlSubMenu->width()) / 2, 320);
        pnlSubMenu->raise();
    }
    pnlSubMenu->setStyleSheet(v.SubMenuEmpties ? QStringLiteral("#pnlSubMenu{background-color:#D8E996;}")
                                               : QStringLiteral("#pnlSubMenu{background-color:#3A5EA4;}"));
    lblSubMenuCaption->setText(v.SubMenuCaption);
    pnlSpeedButtons->setVisible(v.SpeedPanel);
    renderRowButtons();
    renderTitlePanel();
    imgServerGreen->setVisible(v.ServerAlive);
    imgServerRed->setVisible(!v.ServerAlive);

    renderFields();
    renderGrid();
    focusFor(v.Focus);

    timerCheckServer->setInterval(v.ServerTimerMs);
    // The timer is touched only when its state differs from the view's. Starting a running timer
    // at each render would put its tick off again and again while the cashier is scanning.
    if (v.ServerTimerRunning && !timerCheckServer->isActive())
        timerCheckServer->start();
    else if (!v.ServerTimerRunning && timerCheckServer->isActive())
        timerCheckServer->stop();
    renderFinish();

    // m_closing goes up before done, since reject and closeEvent refuse to close without it, and
    // it keeps a later render from closing twice. A form not yet visible is left to RunSale, which
    // checks CloseRequested itself before it enters the modal loop.
    if (v.CloseRequested && !m_closing && isVisible()) {
        m_closing = true;
        done(QDialog::Accepted);
    }
}

// Draws the buttons whose caption and target row come from data: picks, speed buttons and
// sub-menu. They were made without a SaleFn, so the loop over m_buttons in render does not reach
// them.
void TfrmWQM002T::renderRowButtons()
{
    const TSalesView& v = m_entry.view();
    auto draw = [this](const QString& name, const TRowButton& b, bool enabled) {
        QAbstractButton* w = button(name);
        if (!w)
            return;
        w->setVisible(b.visible);
        // Two conditions meet here: the button's own state and that of its whole group, so a group
        // can be locked without losing the states of its buttons.
        w->setEnabled(b.enabled && enabled);
        // A visible button takes its caption even when that is empty, which clears an old item's
        // name. A hidden one without a caption keeps the text it had.
        if (!b.caption.isEmpty() || b.visible)
            w->setText(b.caption);
        // The row it stands for, as the hint.
        w->setToolTip(b.recId ? QString::number(b.recId) : QString());
    };
    // The arrays count from 0 and the names from 1: btnQuickPick10 is drawn from QuickPicks[9].
    for (int i = 0; i < 10; ++i) {
        draw(QStringLiteral("btnQuickPick%1").arg(i + 1), v.QuickPicks[size_t(i)], v.QuickScanItemsEnabled);
        draw(QStringLiteral("btnEmptyPick%1").arg(i + 1), v.EmptyPicks[size_t(i)], v.QuickScanItemsEnabled);
    }
    for (int i = 0; i < 18; ++i)
        draw(QStringLiteral("btnSpeed%1").arg(i + 1, 2, 10, QLatin1Char('0')), v.SpeedButtons[size_t(i)],
             v.SpeedButtonsEnabled);
    for (int i = 0; i < 32; ++i)
        draw(QStringLiteral("btn%1").arg(i + 1, 2, 10, QLatin1Char('0')), v.SubMenuButtons[size_t(i)],
             v.SubMenuEnabled);
}

// Compares the picker with the view cell by cell and rebuilds it only when something differs.
// Filling it at each step would disturb the current row and the scroll position while the user is
// choosing.
void TfrmWQM002T::renderSalesreps()
{
    const TSalesView& v = m_entry.view();
    bool same = grdSalesreps->rowCount() == v.SalesrepRows.size();
    for (int r = 0; same && r < v.SalesrepRows.size(); ++r)
        same = grdSalesreps->item(r, 1) && grdSalesreps->item(r, 1)->text() == v.SalesrepRows.at(r).second &&
               grdSalesreps->item(r, 0)->text() == v.SalesrepRows.at(r).first;
    if (!same) {
        grdSalesreps->setRowCount(int(v.SalesrepRows.size()));
        for (int r = 0; r < v.SalesrepRows.size(); ++r) {
            grdSalesreps->setItem(r, 0, new QTableWidgetItem(v.SalesrepRows.at(r).first));
            grdSalesreps->setItem(r, 1, new QTableWidgetItem(v.SalesrepRows.at(r).second));
        }
    }
    // A row outside the list is ignored, for instance one left over from a longer list. A row that
    // is already current is not set again.
    if (v.SalesrepRow >= 0 && v.SalesrepRow < grdSalesreps->rowCount() && grdSalesreps->currentRow() != v.SalesrepRow)
        grdSalesreps->setCurrentCell(v.SalesrepRow, 0);
}

// Draws the title panel, and writes its fields only while it is visible.
void TfrmWQM002T::renderTitlePanel()
{
    const TTitlePanel& p = m_entry.view().TitlePanel;
    pnlTitleLine->setVisible(p.visible);
    if (p.visible) {
        pnlTitleLine->setTitle(p.title);
        lblTitleLineNo->setText(p.numberCaption);
        // An empty field reads as 0 and would seem to match a line number of 0, so emptiness is
        // tested separately; the field then shows "0" instead of staying blank.
        if (edTitleLineNo->text().trimmed().toInt() != p.lineNo || edTitleLineNo->text().isEmpty())
            edTitleLineNo->setText(QString::number(p.lineNo));
        if (edTitleLine1->text() != p.line1)
            edTitleLine1->setText(p.line1);
        if (edTitleLine2->text() != p.line2)
            edTitleLine2->setText(p.line2);
        pnlTitleLine->raise();
    }
    // This goes one way: the line number column is brought into view when it is wanted, but
    // nothing here hides it again.
    if (m_entry.view().LineColumnShown)
        for (int c = 0; c < int(ssl_GridColumns().size()); ++c)
            if (qstrcmp(ssl_GridColumns().at(c).field, "LineNo") == 0)
                grdLines->setColumnHidden(c, false);
}

// Hands the clicked line over by its record id. The id is read before the step starts, because the
// work may rebuild the rows and the index would then point to another line or none.
void TfrmWQM002T::gridClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int recId = m_model->item(index.row(), 0)->data(Qt::UserRole).toInt();
    step([this, recId] { m_entry.GridCellClick(recId); });
}

// Each shown column but the description as wide as its heading and the widest of the rows
// from `fromRow` on (-1: measured afresh over every row); a column only grows while rows come
// in, so a line added to a long sale measures only itself.
void TfrmWQM002T::fitGridColumns(int fromRow)
{
    QHeaderView* header = grdLines->horizontalHeader();
    const QFontMetrics cells(grdLines->font());
    constexpr int padding = 12;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // Hidden columns need no width, and a stretched one takes its width from the room that is
        // left, so setting it here would have no use.
        if (grdLines->isColumnHidden(c) || header->sectionResizeMode(c) == QHeaderView::Stretch)
            continue;
        // The start value makes the difference between the calls. With -1 it is 0, so a column can
        // shrink; from 0 up it is the present width, so it can only grow. With fromRow 5 and six
        // rows, the heading and the sample figure are skipped and row 5 alone is measured.
        int width = fromRow < 0 ? 0 : header->sectionSize(c);
        if (fromRow <= 0)
            width = std::max(
                width,
                header->fontMetrics().horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + padding);
        // Room for a usual figure before the first line comes: a count, a price, a total.
        if (const QByteArray format(ssl_GridColumns().at(c).format); !format.isEmpty() && fromRow <= 0) {
            const QString figure = format == "Q"   ? QStringLiteral("99.000")
                                   : format == "T" ? QStringLiteral("99,999.99")
                                                   : QStringLiteral("9,999.99");
            width = std::max(width, cells.horizontalAdvance(figure) + padding);
        }
        for (int r = std::max(0, fromRow); r < m_model->rowCount(); ++r)
            width = std::max(width, cells.horizontalAdvance(m_model->item(r, c)->text()) + padding);
        if (width != header->sectionSize(c))
            header->resizeSection(c, width);
    }
}

// ---- keys ----

bool TfrmWQM002T::eventFilter(QObject* watched, QEvent* event)
{
    // Reached when the cursor enters the price field outside the work of a step, by click, Tab or
    // focusFor. The fields are pulled first so that PriceFieldEntered sees what has been typed. It
    // runs without step, so nothing is drawn after it.
    if (event->type() == QEvent::FocusIn && watched == edPrice && !m_inStep) {
        pull();
        m_entry.PriceFieldEntered();
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A held Esc repeats: only its first press answers, so it never aborts what a dialog's Esc
    // was meant for.
    if (key->key() == Qt::Key_Escape && key->isAutoRepeat())
        return true;
    // Key preview: the screen's key table comes before the control's own keys.
    const QKeySequence sequence(key->keyCombination());
    // pressKey's answer is not needed: the key is in the table, so it is used up here even when
    // its function is disabled.
    if (m_keys.contains(keyOf(sequence))) {
        pressKey(sequence);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // A scanner goes on typing while the code's work runs: what it types then is the
        // next code, whatever window opened meanwhile.
        const auto scanned = [this, watched, key](std::function<void()> work) {
            // The lambda holds work by reference, so it has to be called before run returns. The
            // cast relies on the constructor, which put this filter on widgets only.
            m_typeAhead.run(static_cast<QWidget*>(watched), *key, [this, &work] { step(work); });
            return true;
        };
        if (watched == edStockCode || watched == edLinkCode)
            return scanned([this] { m_entry.CodeEnter(); });
        // Quantity and price are typed by hand, so their Enter starts an ordinary step without the
        // type-ahead used for scanned codes.
        if (watched == edQuantity) {
            step([this] { m_entry.QuantityEnter(); });
            return true;
        }
        if (watched == edPrice) {
            step([this] { m_entry.PriceEnter(); });
            return true;
        }
        if (watched == edQuickScan)
            return scanned([this] { m_entry.PanelScanEnter(CaptureFocus::QuickScanField); });
        if (watched == edReturnItem)
            return scanned([this] { m_entry.PanelScanEnter(CaptureFocus::ReturnItemsField); });
        if (watched == edSubMenu)
            return scanned([this] { m_entry.PanelScanEnter(CaptureFocus::SubMenuField); });
        // Enter on a line does the same as a double click on it. Left to the table, the key would
        // not reach ChangeLine.
        if (watched == grdLines) {
            step([this] { m_entry.ChangeLine(); });
            return true;
        }
        if (watched == grdSalesreps) {
            step([this] { m_entry.btnRepSelectClick(); });
            return true;
        }
        if (watched == edTitleLineNo) {
            step([this] { m_entry.TitleLineNoEnter(); });
            return true;
        }
        // Only the cursor moves; the text is taken over when the next step pulls the fields.
        if (watched == edTitleLine1) {
            edTitleLine2->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (watched == edTitleLine2) {
            step([this] { m_entry.TitleLine2Enter(); });
            return true;
        }
    }
    // Enter in a control not named above, and keys outside the table, go on to the control as
    // usual.
    return QDialog::eventFilter(watched, event);
}

// Catches keys that arrive at the dialog itself, where the filter on the children does not apply,
// or that a child has passed up unused. The table is asked first here too, because QDialog would
// answer Esc by calling reject.
void TfrmWQM002T::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->isAutoRepeat())
        return;
    if (pressKey(QKeySequence(event->keyCombination())))
        return;
    QDialog::keyPressEvent(event);
}

void TfrmWQM002T::reject()
{
    // Esc reaches the screen through the key table; a close from outside is not an abort.
    if (m_closing)
        QDialog::reject();
}

// Refuses a close from the window system until render has set m_closing, so a sale cannot vanish
// without a result in the view. Ignoring the event keeps the window open.
void TfrmWQM002T::closeEvent(QCloseEvent* event)
{
    if (!m_closing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace till
