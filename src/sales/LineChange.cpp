/*
 * Changes the lines of the open sale after they were captured: title lines and their totals, a
 * line's number, and an item line brought back for editing. Title and number edits go through one
 * panel, whose number caption tells the Enter handlers what to do; they write TempDetails at once,
 * renumber the lines and refresh the grid. An item line is only loaded here: ChangeLine checks
 * that it may be edited, copies the row into CurrentDocument().Line, looks the item up again and
 * fills the capture fields. The row being edited is held in sTitleLineRecID for a title and in
 * sUpdRecID for an item.
 */
#include "sales/SalesEntry.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocRenumber.h"
#include "documents/DocVoids.h"
#include "documents/SysTempFiles.h"
#include "sales/LineTotals.h"
#include "stock/GetStockData.h"

#include <QLocale>
#include <QSqlRecord>

namespace till {

namespace {
// Marks a total line, which has StockType "H" just like a title. EndTitleBlock and ChangeLine tell
// the two apart by a literal "--TOTAL--", so a change of this text must be made there too.
const QString kTotalPrefix = QStringLiteral("--TOTAL-- ");
const QString kTitleRenumberFailed = QStringLiteral("Failed to re-number detail lines.\r");
// These captions are both shown to the cashier and compared as the panel's mode in TitleLine2Enter
// and TitleLineNoEnter, so each must stay different from the others.
const QString kTitleAddMode = QStringLiteral("Add before Line");
const QString kTitleChangeMode = QStringLiteral("Line Number");
const QString kLineNumberMode = QStringLiteral("New Line No.");
const QString kTitlePanelTitle = QStringLiteral("Add a Group Title Line");
const QString kVasNotEditable = QStringLiteral("This is a Value Added Services item and cannot be edited.");
const QString kFreeNotEditable = QStringLiteral("This is a free promotional item and cannot be edited.");
const QString kChangeLineAccessText = QStringLiteral("User Access: [TIL] 55");
const QString kHasFreeNotEditable = QStringLiteral("This item contains free promotional items and cannot be edited.");
const QString kOrderReadFailed =
    QStringLiteral("[%1.CheckOrderItem] SQL Error Reading object \"ORDDetails\". Reason: %2");
const QString kFullyPicked = QStringLiteral("The Item has been FULLY Picked for Invoicing");
const QString kNotOnOrder = QStringLiteral("The item entered was not found on the Sales Order");

// Trims the column's text but not the value, and case counts. A NULL column reads as empty text
// and so matches no letter code.
bool is(const QString& text, const char* value) { return text.trimmed() == QLatin1String(value); }
// The prefix takes 10 of the 50 characters, so a title of 45 characters loses its last 5 in the
// total line.
QString totalText(const QString& title) { return (kTotalPrefix + title).left(50); }
// Gives the fewest digits that still read back as the same number: 3 gives "3" and 1.5 gives
// "1.5", while fixed2 pads 12.5 to "12.50".
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString fixed2(double v) { return QString::number(sfg_RoundValue(2, v), 'f', 2); }

// The working line's columns into the current line.
void loadLineColumns(const QSqlRecord& r, TDocLineGroup& l)
{
    // The three readers turn a NULL into empty text or 0, and do the same for a name that the
    // record does not have. A mistyped column name therefore raises no error; the field just loads
    // empty.
    auto s = [&r](const char* name) { return r.value(QString::fromLatin1(name)).toString(); };
    auto d = [&r](const char* name) { return r.value(QString::fromLatin1(name)).toDouble(); };
    auto i = [&r](const char* name) { return r.value(QString::fromLatin1(name)).toInt(); };
    l.StockCode = s("StockCode");
    l.LinkCode = s("LinkCode");
    l.StockType = s("StockType");
    l.Description1 = s("Description1");
    l.Description2 = s("Description2");
    l.Barcode = s("BarCode");
    l.Quantity = d("Quantity");
    l.Price = d("Price");
    l.PriceExcl = d("PriceExcl");
    l.PriceIncl = d("PriceIncl");
    l.DiscountType = s("DiscountType");
    l.DiscountValue = d("DiscountValue");
    l.LineDiscount = d("LineDiscount");
    l.LineVAT = d("LineVAT");
    l.LineTotal = d("LineTotal");
    l.LineTotalExcl = d("LineTotalExcl");
    l.LineTotalIncl = d("LineTotalIncl");
    l.LinkQty = d("LinkQty");
    l.VATCode = s("VATCode");
    l.VATRate = d("VATRate");
    l.CostExcl = d("CostExcl");
    l.CostIncl = d("CostIncl");
    l.TotalCostExcl = d("TotalCostExcl");
    l.TotalCostIncl = d("TotalCostIncl");
    l.Profit = d("Profit");
    l.Wh = s("WH");
    l.SalesRep = s("Salesrep");
    l.Dept = s("Dept");
    l.SubDept = s("SubDept");
    l.Units = i("Units");
    l.Weight = d("Weight");
    l.Text1 = s("Text1");
    l.Text2 = s("Text2");
    l.Text3 = s("Text3");
    l.Text4 = s("Text4");
    l.PriceCode = s("PriceCode");
    l.Promotion = s("Promotion");
    l.PromotionType = s("PromotionType");
    l.PromotionCode = s("PromotionCode");
    // Text1 is loaded a second time as the promotion number; the table column is the same, so the
    // two fields start out equal.
    l.PromoNo = s("Text1");
    l.AuthoriseCode = s("AuthoriseCode");
    l.PackSize = s("PackSize");
    l.SerialTrack = s("SerialTrack");
    l.SerialCount = i("SerialCount");
    l.OldPrice = d("OldPrice");
    l.SqmBox = d("SQMBox");
    l.NoOfBox = i("NoOfBox");
    l.TileSize = s("TileSize");
    l.TileGrade = s("TileGrade");
    l.Cases = d("Cases");
    l.Palettes = d("Palettes");
    l.DispatchQty = d("DispatchQty");
    l.DispatchBalance = d("DispatchBalance");
    l.Status = s("Status");
    l.BaseType = s("BaseType");
    l.BaseRef = s("BaseRef");
    l.BaseLine = i("BaseLine");
    l.RebAmnt = d("RebAmnt");
    l.FreeLineInd = s("FreeLineInd");
    l.CreditNoteReason = s("CreditNoteReason");
    l.QtyInvoice = d("QTYInvoice");
    l.QtyReturned = d("QTYReturned");
    l.QtyBalance = d("QTYBalance");
    l.Variant = s("Variant");
    l.DispatchBranch = s("DispatchBranch");
    l.DispatchBox = i("DispatchBox");
    l.SplitUnits = i("SplitUnits");
    l.SapDocNo = s("SAPDocNo");
    l.LineNotes = s("LineNotes");
    l.PriceChange = s("PriceChange");
    l.BasePrice = d("BasePrice");
    l.ImportTxTp = s("ImportTxTp");
    l.ImportDocNo = s("ImportDocNo");
    l.ImportRecID = i("ImportRecID");
}
// The working line `recId` of the open document with all its columns; false when it is not
// there or cannot be read.
bool readWorkingLine(int recId, QSqlRecord& record)
{
    // The document key is tested along with RecID, so a row number left over from another document
    // finds nothing. RecID is the first placeholder and has to be bound before the key's values.
    const TWorkingKey key = st_WorkingKey();
    SqlStatement read(QStringLiteral("SELECT * FROM TempDetails WHERE RecID = ? AND ") + key.condition());
    read.bind(recId);
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("002T-016"), kGridReadError + q.error(), kSalesUnit,
                            QStringLiteral("LoadLineForChange"));
        return false;
    }
    // A row that is gone gives false without a message, unlike a failed read, which has shown its
    // dialog by now. Callers can simply return on false.
    if (!q.next())
        return false;
    record = q.record();
    return true;
}
} // namespace

