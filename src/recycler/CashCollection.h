#pragma once
#include "recycler/DenominationGrid.h"

#include <QString>
#include <QStringList>

namespace till {

// The cash collection of the device screens (no widgets): the request rules over the
// denomination grid, the row of POSTillCICollect and the collection slip.

inline constexpr int kMaxCollectPieces = 90;
inline const QString kCollectionSlipNotPrinted =
    QStringLiteral("Could not print the cash collection slip. Please check the printer.");
inline const QString kCollectedNotSaved = QStringLiteral("The cash was collected by the device but the collection was "
                                                         "not recorded. Press Start again to record and print it: "
                                                         "nothing more will be collected.");

inline const QString kCloseUnrecorded =
    QStringLiteral("The cash was collected but the collection is not recorded.\rClose without recording it?");

// A note row has a face value above 5.
inline bool gci_IsNoteRow(const TDenominationRow& row) { return row.fv > 500; }

// The request rules: at most the row's payable pieces and at most 90.
void gci_SetRequest(TDenominationRow& row, int pieces);
// Plus: 10 more. Minus: 1 less below 10, else 10 less; never below 0.
void gci_RequestPlus(TDenominationRow& row);
void gci_RequestMinus(TDenominationRow& row);
enum class TCollectSelection { All, Notes, Coins, None };
void gci_SelectRequests(TDenominationGrid& grid, TCollectSelection selection);

struct TCollectionTotals {
    double notes = 0, coins = 0, amount = 0;
};
TCollectionTotals gci_CollectionTotals(const TDenominationGrid& grid);

// The first inventory's rows (Cash type 3 only) and the cassette and coin-box texts.
void gci_FillCollectionGrid(const QDomElement& inventoryResponse, TDenominationGrid& grid, QString& noteStatus,
                            QString& coinStatus);
QString gci_CassetteStatusText(int state);
QString gci_CoinBoxStatusText(int state);

// One POSTillCICollect row for the collected rows, its own unit of work. False with the
// reason ("[<unit>.SaveCollection] Error saving collection. Reason: ...").
bool gci_SaveCollection(const TDenominationGrid& grid, const QString& unit, QString& error);
// The collection slip on the slip printer. False with the reason.
bool gci_PrintCollectionSlip(const TDenominationGrid& grid, QString& error);

// The frame the collection and replenishment slips share: the title, the denomination lines,
// the note and coin values and the total line.
struct TDeviceSlip {
    QString title;
    QStringList lines;
    double notes = 0, coins = 0;
    QString totalLine;
};
bool gci_PrintDeviceSlip(const TDeviceSlip& slip, QString& error);
// One denomination line of the device slips: face value, pieces and amount.
QString gci_SlipDenominationLine(int fv, int pieces);

} // namespace till
