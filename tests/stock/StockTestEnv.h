/*
 * Gives a stock test a logged-in till session, with helpers to write stock rows, start a document,
 * load an item and read back what the load left. The work goes through the global session: a test
 * inserts its items, opens a document for a customer, then calls load or loadRecord, which fill
 * the stock request and run sgsd_GetStockData. Results are then read from the current line, the
 * price grid list or the scripted dialogs.
 */
#pragma once
#include "core/AuthTestEnv.h"
#include "core/DebtorReads.h"
#include "core/SessionLoad.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "documents/CustomerReads.h"
#include "stock/FindItem.h"
#include "stock/GetStockData.h"
#include "stock/PriceGrid.h"
#include "stock/screens/StockScreens.h"

namespace till::test {

using Row = QList<std::pair<const char*, QVariant>>;

// The demo till with a cashier's session loaded: its parameters, rights and VAT rates come
// from the demo set, and the stock screens are installed and driven by `screens`.
class StockTest : public AuthTest {
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        // sli_LoadSession takes no arguments, so the user code has to be in the globals before the
        // call. If the load fails, the assertion leaves SetUp here and the stock screens are not
        // installed.
        Glob().LoginUserCode = QStringLiteral("CASHIER1");
        ASSERT_TRUE(sli_LoadSession()) << Glob().LoginMessage.toStdString();
        sfg_InstallStockScreens();
    }
    void TearDown() override
    {
        // Clears the hook before the base fixture is taken down, so that one set by a test does
        // not carry over into the next test in the same process.
        sfi_SetChildItemsHook(nullptr);
        AuthTest::TearDown();
    }
    static void setParam(const QString& code, int no, const QString& value)
    {
        auto& list = Glob().TillParamList;
        for (TParameter& p : list)
            if (p.ParamCode == code && p.ParamNo == no) {
                p.ParamValue = value;
                return;
            }
        list.append(TParameter{code, no, QString(), value});
    }
    void insert(const char* table, const Row& row)
    {
        SqlInsert ins{QString::fromLatin1(table)};
        for (const auto& [col, value] : row)
            ins.set(QLatin1String(col), value);
        SqlBatch b;
        b.add(ins);
        // A fatal assertion leaves just this helper: after a failed insert the calling test runs
        // on with the failure recorded.
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    // An item of the demo branch; `extra` sets or overrides columns.
    void addItem(const QString& stockCode, const QString& linkCode, Row extra = {})
    {
        Row row{{"CO", "01"},
                {"Branch", "001"},
                {"StockCode", stockCode},
                {"LinkCode", linkCode},
                {"StockType", "S"},
                {"Units", 1},
                {"Singles", 1},
                {"VATCode", "S"},
                {"Status", "A"},
                {"Description1", stockCode + QStringLiteral(" item")},
                {"CostDecimal", 2},
                {"SellDecimal", 2}};
        insert("STKMaster", merged(row, extra));
    }
    // The row with `extra`'s columns set or added.
    static Row merged(Row row, const Row& extra)
    {
        // Column names are compared by text, not by pointer. With Units 1 in the row, an extra
        // Units 6 replaces the value in place, while a column the row lacks goes at the end, so an
        // override does not name its column twice in the insert.
        for (const auto& e : extra) {
            bool replaced = false;
            for (auto& r : row)
                if (qstrcmp(r.first, e.first) == 0) {
                    r.second = e.second;
                    replaced = true;
                }
            if (!replaced)
                row << e;
        }
        return row;
    }
    // A new document of the type for the customer, its contracts loaded, as the sales
    // screen starts one.
    void openDocument(const QString& account = QStringLiteral("CASH"), const QString& txTp = QStringLiteral("POSCSH"))
    {
        st_Clear_Header();
        st_Clear_Detail();
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = txTp;
        h.DrCr = QStringLiteral("D");
        h.TranDate = sfg_DateString();
        bool found = false;
        // The read can succeed and still find no customer, so both results are asserted; the field
        // and contract steps below run only for a customer that was found.
        ASSERT_TRUE(su_ReadDebMst(account, found)) << Glob().LastErrorText.toStdString();
        ASSERT_TRUE(found) << account.toStdString();
        su_ReadDebMstFields();
        su_LoadContracts();
    }
    // Loads the item by its codes into a fresh line.
    bool load(const QString& stockCode, const QString& linkCode = QString())
    {
        st_Clear_Detail();
        sgsd_Clear_Request();
        StockRequest().StockCode = stockCode;
        StockRequest().LinkCode = linkCode;
        return sgsd_GetStockData();
    }
    bool loadRecord(int recId)
    {
        st_Clear_Detail();
        sgsd_Clear_Request();
        StockRequest().RecID = recId;
        return sgsd_GetStockData();
    }
    TDocLineGroup& line() { return CurrentDocument().Line; }
    TDocHeaderGroup& header() { return CurrentDocument().Header; }
    static QString lastErrorCode()
    {
        const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
        return d ? d->code : QString();
    }
    // The candidates of the grid as "CODE excl/incl" texts, in grid order.
    static QStringList candidates()
    {
        QStringList out;
        for (const TPriceGridItem& c : Glob().PriceGridList)
            out << QStringLiteral("%1 %2/%3").arg(c.Code).arg(c.PriceExcl, 0, 'f', 2).arg(c.PriceIncl, 0, 'f', 2);
        return out;
    }
    static const TPriceGridItem* candidate(const QString& code)
    {
        // The pointer returned goes into the global list, so it is good only until the grid
        // changes; null means no candidate has that code.
        for (const TPriceGridItem& c : Glob().PriceGridList)
            if (c.Code == code)
                return &c;
        return nullptr;
    }

    int recIdOf(const QString& stockCode, const QString& linkCode)
    {
        // With duplicates the lowest RecID is taken; -1 stands for no such item.
        const QStringList ids =
            column(QStringLiteral("SELECT RecID FROM STKMaster WHERE StockCode = ? AND LinkCode = ? ORDER BY RecID"),
                   {stockCode, linkCode});
        return ids.isEmpty() ? -1 : ids.first().toInt();
    }
};

} // namespace till::test