// ---- title lines ----

void TSalesEntry::AddTitleLine()
{
    // Nothing is written in this step: the panel is opened here, and TitleLine2Enter stores the
    // title. The number stays 0 when no grid row is the current one.
    int lineNo = 0;
    for (const TGridRow& row : m_view.Rows)
        if (row.recId == m_view.CurrentRecId)
            lineNo = row.record.value(QStringLiteral("LineNo")).toInt();
    lCanExit = false;
    if (!st_ReNum_DetailLines()) {
        sfg_ShowSystemError(QStringLiteral("002T-026"), kTitleRenumberFailed + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("AddTitleLine"));
        return;
    }
    if (!RefreshGrid())
        return;
    m_view.LineColumnShown = true;
    m_view.TitlePanel = {true, kTitlePanelTitle, kTitleAddMode, lineNo, QString(), QString()};
    m_view.Focus = CaptureFocus::TitleLine1;
}

// Stores the title's two texts first, then the matching total line in a batch of its own.
// sOldTitleLine1 must still hold the text from before the edit, as that is how the total line is
// found.
bool TSalesEntry::SaveTitleChange()
{
    const TTitlePanel& panel = m_view.TitlePanel;
    SqlBatch batch;
    batch.add(QStringLiteral("UPDATE TempDetails SET Description1 = ?, Description2 = ? WHERE RecID = ?"),
              {panel.line1, panel.line2, sTitleLineRecID});
    if (!tData().til_ExecSQL(batch, false))
        return false;
    sTitleLineRecID = 0;
    // The block's total line follows its title's text.
    const QString oldTotal = totalText(sOldTitleLine1);
    // The total line has no link to its title, so it is matched by text among the grid rows: when
    // "Kitchen" becomes "Bathroom", the row "--TOTAL-- Kitchen" is rewritten as "--TOTAL--
    // Bathroom". The old text is cut to 50 characters just as it was when written, so long titles
    // match too. The first match ends the search.
    for (const TGridRow& row : m_view.Rows) {
        if (!is(row.record.value(QStringLiteral("StockType")).toString(), "H") ||
            row.record.value(QStringLiteral("Description1")).toString().trimmed() != oldTotal.trimmed())
            continue;
        SqlBatch total;
        total.add(QStringLiteral("UPDATE TempDetails SET Description1 = ? WHERE RecID = ?"),
                  {totalText(panel.line1), row.recId});
        return tData().til_ExecSQL(total, false);
    }
    // No total line was found, which is normal for a block that has not been closed yet.
    return true;
}

