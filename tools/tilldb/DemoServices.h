#pragma once
#include "core/DataUTIL.h"

#include <QString>

namespace till::demo {

// The demo's stand-in services (tools/demo-peers) listen on 127.0.0.1 from a base port, one
// above the other: the value-added-service switch, the Celbux wallet service, the loyalty
// platform, the suite web API (Shop2Shop), the R&A Cellular portal, the cash recycler and the
// card switch.
inline constexpr quint16 kDemoPeersBasePort = 9200;
enum DemoPeerOffset {
    kSwitchOffset,
    kWalletOffset,
    kLoyaltyOffset,
    kSuiteOffset,
    kPortalOffset,
    kRecyclerOffset,
    kCardOffset
};

// The demo folder's TillConfig.ini gets, where missing, the lines that point the till at the
// stand-ins ([DemoPeers], [Till] SuiteApiAddress, [CashRecycler]); with base 0 only
// "[DemoPeers] Active=N". Nothing else in the file changes.
bool addDemoServiceConfig(const QString& folder, quint16 peersBase, QString* error);

// Adds to a demo database, where missing, the settings that point at the stand-ins (none with
// base 0) and turn the services on for the demo users (wallets, loyalty, the value-added
// services), an empties item with its deposit and a bill-payment product list. Settings the
// earlier demo left off (AllowWallets, TIL 135, CO 93 "N") are turned on; nothing a cashier
// recorded is touched.
bool addDemoServiceRows(TtData& data, quint16 peersBase, QString* error);

// addDemoServiceRows on the folder's database (named by its TillConfig.ini).
bool addFolderDemoServices(const QString& folder, quint16 peersBase, QString* error);

} // namespace till::demo
