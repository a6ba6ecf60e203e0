/*
 * Shows the bill-payment products stored for the session's company and stock branch, and fetches a
 * new list from the switch on request. The first show event runs FormShow, which loads the
 * client's settings and has BuildBrid read the table into the grid's model. Create/Refresh or F10
 * runs RefreshProducts: connect, authenticate, ask for the list, disconnect, then SaveProducts.
 * That last step takes the reply through a file to the table, and BuildBrid reads the table again,
 * so the grid shows stored rows and not the reply itself. The client is held by reference and must
 * outlive the dialog.
 */
#include "vas/prepaid/screens/WQM072TI.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/ModalHost.h"
#include "vas/prepaid/BillProducts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace till {

namespace {
const QString kUnit = QStringLiteral("WQM072TI");
const QString kGridError = QStringLiteral("SQL Error on Table: STKBluProducts\r%1");
const QString kFileError = QStringLiteral("The product list could not be kept as %1: %2");
const QString kBadPortText = QStringLiteral("The switch port \"%1\" (BRANCH parameter 103) is not a port number: "
                                            "the product list cannot be refreshed until it is set.");
// The grid's columns: the three keys bound but hidden, then what the cashier sees.
const QStringList kColumns = {
    QStringLiteral("RecID"),       QStringLiteral("CO"),           QStringLiteral("Branch"),
    QStringLiteral("ProviderID"),  QStringLiteral("ProviderName"), QStringLiteral("ProductID"),
    QStringLiteral("ProductName"), QStringLiteral("Category"),     QStringLiteral("Region")};
// Captions pair with kColumns by position, and the constructor hides columns 0 to 2, so a column
// added or moved must change in both lists and keep RecID, CO and Branch first.
const QStringList kCaptions = {QStringLiteral("RecID"),         QStringLiteral("CO"),
                               QStringLiteral("Branch"),        QStringLiteral("Provider #ID"),
                               QStringLiteral("Provider Name"), QStringLiteral("Product #ID"),
                               QStringLiteral("Product Name"),  QStringLiteral("Category"),
                               QStringLiteral("Region")};
} // namespace

TfrmWQM072TI::TfrmWQM072TI(QWidget* parent, TSysAeonSwitch& client) : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("frmWQM072TI"));
    setWindowTitle(QStringLiteral("Offline Till : Blue Label Products Lookup"));
    auto* layout = new QVBoxLayout(this);
    pgMain = new QTabWidget(this);
    layout->addWidget(pgMain);

    tsProducts = new QWidget(pgMain);
    auto* products = new QVBoxLayout(tsProducts);
    auto* session = new QHBoxLayout;
    session->addWidget(new QLabel(QStringLiteral("Session ID"), tsProducts));
    edSessionID = new QLineEdit(tsProducts);
    edSessionID->setObjectName(QStringLiteral("edSessionID"));
    edSessionID->setReadOnly(true);
    session->addWidget(edSessionID);
    products->addLayout(session);
    grdProducts = new QTableView(tsProducts);
    grdProducts->setObjectName(QStringLiteral("grdProducts"));
    qryProducts = new QStandardItemModel(0, int(kColumns.size()), this);
    qryProducts->setHorizontalHeaderLabels(kCaptions);
    grdProducts->setModel(qryProducts);
    grdProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdProducts->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < 3; ++c)
        grdProducts->setColumnHidden(c, true);
    products->addWidget(grdProducts);
    pgMain->addTab(tsProducts, QStringLiteral("Products"));

    tsXML = new QWidget(pgMain);
    memXML = new QPlainTextEdit(tsXML);
    memXML->setReadOnly(true);
    (new QVBoxLayout(tsXML))->addWidget(memXML);
    pgMain->addTab(tsXML, QStringLiteral("XML Responses"));

    tsNotes = new QWidget(pgMain);
    memNotes = new QPlainTextEdit(tsNotes);
    memNotes->setReadOnly(true);
    (new QVBoxLayout(tsNotes))->addWidget(memNotes);
    pgMain->addTab(tsNotes, QStringLiteral("Log Messages"));

    auto* buttons = new QHBoxLayout;
    btnCreate = new QPushButton(QStringLiteral("Create/Refresh"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // With auto-default off, Enter pressed in the grid does not press either button, so it cannot
    // start a refresh.
    btnCreate->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCreate, &QPushButton::clicked, this, &TfrmWQM072TI::btnCreateClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM072TI::btnCancelClick);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &TfrmWQM072TI::btnCreateClick);
    resize(900, 600);
}

void TfrmWQM072TI::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog gets another show event after being hidden; the flag keeps the list and the port
    // warning from running a second time.
    if (m_shown)
        return;
    m_shown = true;
    // The dialog is still being shown here, so the rejection is queued and runs once control is
    // back in the event loop.
    if (!FormShow())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