// Finishes the title panel for both adding and changing, chosen by its caption; with another
// caption nothing is written. When the write fails the panel stays open with the typed texts.
void TSalesEntry::TitleLine2Enter()
{
    TTitlePanel& panel = m_view.TitlePanel;
    lCanExit = false;
    if (panel.numberCaption == kTitleAddMode) {
        if (!st_Write_TitleLine(panel.lineNo, QStringLiteral("H"), panel.line1, panel.line2)) {
            sfg_ShowSystemError(QStringLiteral("002T-008"),
                                QStringLiteral("Failed to write title line.\r") + Glob().LastErrorText, kSalesUnit,
                                QStringLiteral("edTitleLine2KeyPress"));
            return;
        }
    } else if (panel.numberCaption == kTitleChangeMode) {
        if (!SaveTitleChange()) {
            sfg_ShowSystemError(QStringLiteral("002T-007"),
                                QStringLiteral("Failed to save title line change\r") + Glob().LastErrorText, kSalesUnit,
                                QStringLiteral("edTitleLine2KeyPress"));
            return;
        }
    } else {
        return;
    }
    // The title is stored by now, so the panel closes even if the renumbering fails. Left open in
    // add mode, another Enter would write the title a second time.
    panel.visible = false;
    if (!st_ReNum_DetailLines()) {
        sfg_ShowSystemError(QStringLiteral("002T-009"), kTitleRenumberFailed + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("edTitleLine2KeyPress"));
        return;
    }
    RefreshGrid();
    // The refreshed rows are searched by number because a new title's RecID is not known here. If
    // no row carries the number, the current row is left as it is.
    for (const TGridRow& row : m_view.Rows)
        if (row.record.value(QStringLiteral("LineNo")).toInt() == panel.lineNo)
            m_view.CurrentRecId = row.recId;
    m_view.Focus = CaptureFocus::Grid;
}

