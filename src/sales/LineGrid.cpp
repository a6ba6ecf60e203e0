/*
 * Turns the working document's lines into the rows, texts and colours of the sales grid and keeps
 * the totals beside it in step. RefreshGrid brings the header totals up to date and then calls
 * fillGridRows, which either reads the table in variant order or draws from the kept working
 * lines. In the second case m_drawnLines runs parallel to m_view.Rows, and together with
 * m_drawnStamp it shows which rows can stay and which must be drawn again. GridCellClick goes the
 * other way and puts a chosen row's figures in the banner.
 */
#include "sales/LineGrid.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "documents/DocTotals.h"
#include "documents/SysTempFiles.h"
#include "documents/WorkingLines.h"
#include "sales/LineTotals.h"
#include "sales/SalesEntry.h"

#include <QLocale>
#include <QSqlField>
#include <array>

namespace till {

namespace {
const QString kGreyText = QStringLiteral("#6D6D6D");
const QString kRed = QStringLiteral("#FF0000");
const QString kGreen = QStringLiteral("#008000");
const QString kBlue = QStringLiteral("#0000FF");
const QString kYellow = QStringLiteral("#FFFF00");
const QString kPurple = QStringLiteral("#800080");
const QString kSilver = QStringLiteral("#C0C0C0");
const QString kBlack = QStringLiteral("#000000");
const QString kWhite = QStringLiteral("#FFFFFF");

// Rounds with sfg_RoundValue to the same number of decimals that is then printed, so 7.5 with two
// decimals gives 7.50.
QString fixed(double value, int decimals) { return QString::number(sfg_RoundValue(decimals, value), 'f', decimals); }
} // namespace

const QList<TGridColumn>& ssl_GridColumns()
{
    // The order here is the field order of each row's record and of the SELECT list in the variant
    // read. Each name must therefore be a column of TempDetails. Code that needs a position looks
    // it up by name, so a column can be inserted without renumbering anything.
    static const QList<TGridColumn> columns{
        {"RecID", "Rec. ID", ""},
        {"TranDate", "Date", ""},
        {"LineNo", "Line", ""},
        {"Description1", "Item Description", ""},
        {"Quantity", "Qty", "Q"},
        {"Price", "", "P"},
        {"LineTotal", "Total", "T"},
        {"LineVAT", "V.A.T", "2"},
        {"StockCode", "Stock Code", ""},
        {"LinkCode", "Link Code", ""},
        {"LineTotalExcl", "Total Excl.", "2"},
        {"LineTotalIncl", "Total Incl.", "3"},
        {"BarCode", "Barcode", ""},
        {"Description2", "Description #2", ""},
        {"PriceExcl", "Price Excl.", "2"},
        {"PriceIncl", "Price Incl", "2"},
        {"LineDiscount", "Discount", "5"},
        {"DiscountType", "Disc.Type", ""},
        {"DiscountValue", "Disc.Value", "2"},
        {"LinkQty", "Link Qty", "2"},
        {"VATRate", "VAT Rate", "2"},
        {"Units", "Units", ""},
        {"PriceCode", "Price Code", ""},
        {"PackSize", "Pack Size", ""},
        {"SqmBox", "SQM/Box", ""},
        {"NoOfBox", "No.Boxes", ""},
        {"TileSize", "Tile Size", ""},
        {"Status", "Status", ""},
        {"Text2", "Bin Location", ""},
        {"PromotionCode", "Promo.Code", ""},
        {"Text1", "Promo No", ""},
        {"Variant", "Variant", ""},
        {"PriceChange", "Price Change", ""},
        {"PromotionType", "Promo.Type", ""},
        {"OldPrice", "Old Price", "2"},
        {"BasePrice", "BasePrice", "2"},
        {"QtyInvoice", "Qty.Invoiced", "2"},
        {"PickQty", "Picked.Qty", "2"},
        {"PickBox", "Pick.Boxes", "2"},
        {"StockType", "StockType", ""},
        {"SerialTrack", "SERIAL TRACK", ""},
        {"SAPDocNo", "SAPDocNo", ""},
        {"LoyaltyPnts", "Loyalty", ""},
        {"DelMthd", "Del.Mthd", ""},
    };
    return columns;
}

namespace {
// "RecID, TranDate, ..." of the grid's columns: fixed names, never input.
QString gridColumnList()
{
    QStringList names;
    for (const TGridColumn& c : ssl_GridColumns())
        names << QString::fromLatin1(c.field);
    return names.join(QStringLiteral(", "));
}
} // namespace

// The rules run from top to bottom and a later match replaces both colours, so the stock type wins
// over the promotion: a heading line with code PROMO is black, not grey. When no rule matches, the
// default look is returned.
TGridLook ssl_GridRowLook(const QString& promotionCode, const QString& stockType, const QString& description1,
                          bool emptiesColoured)
{
    TGridLook look;
    const QString& code = promotionCode;
    auto take = [&look](const QString& background, const QString& text) { look = {background, text}; };
    if (code == QLatin1String("PROMO"))
        take(kGreyText, kWhite);
    if (code == QLatin1String("COMBO"))
        take(QStringLiteral("#FFDBCA"), kBlack);
    if (code == QLatin1String("CONTR"))
        take(kRed, kWhite);
    if (code == QLatin1String("DDEAL"))
        take(kGreen, kWhite);
    // This rule and the two SL rules below test only the start of the code, so whatever follows
    // the three letters does not affect the colour.
    if (code.startsWith(QLatin1String("CPL")))
        take(kBlue, kWhite);
    if (code.startsWith(QLatin1String("SLP")))
        take(kYellow, kBlack);
    if (code.startsWith(QLatin1String("SLM")))
        take(kPurple, kWhite);
    if (code == QLatin1String("FREEC"))
        take(QStringLiteral("#FFDBCA"), kBlack);
    if (code == QLatin1String("VARPR"))
        take(QStringLiteral("#FF80FF"), kWhite);
    if (code == QLatin1String("VARPX"))
        take(QStringLiteral("#7EBEBE"), kWhite);
    if (stockType == QLatin1String("H")) {
        // Total headings are told from other headings by the start of their description, so
        // changing that text where the lines are made would also change their colour.
        if (description1.startsWith(QLatin1String("--TOTAL--")))
            take(kSilver, kBlack);
        else
            take(kBlack, kWhite);
    }
    // When the user's setting is off, an empties line keeps the look its promotion code gave it.
    if (stockType == QLatin1String("E") && emptiesColoured)
        take(QStringLiteral("#D8E996"), kBlack);
    return look;
}

// The number of decimals comes from the line's SAPDocNo, so equal quantities on two lines can be
// shown with different decimals. Line totals do not depend on it and have two.
QString ssl_GridQuantityText(double quantity, const QString& sapDocNo)
{
    return fixed(quantity, ssl_FlagDecimals(sapDocNo, 3));
}
QString ssl_GridPriceText(double price, const QString& sapDocNo) { return fixed(price, ssl_FlagDecimals(sapDocNo, 5)); }
QString ssl_GridTotalText(double total) { return fixed(total, 2); }

// The totals are set before the rows are read, so they are already up to date when false is
// returned for unreadable rows.
bool TSalesEntry::RefreshGrid(const QString& mode)
{
    // A reference to the live header: the values shown below are those left by
    // st_Refresh_GridValues, where a copy taken here would show the earlier ones.
    const TDocHeaderGroup& h = CurrentDocument().Header;
    // A document without lines has no totals to show: they stay as they are (0 for a new one).
    st_Refresh_GridValues(Glob().SessionTillNo, h.TxTp, h.TempDocNo);
    m_view.SubTotal = fixed(h.TotalIncl, 2);
    m_view.DocDiscount = fixed(h.DocDiscount, 2);
    m_view.VAT = fixed(h.TotalVAT, 2);
    m_view.TotalIncl = fixed(h.TotalIncl, 2);
    // The counts and the total are always the open document's, also when a sale starts after
    // a park or a completion; only the change a completion gave stays in the total until the
    // next line is captured.
    m_view.ItemsText = QStringLiteral("Items : ") + QString::number(h.ItemCount);
    if (sPoleDisplayChange == 0) {
        // Padded on the left to ten characters, so 115.00 gets four spaces in front. A longer
        // amount is not cut.
        m_view.TotalValue = fixed(h.TotalIncl, 2).rightJustified(10);
        m_view.TotalCaption = QStringLiteral("Total");
    }

    if (!fillGridRows(mode)) {
        m_view.LinesText = QStringLiteral("Lines : 0");
        return false;
    }
    // Raised only after a successful fill; a failed one returns above with the version unchanged.
    ++m_view.RowsVersion;
    m_view.LinesText = QStringLiteral("Lines : ") + QString::number(m_view.Rows.size());
    return true;
}

namespace {
// The grid row of a line: its record of the grid's columns, texts and colours.
TGridRow gridRow(const QSqlRecord& record, bool emptiesColoured)
{
    TGridRow row;
    row.record = record;
    // The enumerators and the names below must stay in the same order, because each name's
    // position is stored under its enumerator.
    enum { RecID, SAPDocNo, Quantity, Price, LineTotal, PromotionCode, StockType, Description1, Count };
    static const char* const names[Count] = {"RecID",     "SAPDocNo",      "Quantity",  "Price",
                                             "LineTotal", "PromotionCode", "StockType", "Description1"};
    // The positions are worked out once, from a record shaped like the grid's columns, and then
    // used for each row. The record passed in must therefore have its fields in ssl_GridColumns
    // order, as both callers in fillGridRows provide.
    static const auto at = [] {
        std::array<int, Count> places{};
        QSqlRecord shape;
        for (const TGridColumn& c : ssl_GridColumns())
            shape.append(QSqlField(QString::fromLatin1(c.field)));
        for (int i = 0; i < Count; ++i)
            places[size_t(i)] = shape.indexOf(QLatin1String(names[i]));
        return places;
    }();
    auto text = [&record](int c) {
        const QVariant v = record.value(at[size_t(c)]);
        return v.isNull() ? QString() : v.toString();
    };
    auto number = [&record](int c) {
        const QVariant v = record.value(at[size_t(c)]);
        return v.isNull() ? 0.0 : v.toDouble();
    };
    const QVariant recId = record.value(at[RecID]);
    bool whole = false;
    // A RecID that does not convert directly is converted again by way of a double: the text 12.0
    // is refused as a whole number but still gives 12. A null gives 0.
    row.recId = recId.isNull() ? 0 : recId.toInt(&whole);
    if (!recId.isNull() && !whole)
        row.recId = int(recId.toDouble());
    const QString flags = text(SAPDocNo);
    row.quantityText = ssl_GridQuantityText(number(Quantity), flags);
    row.priceText = ssl_GridPriceText(number(Price), flags);
    row.totalText = ssl_GridTotalText(number(LineTotal));
    const TGridLook look = ssl_GridRowLook(text(PromotionCode), text(StockType), text(Description1), emptiesColoured);
    row.background = look.background;
    row.textColour = look.text;
    return row;
}
} // namespace

// Returns false when the lines cannot be read, with the grid left empty and the error already
// shown. Any mode other than VAR draws from the kept lines.
bool TSalesEntry::fillGridRows(const QString& mode)
{
    const TWorkingKey key = st_WorkingKey();
    const bool emptiesColoured = sfg_GetTillParam(QStringLiteral("USER"), 82) == QLatin1String("Y");
    if (mode.compare(QLatin1String("VAR"), Qt::CaseInsensitive) == 0) {
        // By variant: read as the database orders the variants.
        m_drawnLines.clear();
        // The rows built here are not in the order of the kept lines, so nothing is remembered
        // about them. The next ordinary fill then has no drawn lines to compare and draws the
        // whole grid.
        m_drawnVas = 0;
        m_view.RowsKept = 0;
        static const QString columns = gridColumnList();
        SqlStatement read(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TempDetails WHERE ") +
                          key.condition() + QStringLiteral(" ORDER BY Variant, RecID"));
        key.bindTo(read);
        TillQuery q(read);
        m_view.Rows.clear();
        if (!q.open()) {
            sfg_ShowSystemError(QStringLiteral("002T-016"), kGridReadError + q.error(), kSalesUnit,
                                QStringLiteral("RefreshGrid"));
            return false;
        }
        while (q.next()) {
            TGridRow row = gridRow(q.record(), emptiesColoured);
            if (ssl_IsVasLine(row.record.value(QStringLiteral("SAPDocNo")).toString())) {
                // One voucher line is enough to mark the sale, whatever else is in the grid.
                sIsVASSale = true;
                lCanExit = false;
            }
            m_view.Rows << row;
        }
        return true;
    }

    TWorkingLines& kept = st_WorkingLines();
    QString error;
    if (!kept.load(key, error)) {
        // Rows and drawn lines are emptied together; clearing only one would break their pairing
        // for the next fill.
        m_drawnLines.clear();
        m_drawnVas = 0;
        m_view.RowsKept = 0;
        m_view.Rows.clear();
        sfg_ShowSystemError(QStringLiteral("002T-016"), kGridReadError + error, kSalesUnit,
                            QStringLiteral("RefreshGrid"));
        return false;
    }
    const QVector<TWorkingLine>& lines = kept.lines();
    // Rows drawn before stay while they stand for the same lines in the same places; a line
    // read again since (a repriced one) is drawn again in its place, and the rows from the first
    // line that moved are drawn afresh.
    const qsizetype unchanged = kept.unchangedSince(m_drawnStamp);
    // Earlier rows are reused only if the empties colouring is the same, there is one drawn entry
    // for each row, and the last row and last entry name the same RecID. If one of these fails,
    // keep becomes 0 and everything is drawn again.
    const bool same = emptiesColoured == m_drawnEmptiesColoured && m_drawnLines.size() == m_view.Rows.size() &&
                      (m_drawnLines.isEmpty() || m_view.Rows.constLast().recId == int(m_drawnLines.constLast().recId));
    qsizetype keep = same ? std::min(m_drawnLines.size(), lines.size()) : 0;
    QVector<qsizetype> readAgain;
    // The lines the kept set says are unread since the last drawing are not compared again.
    for (qsizetype i = std::min(unchanged, keep); i < keep; ++i) {
        if (m_drawnLines.at(i).recId != lines.at(i).recId) {
            keep = i;
            break;
        }
        if (m_drawnLines.at(i).version != lines.at(i).version)
            readAgain << i;
    }
    // Voucher lines about to be dropped are taken off the count while their entries still exist;
    // after the resize they could no longer be recognised.
    for (qsizetype i = keep; i < m_drawnLines.size(); ++i)
        if (m_drawnLines.at(i).vas)
            --m_drawnVas;
    m_drawnLines.resize(keep);
    m_view.Rows.resize(keep);
    if (keep == 0)
        m_drawnVas = 0;

    m_drawnEmptiesColoured = emptiesColoured;
    // An empty record with the grid's fields, built once and copied for each line drawn.
    static const QSqlRecord shape = [] {
        QSqlRecord r;
        for (const TGridColumn& c : ssl_GridColumns())
            r.append(QSqlField(QString::fromLatin1(c.field)));
        return r;
    }();
    // For each grid column, its position in a kept line. A negative position means the kept lines
    // have no such column, and draw then puts a null in the row.
    static const std::vector<int> places = [] {
        std::vector<int> out;
        for (const TGridColumn& c : ssl_GridColumns())
            out.push_back(TWorkingLines::column(QString::fromLatin1(c.field)));
        return out;
    }();
    static const int flagsAt = TWorkingLines::column(QStringLiteral("SAPDocNo"));
    // Writes a row and its drawn entry together so the two lists stay matched. The entry's old
    // voucher mark is taken off the count before the new one is added; otherwise redrawing a
    // voucher line would count it twice.
    auto draw = [&](const TWorkingLine& line, TGridRow& row, TDrawnLine& drawn) {
        QSqlRecord record = shape;
        for (int c = 0; c < record.count(); ++c)
            record.setValue(c, places[size_t(c)] < 0 ? QVariant() : line.value(places[size_t(c)]));
        row = gridRow(record, emptiesColoured);
        const QVariant flags = line.value(flagsAt);
        if (drawn.vas)
            --m_drawnVas;
        drawn = {line.recId, line.version, ssl_IsVasLine(flags.isNull() ? QString() : flags.toString())};
        if (drawn.vas)
            ++m_drawnVas;
    };
    // The number of leading rows left untouched. With 8 rows kept and the ones at positions 3 and
    // 5 read again, this is 3, because readAgain is in rising order and its first entry is the
    // lowest.
    m_view.RowsKept = int(readAgain.isEmpty() ? keep : readAgain.constFirst());
    for (qsizetype i : std::as_const(readAgain))
        draw(lines.at(i), m_view.Rows[i], m_drawnLines[i]);
    // Starts just after the kept rows. Appending one more line to ten unchanged ones therefore
    // draws a single row.
    for (qsizetype i = m_drawnLines.size(); i < lines.size(); ++i) {
        TGridRow row;
        TDrawnLine drawn{0, 0, false};
        draw(lines.at(i), row, drawn);
        m_view.Rows << std::move(row);
        m_drawnLines.push_back(drawn);
    }
    // Taken once the rows match the kept lines, so the next fill measures its changes from this
    // drawing.
    m_drawnStamp = kept.stamp();
    // The count covers kept rows as well as new ones, so a voucher line that was not drawn again
    // still marks the sale.
    if (m_drawnVas > 0) {
        sIsVASSale = true;
        lCanExit = false;
    }
    return true;
}

// Selects a row for a later action such as DeleteLine and changes no line. A RecID that is not in
// the grid is ignored and the current capture stays.
void TSalesEntry::GridCellClick(int recId)
{
    const TGridRow* found = nullptr;
    for (const TGridRow& row : m_view.Rows)
        if (row.recId == recId)
            found = &row;
    if (!found)
        return;
    // The pointer leads into m_view.Rows, so the values are copied out before the reset and the
    // mode change below; it is not used after them.
    const QString description = found->record.value(QStringLiteral("Description1")).toString();
    const double quantity = found->record.value(QStringLiteral("Quantity")).toDouble();
    const double priceIncl = found->record.value(QStringLiteral("PriceIncl")).toDouble();
    const double totalIncl = found->record.value(QStringLiteral("LineTotalIncl")).toDouble();
    CaptureReset();
    // The mode follows the sign of the chosen line: a negative quantity switches empties mode on,
    // while zero or more switches it off.
    setEmptiesMode(quantity < 0);
    m_view.Description = description;
    m_view.BannerQuantity = QString::number(quantity, 'g', QLocale::FloatingPointShortest);
    m_view.BannerPrice = fixed(priceIncl, 2);
    m_view.BannerTotal = fixed(totalIncl, 2);
    // Set after CaptureReset so that the reset cannot undo the choice; DeleteLine takes its line
    // from here.
    m_view.CurrentRecId = recId;
    m_view.Focus = CaptureFocus::Grid;
}

} // namespace till