bool TfrmWQM072TI::FormShow()
{
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCreate, QStringLiteral("F10"));
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
    }
    m_client.LoadSettings();
    bool ok = false;
    // toInt clears ok for blank or non-numeric text. The range test catches numbers that parse but
    // cannot be a port: 70000 gives ok true and still warns.
    const int port = m_client.Port.toInt(&ok);
    // Said here, so the cashier knows before trying; the list still shows.
    if (!ok || port < 1 || port > 65535)
        sfg_ShowWarning(kBadPortText.arg(m_client.Port));
    pgMain->setCurrentWidget(tsProducts);
    return BuildBrid();
}

bool TfrmWQM072TI::BuildBrid()
{
    // Rows are removed rather than the model cleared, since clear() would also drop the header
    // labels. This comes before the query, so a failed read leaves the grid empty instead of
    // showing old rows.
    qryProducts->removeRows(0, qryProducts->rowCount());
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT RecID, CO, Branch, ProviderID, ProviderName, ProductID, ProductName, Category, "
                               "Region FROM STKBluProducts WHERE CO = ? AND Branch = ? "
                               "ORDER BY ProviderName, ProductName, RecID"),
                {g.SessionCO, g.StockBranch});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("072TI-001"), kGridError.arg(q.error()), kUnit, QStringLiteral("BuildBrid"));
        return false;
    }
    while (q.next()) {
        QList<QStandardItem*> row;
        for (const QString& column : kColumns)
            row << new QStandardItem(q.str(column));
        // The model takes ownership of the items, which is why nothing here deletes them.
        qryProducts->appendRow(row);
    }
    grdProducts->setFocus();
    return true;
}

void TfrmWQM072TI::btnCreateClick()
{
    if (RefreshProducts(QStringLiteral("VASProducts"), QStringLiteral("ProductList")))
        BuildBrid();
}

void TfrmWQM072TI::copyLog() { memNotes->setPlainText(m_client.LogLines.join(QLatin1Char('\n'))); }

// A failed step skips those after it, reports the client's StatusText and returns false. The log
// is copied before each error dialog, so the Log Messages tab is already up to date while the
// cashier reads the error.
bool TfrmWQM072TI::RefreshProducts(const QString& transType, const QString& eventType)
{
    const QString routine = QStringLiteral("FormShow");
    bool result = false;
    edSessionID->clear();
    if (!m_client.Connect()) {
        copyLog();
        sfg_ShowSystemError(QStringLiteral("072TI-002"), m_client.StatusText, kUnit, routine);
    } else {
        copyLog();
        if (!m_client.AuthenticationRequest(transType)) {
            copyLog();
            sfg_ShowSystemError(QStringLiteral("072TI-003"), m_client.StatusText, kUnit, routine);
            m_client.Disconnect();
        } else {
            if (!m_client.SessionId.isEmpty())
                edSessionID->setText(QStringLiteral("****"));
            copyLog();
            if (!m_client.ProductList(eventType)) {
                copyLog();
                sfg_ShowSystemError(QStringLiteral("072TI-004"), m_client.StatusText, kUnit, routine);
                m_client.Disconnect();
            } else {
                // The connection is closed before saving, so it is not held open while the file
                // and table are written or a warning waits for the cashier.
                m_client.Disconnect();
                copyLog();
                SaveProducts();
                copyLog();
                result = true;
            }
        }
    }
    copyLog();
    // The last copy is already in memNotes, so clearing the client's lines lets the next run start
    // its own log while this one stays readable.
    m_client.LogLines.clear();
    return result;
}

bool TfrmWQM072TI::SaveProducts()
{
    const QString text = svas_FormatXml(m_client.LastReply);
    memXML->setPlainText(text);
    QString reason;
    if (!sbp_WriteProductListFile(text, reason)) {
        m_client.saes_Log(kFileError.arg(sbp_ProductListFile(), reason));
        sfg_ShowWarning(kFileError.arg(sbp_ProductListFile(), reason));
        return false;
    }
    // The parser gets the bytes read back from disk, so the table is built from what the file
    // really holds. A failure to write, open or parse returns before sbp_SaveProducts is reached.
    QFile f(sbp_ProductListFile());
    if (!f.open(QIODevice::ReadOnly)) {
        sfg_ShowWarning(kFileError.arg(sbp_ProductListFile(), f.errorString()));
        return false;
    }
    QList<TBluProduct> rows;
    if (!sbp_ParseProductList(f.readAll(), rows, reason)) {
        m_client.saes_Log(reason);
        sfg_ShowWarning(reason);
        return false;
    }
    return sbp_SaveProducts(rows);
}

} // namespace till