// Opens the panel with the current line's number and stores nothing; TitleLineNoEnter does the
// update. Without a current line nothing happens.
void TSalesEntry::ChangeLineNumber()
{
    for (const TGridRow& row : m_view.Rows)
        if (row.recId == m_view.CurrentRecId && m_view.CurrentRecId != 0) {
            m_view.LineColumnShown = true;
            m_view.TitlePanel = {true,
                                 QStringLiteral("Change Line Number"),
                                 kLineNumberMode,
                                 row.record.value(QStringLiteral("LineNo")).toInt(),
                                 QString(),
                                 QString()};
            m_view.Focus = CaptureFocus::TitleLineNo;
        }
}

// Enter on the number field has two meanings: for a title it just moves on to the first text, and
// in "New Line No." mode it stores the number for the current line.
void TSalesEntry::TitleLineNoEnter()
{
    TTitlePanel& panel = m_view.TitlePanel;
    if (panel.numberCaption != kLineNumberMode) {
        m_view.Focus = CaptureFocus::TitleLine1;
        return;
    }
    lCanExit = false;
    const int recId = m_view.CurrentRecId;
    SqlBatch batch;
    // The number is stored as typed and the renumbering then tidies the sequence. A line given 25,
    // for example, sorts between 20 and 30 when the lines are read by number.
    batch.add(QStringLiteral("UPDATE TempDetails SET LineNo = ? WHERE RecID = ?"), {panel.lineNo, recId});
    if (!tData().til_ExecSQL(batch, true))
        return;
    if (!st_ReNum_DetailLines()) {
        sfg_ShowSystemError(QStringLiteral("002T-006"),
                            QStringLiteral("Failed to re-number detail lines. \r") + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("edTitleLineNoKeyPress"));
        return;
    }
    if (!RefreshGrid())
        return;
    panel.visible = false;
    // The line stays current under its new number.
    m_view.CurrentRecId = recId;
    m_view.Focus = CaptureFocus::Grid;
}

// Closes the title block that the current line belongs to by writing a total line after it. With a
// title at 10, items at 20 and 30 and the current line at 30, the search goes back from 30 to the
// title at 10 and asks for a total line at 35. On a title or total line it does nothing.
void TSalesEntry::EndTitleBlock()
{
    const int current = m_view.CurrentRecId;
    for (const TGridRow& row : m_view.Rows)
        if (row.recId == current && is(row.record.value(QStringLiteral("StockType")).toString(), "H"))
            return;
    if (current == 0)
        return;
    const TWorkingKey key = st_WorkingKey();
    // Read from the table rather than the grid; RecID settles the order of lines that share a
    // number, so that "above the current line" has one meaning.
    SqlStatement read(QStringLiteral("SELECT RecID, LineNo, StockType, Description1 FROM TempDetails WHERE ") +
                      key.condition() + QStringLiteral(" ORDER BY LineNo, RecID"));
    key.bindTo(read);
    TillQuery q(read);
    if (!q.open()) {
        lCanExit = false;
        sfg_ShowSystemError(QStringLiteral("002T-001"),
                            QStringLiteral("SQL Error reading object \"TempDetails\". \r") + q.error(), kSalesUnit,
                            QStringLiteral("EndTitleBlock"));
        return;
    }
    struct Row {
        int recId, lineNo;
        QString stockType, description1;
    };
    QList<Row> rows;
    while (q.next())
        rows.append({q.toInt(QStringLiteral("RecID")), q.toInt(QStringLiteral("LineNo")),
                     q.str(QStringLiteral("StockType")), q.str(QStringLiteral("Description1"))});
    // Stays at -1 until the backward walk meets the current line, so titles further down the
    // document are passed over.
    int currentLineNo = -1;
    QString total;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (it->recId == current) {
            currentLineNo = it->lineNo;
            continue;
        }
        if (currentLineNo < 0 || !is(it->stockType, "H"))
            continue;
        // A block already closed above this line has no open title.
        if (!it->description1.startsWith(QLatin1String("--TOTAL--")))
            total = totalText(it->description1);
        // The nearest "H" line above settles the matter, be it a title or a total. Walking on past
        // a total would close an outer title again.
        break;
    }
    if (total.isEmpty())
        return;
    lCanExit = false;
    // Adding 5 puts the total after the current line and before the next one where lines are ten
    // apart: 35 lies between 30 and 40. The renumbering below then evens out the numbers.
    if (!st_Write_TitleLine(currentLineNo + 5, QStringLiteral("H"), total, QString())) {
        sfg_ShowSystemError(QStringLiteral("002T-008"),
                            QStringLiteral("Failed to write title line.\r") + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("EndTitleBlock"));
        return;
    }
    if (!st_ReNum_DetailLines()) {
        sfg_ShowSystemError(QStringLiteral("002T-002"), kTitleRenumberFailed + Glob().LastErrorText, kSalesUnit,
                            QStringLiteral("EndTitleBlock"));
        return;
    }
    RefreshGrid();
    m_view.Focus = CaptureFocus::Grid;
}

