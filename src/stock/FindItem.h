#pragma once
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

namespace till {

// What the last lookup found besides the item: the alternative barcode's row and the split
// code's pack. Cleared at the start of every sfi_FindStockItem; the stock loader reads the
// alternative description and clears the rest once it has loaded the item.
struct TLookupState {
    QString LookupCode; // the code being searched; an alternative barcode's own code after a hit
    QString AltStockCode;
    QString AltLinkCode;
    QString AltDescription1;
    int LookupSplitCode = 0;
    int LookupSplitUnits = 0;
};
TLookupState& sfi_Lookup();

// Resolves a scanned or typed code to the RecID of one STKMaster item, trying in turn a
// split code (STK 183 to 185), the barcode, an alternative barcode, the link code and the
// stock code. `recId` is 0 when nothing matched or the cashier left the child-item screen
// without a choice. False when a step failed: LastErrorText names the step and its reason.
// Where several rows match, the lowest RecID is the one taken.
bool sfi_FindStockItem(const QString& code, int& recId);

// One STKMaster search by "BARCODE", "LINKCODE" or "STOCKCODE" (any case) for LookupCode.
// A parent item opens the child-item screen and gives the child chosen there.
bool sfi_SearchStockCode(const QString& key, int& recId);
// The STKAltBarCodes row of LookupCode into the lookup state; `stockCode` blank when none.
bool sfi_SearchAltBarcode(QString& stockCode);
// The single-unit item of the split code in LookupCode; the pack in the lookup state.
bool sfi_SearchSplitCode(int& recId);
// "Browse Child Items" for a parent item; the RecID chosen, 0 when none.
int sfi_BrowseChildItems(const QString& parentCode, const QString& parentDescription);
// The number of components of a kit.
bool sfi_CountKITChildren(const QString& stockCode, int& children);

// The STKMaster row the last search found and took (its RecID `recId`), read whole, for the
// item's load that follows it: handed out once, and only while this connection has written
// no item since. Empty otherwise.
std::optional<QSqlRecord> sfi_TakeSearchedItem(int recId);

// The child-item screen is a widget: the stock screens library installs it
// (sfg_InstallStockScreens). It returns the RecID chosen, 0 for none.
using ChildItemsHook = std::function<int(const QString& parentCode, const QString& parentDescription)>;
void sfi_SetChildItemsHook(ChildItemsHook hook);

} // namespace till