// ---- line changes ----

void TSalesEntry::ChangeLine()
{
    // Works in three stages: checks that can refuse the line, loading the row and its item, then
    // setting up the capture fields. The TempDetails row is not altered here, but an order's
    // picked quantity may be.
    const int recId = m_view.CurrentRecId;
    if (recId == 0) {
        sfg_ShowInformation((m_view.Rows.isEmpty() ? kNoLineYet : kChooseTheLine).arg(QStringLiteral("change")));
        return;
    }
    QSqlRecord record;
    if (!readWorkingLine(recId, record))
        return;
    ResetScans();
    // Put back after the reset, because LoadLineForChange finds its row through CurrentRecId.
    m_view.CurrentRecId = recId;
    auto col = [&record](const char* name) { return record.value(QString::fromLatin1(name)).toString(); };
    const SysGlobals& g = Glob();
    const TDocHeaderGroup& h = CurrentDocument().Header;
    lCanExit = false;

    if (ssl_IsVasLine(col("SAPDocNo"))) {
        sfg_ShowWarning(kVasNotEditable);
        sIsVASSale = true;
        return;
    }
    // Either the flag or the text is enough to mark a free item. The next check does the same for
    // the line that carries free items, with "X" and Text2, so neither side of such a promotion
    // can be edited by itself.
    if (is(col("FreeLineInd"), "Y") || col("Description1").startsWith(QLatin1String("*FREE*"))) {
        sfg_ShowWarning(kFreeNotEditable);
        return;
    }
    if (is(col("FreeLineInd"), "X") || col("Text2").startsWith(QLatin1String("*FREE*"))) {
        sfg_ShowWarning(kHasFreeNotEditable);
        return;
    }
    // Titles are edited in the title panel, not the capture fields. A total line cannot be edited,
    // as its text follows its title in SaveTitleChange. The RecID and old text kept here are what
    // that method works from.
    if (is(col("StockType"), "H")) {
        if (col("Description1").startsWith(QLatin1String("--TOTAL--")))
            return;
        sTitleLineRecID = recId;
        sOldTitleLine1 = col("Description1");
        m_view.LineColumnShown = true;
        sFunction = kChangeTitle;
        m_view.TitlePanel = {true,
                             kTitlePanelTitle,
                             kTitleChangeMode,
                             record.value(QStringLiteral("LineNo")).toInt(),
                             col("Description1"),
                             col("Description2")};
        m_view.Focus = CaptureFocus::TitleLine1;
        return;
    }
    if (is(col("StockType"), "G"))
        return;
    // Here "Y" for right 111 blocks the change instead of allowing it, for a sales order that was
    // itself made from another document. No message is shown.
    if (h.TxTp == QLatin1String("DEBSOR") && !h.BaseType.trimmed().isEmpty() && !h.BaseRef.trimmed().isEmpty() &&
        sfg_GetUserAccess(QStringLiteral("TIL"), 111) == QLatin1String("Y"))
        return;
    if (!h.TxTp.startsWith(QLatin1String("DEB"))) {
        // The refusal names this right, not one an earlier check left behind.
        Glob().AccessCheckText = kChangeLineAccessText;
        if (!sfgen_CheckUserAccess(QStringLiteral("TIL"), 55, QStringLiteral("N"))) {
            sfg_ShowSecurityAccess(QStringLiteral("TIL-55"), kSalesUnit, QStringLiteral("ChangeLine"), 0);
            return;
        }
        Glob().AccessCheckText.clear();
    }
    // In empties mode only a line with a negative quantity may be changed. The stored quantity is
    // tested, before LoadLineForChange can turn its sign; zero is turned away as well.
    if (lEmptiesMode && !(record.value(QStringLiteral("Quantity")).toDouble() < 0))
        return;

    m_view.fn(SaleFn::ChangeLine).visible = false;
    m_view.fn(SaleFn::DeleteLine).visible = false;
    m_view.CapturePanel = true;
    m_view.TotalsPage = false;
    st_Clear_Detail();
    LoadLineForChange();
    TDocLineGroup& line = CurrentDocument().Line;
    // A copy by value, because line refers to the live group that the stock lookup works on. The
    // values put back after the lookup come from this copy.
    const TDocLineGroup loaded = line;
    TStockRequest& request = StockRequest();
    request.RecID = 0;
    request.StockCode = loaded.StockCode;
    request.LinkCode = loaded.LinkCode;
    if (!sgsd_GetStockData()) {
        CaptureReset();
        return;
    }
    // The line keeps what it was written with; the item brings its current rules.
    const int updRecId = sUpdRecID;
    const double oldQuantity = loaded.Quantity;
    // Only the fields listed here, and ImportRecID and the quantity below, are put back after the
    // lookup. A new line field that must survive a change has to be added; one that is not text
    // needs its own statement, like ImportRecID.
    for (auto keep :
         {&TDocLineGroup::Text1, &TDocLineGroup::Text2, &TDocLineGroup::Promotion, &TDocLineGroup::PromotionType,
          &TDocLineGroup::PromotionCode, &TDocLineGroup::PromoNo, &TDocLineGroup::FreeLineInd, &TDocLineGroup::SapDocNo,
          &TDocLineGroup::ImportTxTp, &TDocLineGroup::ImportDocNo})
        line.*keep = loaded.*keep;
    line.ImportRecID = loaded.ImportRecID;
    sUpdRecID = updRecId;
    setQuantityField(oldQuantity);
    line.Quantity = oldQuantity;

    if ((h.TxTp == QLatin1String("POSCSH") || h.TxTp == QLatin1String("POSASL")) &&
        g.ImportedDocTxTp == QLatin1String("DEBSOR") &&
        sfg_GetTillParam(QStringLiteral("USER"), 58) == QLatin1String("N")) {
        // The order line is read first: the give-back needs its link code and units. A line
        // not on the order has nothing to give back; the check after tells the cashier.
        sOrdItemUnits = 0;
        sOrdLinkCode.clear();
        // Called for the order values it leaves behind. The "fully picked" error is thrown after
        // they are set, so the give-back still works; "not on the order" leaves the units at 0 and
        // the give-back is skipped.
        try {
            CheckOrderItem();
        } catch (const TLineError&) {
            // The error is dropped, so its extra text must not turn up with a later message.
            Glob().ErrorExtraText.clear();
        }
        SqlBatch batch;
        // The line's own quantity is taken off the picked quantity first, otherwise it would count
        // against itself. With 10 ordered, 2 invoiced and 8 picked, nothing is available; after a
        // line of 3 is given back, 5 are picked and 3 are available. The batch runs only if the
        // update could be built.
        if (sOrdItemUnits != 0 && (!st_Update_OrderBalance(line.StockCode, sOrdLinkCode, int(sOrdItemUnits),
                                                           -oldQuantity, line.Units, batch) ||
                                   !tData().til_ExecSQL(batch, false))) {
            sfg_ShowSystemError(QStringLiteral("002T-004"),
                                QStringLiteral("Failed to update order pick quantity.\r") + Glob().LastErrorText,
                                kSalesUnit, QStringLiteral("ChangeLine"));
            CaptureReset();
            return;
        }
        // The order line is read again to get the availability after the give-back. This time a
        // refusal is shown and ends the change.
        try {
            CheckOrderItem();
        } catch (const TLineError& e) {
            sfg_ShowSystemError(QStringLiteral("002T-005"),
                                QStringLiteral("Failed to check order item.\r") + e.message(), kSalesUnit,
                                QStringLiteral("ChangeLine"));
            CaptureReset();
            return;
        }
    }

    if (line.PromotionCode.trimmed() == QLatin1String("DDEAL")) {
        // A deal price is worked out again.
        line.PromotionCode.clear();
        line.DebDeal = QStringLiteral("N");
    }
    m_view.fn(SaleFn::SelectDebtor) = {false, false, 0, kDebtorAfterLines};
    m_view.fn(SaleFn::ParkSales) = {false, false, 0, kLineBeingChanged};
    sFunction = kChangeLine;
    ApplyRights();
    // Set once more after ApplyRights, so that whatever it decides for these two buttons does not
    // stand while a line is being changed.
    m_view.fn(SaleFn::ChangeLine) = {false, false, 0, kLineBeingChanged};
    m_view.fn(SaleFn::DeleteLine).visible = false;

    m_view.Code.text = line.StockCode;
    m_view.LinkCode.text = line.LinkCode;
    setQuantityField(line.Quantity);
    m_view.Price.value = line.PriceIncl;
    m_view.Description = line.Description1;
    m_view.BannerQuantity = shortest(line.Quantity);
    m_view.BannerPrice = fixed2(line.PriceIncl);
    m_view.BannerTotal = fixed2(line.LineTotalIncl);

    sFunction = kChangeLine;
    // The quantity typed now is the line's own, never an express quantity for the next code.
    sExpressMode = false;
    m_view.Code.enabled = false;
    // The quantity of a scale item cannot be typed over, which leaves the price. If the price is
    // read-only too, the focus is not moved here.
    if (is(line.ScaleItem, "Y")) {
        m_view.Quantity.readOnly = true;
        m_view.Quantity.tabStop = false;
        m_view.Quantity.colour = QStringLiteral("#ECF4EC");
        if (!m_view.Price.readOnly)
            m_view.Focus = CaptureFocus::Price;
    } else {
        // Undoes the locked look and behaviour that an earlier scale item may have left on the
        // quantity field.
        m_view.Quantity.readOnly = false;
        m_view.Quantity.tabStop = true;
        m_view.Quantity.colour.clear();
        m_view.Focus = CaptureFocus::Quantity;
    }
}

// Copies the current row into CurrentDocument().Line and notes its RecID in sUpdRecID. If there is
// no current row or it cannot be read, both stay as they were.
void TSalesEntry::LoadLineForChange()
{
    QSqlRecord record;
    if (m_view.CurrentRecId == 0 || !readWorkingLine(m_view.CurrentRecId, record))
        return;
    TDocLineGroup& line = CurrentDocument().Line;
    const int sellDecimal = line.SellDecimal;
    sUpdRecID = m_view.CurrentRecId;
    loadLineColumns(record, line);
    line.OldPriceExcl = 0;
    const double oldPrice = line.OldPrice;
    // The old price is stored in the document's own VAT mode, and the other form is worked out
    // from it. At a rate of 15, a stored 100 gives 115 inclusive; under indicator "I", a stored
    // 115 gives 100 exclusive. Only the derived price is rounded.
    const double factor = 1 + line.VATRate / 100.0;
    if (CurrentDocument().Header.VATIndicator != QLatin1String("I")) {
        line.OldPriceExcl = oldPrice;
        line.OldPriceIncl = sfg_RoundValue(sellDecimal, oldPrice * factor);
    } else {
        line.OldPriceIncl = oldPrice;
        line.OldPriceExcl = sfg_RoundValue(sellDecimal, oldPrice / factor);
    }
    if (sfg_GetTillParam(QStringLiteral("USER"), 82) == QLatin1String("Y") && is(line.StockType, "E") &&
        line.Quantity < 0) {
        // Turns a stored -6 into 6 for editing, with the link quantity following so that both keep
        // the same sign. ChangeLine takes its old quantity after this step and so sees 6.
        line.Quantity = -line.Quantity;
        line.LinkQty = -line.LinkQty;
    }
    m_view.Quantity.decimals = line.QtyDecimal;
    m_view.Price.decimals = line.SellDecimal;
}

// Finds the order line for the current item, fills the sOrd fields from it and reports problems by
// throwing TLineError, so each caller decides whether to show them.
void TSalesEntry::CheckOrderItem()
{
    const SysGlobals& g = Glob();
    TDocLineGroup& line = CurrentDocument().Line;
    // With these settings the item must match the exact order row it was imported from. Otherwise
    // the first row with the same stock and link code is used.
    const bool byLine = sfg_GetTillParam(QStringLiteral("USER"), 58) == QLatin1String("Y") &&
                        sfg_GetTillParam(QStringLiteral("CO"), 23) == QLatin1String("N");
    SqlStatement read(
        QStringLiteral("SELECT RecID, LinkCode, Units, Quantity, LinkQty, PriceExcl, PriceIncl, DiscountType, "
                       "DiscountValue, QTYInvoice, QTYBalance, PickQty, PickBox FROM ORDDetails WHERE CO = ? AND "
                       "Branch = ? AND TxTp = ? AND DocNo = ? AND StockCode = ? AND LinkCode = ?") +
        (byLine ? QStringLiteral(" AND RecID = ?") : QString()));
    read.bind(g.SessionCO)
        .bind(g.DebtorBranch)
        .bind(g.ImportedDocTxTp)
        .bind(g.ImportedDocNo)
        .bind(line.StockCode)
        .bind(line.LinkCode);
    // Bound last because its condition is added at the end of the statement.
    if (byLine)
        read.bind(line.ImportRecID);
    TillQuery q(read);
    if (!q.open())
        throw TLineError(kOrderReadFailed.arg(kSalesUnit, q.error()));
    if (q.next()) {
        // The line is tied to the order row just found, replacing the import fields that
        // ChangeLine had put back.
        if (sfg_GetTillParam(QStringLiteral("USER"), 58) == QLatin1String("N")) {
            line.ImportTxTp = g.ImportedDocTxTp;
            line.ImportDocNo = g.ImportedDocNo;
            line.ImportRecID = q.toInt(QStringLiteral("RecID"));
        }
        const double units = q.toDbl(QStringLiteral("Units"));
        sOrdLinkCode = q.str(QStringLiteral("LinkCode"));
        sOrdPriceExcl = q.toDbl(QStringLiteral("PriceExcl"));
        sOrdPriceIncl = q.toDbl(QStringLiteral("PriceIncl"));
        sOrdItemUnits = units;
        // Order quantities are turned into single units before they are compared. With 6 units
        // each, 10 ordered, 2 invoiced and 3 picked, the sum is 60 - (12 + 18) = 30 available.
        sOrdQtyOrder = units * q.toDbl(QStringLiteral("Quantity"));
        sOrdQtyPick = units * q.toDbl(QStringLiteral("PickQty"));
        sOrdQtyInvoice = units * q.toDbl(QStringLiteral("QTYInvoice"));
        sOrdQtyAvail = sOrdQtyOrder - (sOrdQtyInvoice + sOrdQtyPick);
        // Zero and negative availability are both refused, but only when parameter 52 is "N"; with
        // another value the order line is accepted. The check comes after the fields are set,
        // which ChangeLine's first call depends on.
        if (!(sOrdQtyAvail > 0) && sfg_GetTillParam(QStringLiteral("USER"), 52) == QLatin1String("N")) {
            Glob().ErrorExtraText = QStringLiteral("User Parameter [52]");
            throw TLineError(kFullyPicked);
        }
    } else if (sfg_GetTillParam(QStringLiteral("USER"), 51) == QLatin1String("N")) {
        // Nothing was found, so the sOrd fields still hold their earlier values; a caller that
        // relies on them must clear them first, as ChangeLine does. When parameter 51 is not "N",
        // the method returns normally in this state.
        Glob().ErrorExtraText = QStringLiteral("User Parameter [51]");
        throw TLineError(kNotOnOrder);
    }
}

} // namespace till
