#include "core/schema/Schema.h"

namespace till {

namespace {
std::vector<ColumnDef> stamped(std::vector<ColumnDef> columns)
{
    for (const ColumnDef& c : stampColumns())
        columns.push_back(c);
    return columns;
}
} // namespace

// The till's own control rows: number counters, the request queue to the till server, the
// server heartbeat, the monitor row, logs and audit, the till session row with its audit,
// history and pick-up counts, the card terminal, and the slip images, forms and messages.
std::vector<TableDef> schemaControlTables()
{
    return {
        // One counter per company, branch, module and key; a missing counter starts at -9999999.
        {"SYSNumbers",
         {T("CO"), T("Branch"), T("ModCode"), T("TxTp", 6), T("FieldCode"), I("Number")},
         {{"CO", "Branch", "ModCode", "TxTp"}},
         {}},

        // Requests to the till server. Everything is written as text; Process* and ReturnMsg
        // are filled by the server.
        {"SVRTrig",
         {T("Status", 1),      T("CO"),          T("Branch"),       T("TxTp", 6),
          T("StockCode"),      T("LinkCode"),    T("Description1"), T("PriceCode"),
          T("Account"),        T("SubAccount"),  T("DocNo"),        T("TillNo"),
          T("Text1"),          T("Text2"),       T("Text3"),        T("CreateDate", 10),
          T("CreateTime", 8),  T("CreateUser"),  T("CreateMacID"),  T("ProcessDate", 10),
          T("ProcessTime", 8), T("ProcessUser"), T("ProcessMacID"), T("ReturnMsg")},
         {},
         // pending check by type; waiting and failed counts by company and branch
         {{"TxTp", "Status"}, {"CO", "Branch", "Status"}}},

        // Counts of changes to groups of tables, kept by the schema's triggers
        // (sfg_ChangeCounters), so the till sees a download without asking the server.
        {"SysChangeCounts", {T("Name", 20), BI("Changes")}, {{"Name"}}, {}},

        // Heartbeat and update flags, one row per PC, written by the till server.
        {"SysControl",
         {T("PCName"), T("ServerDate", 10), T("ServerTime", 8), T("ParamUpdate", 1), T("PromoUpdate", 1)},
         {},
         {{"PCName"}}},

        // The single live-status row (RecKey "MONITOR2") the monitor program polls.
        {"SYSMonitor2",
         {T("RecKey"), T("Process"), T("TxTp", 6), T("DocNo"), N("Tendered"), N("Change"), T("CardProcess", 1)},
         {{"RecKey"}},
         {}},

        // One row per traced document; LogData holds the whole trace.
        {"SYSDebugLogs",
         stamped({T("CO"), T("Branch"), T("TillNo"), T("TxTp"), T("DocNo"), T("Details"), T("LogData")}),
         {},
         {}},

        // One row per loyalty-platform transaction request; insert only. The platform's
        // password is never kept here (XPassword stays empty).
        {"SysInfinityLogs",
         {T("CO", 10), T("Branch", 10), T("LogDate", 10), T("DocNo"), T("TxTp"), T("APIRequestbody"), T("APIResponse"),
          T("APIErrorMsg"), T("APIEndpoint"), T("BaseURL"), T("XUsername"), T("XPassword"), T("XPlatformType"),
          T("CardNo")},
         {},
         {}},

        // One row per cash movement through the cash-handling unit; insert only.
        // One row per collection of the cash-recycling device: the amounts collected per
        // denomination and their totals.
        {"POSTillCICollect",
         {T("CO"),  T("Branch"), T("TillNo"), I("CashupNo"), T("CashierName"), T("TranDate", 10), T("TranTime", 8),
          N("C01"), N("C02"),    N("C05"),    N("C10"),      N("C20"),         N("C50"),          N("N10"),
          N("N20"), N("N50"),    N("N100"),   N("N200"),     N("Coins"),       N("Notes")},
         {},
         {{"CO", "Branch", "TillNo", "CashupNo"}}},

        {"POSCashGuardLog",
         {T("CO"), T("Branch"), T("DeviceID"), T("TranDate", 10), T("TranType", 1), T("TxTp", 6), T("DocNo"),
          N("Amount")},
         {},
         {}},

        // Field-change audit; the writer cuts each text to these widths.
        {"SysAudit",
         stamped({T("CO", 10), T("Branch", 10), T("ModCode", 10), T("FormCode", 10), T("Account", 20),
                  T("StockCode", 25), T("LinkCode", 25), T("Description1", 150), T("FieldName", 30), T("FieldDesc", 50),
                  T("OldText", 50), T("NewText", 50), N("OldValue"), N("NewValue")}),
         {},
         // voucher rows are deleted by NewText; price-change extracts go by date
         {{"CO", "Branch", "ModCode", "FormCode", "NewText"}, {"CO", "Branch", "ModCode", "DTODate"}}},

        // One row per till, created by the branch; the till only updates it.
        {"POSTillMaster",
         stamped({T("CO"),
                  T("Branch"),
                  T("TillNo"),
                  T("Status", 1),
                  I("CashupNo"),
                  T("Name"),
                  T("CashierID"),
                  T("UnlockKey", 12),
                  T("DateOpen", 10),
                  T("TimeOpen", 8),
                  T("DateClose", 10),
                  T("TimeClose", 8),
                  N("OpenFloat"),
                  N("CloseFloat"),
                  N("DefaultFloat"),
                  N("Cash"),
                  N("Cheques"),
                  N("CreditCards"),
                  N("Vouchers"),
                  N("Transfers"),
                  N("Wallets"),
                  N("TenderAmount1"),
                  N("TenderAmount2"),
                  N("TenderAmount3"),
                  N("TenderAmount4"),
                  N("RoundingUP"),
                  N("RoundingDown"),
                  N("CashCount"),
                  N("ChequesCount"),
                  N("CreditCardsCount"),
                  N("VouchersCount"),
                  N("TransfersCount"),
                  N("WalletsCount"),
                  N("Tender1Count"),
                  N("Tender2Count"),
                  N("Tender3Count"),
                  N("Tender4Count"),
                  T("TenderCode1"),
                  T("TenderCode2"),
                  T("TenderCode3"),
                  T("TenderCode4"),
                  T("TenderForm1"),
                  T("TenderForm2"),
                  T("TenderForm3"),
                  T("TenderForm4"),
                  N("Pickups"),
                  N("Payouts"),
                  T("LastCashUpDate", 10),
                  T("LastCashUpTime", 8),
                  T("LastTxTp"),
                  T("LastDocNo"),
                  N("UnderOver"),
                  I("VoidCount"),
                  N("CashCountGross"),
                  N("ManDiscount"),
                  N("ManTotal"),
                  T("TillMessage"),
                  T("SealNo"),
                  T("SealSecurity"),
                  T("WalletKey"),
                  T("WalletPIN"),
                  T("ReturnTill", 1),
                  T("ReturnVouchers", 1),
                  T("ReliefTill", 1),
                  T("AdminTill", 1),
                  T("ExpressTill", 1),
                  T("ParkSalesOnly", 1),
                  T("SysLock"),
                  T("DefaultName"),
                  T("ExpressStatus"),
                  T("TellerTill"),
                  I("ExpressCallTime"),
                  T("ExpressCallTill"),
                  T("COFTillNo"),
                  T("CashDevice")}),
         {},
         {{"CO", "Branch", "TillNo"}}},

        // Snapshot of the till row at every close.
        {"POSTillHistory",
         stamped({T("CO"),
                  T("Branch"),
                  T("TillNo"),
                  T("CashierID"),
                  T("CashUpDate", 10),
                  I("CashUpNo"),
                  T("Name"),
                  N("OpenFloat"),
                  N("CloseFloat"),
                  N("Cash"),
                  N("Cheques"),
                  N("CreditCards"),
                  N("Vouchers"),
                  N("Transfers"),
                  N("Wallets"),
                  N("TenderAmount1"),
                  N("TenderAmount2"),
                  N("TenderAmount3"),
                  N("TenderAmount4"),
                  N("CashCount"),
                  N("ChequesCount"),
                  N("CreditCardsCount"),
                  N("VouchersCount"),
                  N("TransfersCount"),
                  N("WalletsCount"),
                  N("Tender1Count"),
                  N("Tender2Count"),
                  N("Tender3Count"),
                  N("Tender4Count"),
                  T("TenderCode1"),
                  T("TenderCode2"),
                  T("TenderCode3"),
                  T("TenderCode4"),
                  T("TenderForm1"),
                  T("TenderForm2"),
                  T("TenderForm3"),
                  T("TenderForm4"),
                  N("Pickups"),
                  N("Payouts"),
                  N("OverUnder"),
                  T("LastCashUpDate", 10),
                  T("LastCashUpTime", 8),
                  T("LastTxTp"),
                  T("LastDocNo"),
                  T("TillMessage"),
                  T("SealNo"),
                  T("SealSecurity"),
                  N("DefaultFloat"),
                  I("VoidCount"),
                  N("RoundingUP"),
                  N("RoundingDown"),
                  N("CashCountGross"),
                  N("ManDiscount"),
                  N("ManTotal"),
                  T("ReturnTill", 1),
                  T("ReturnVouchers", 1),
                  T("DepositSlipNo"),
                  T("DepositDate", 10),
                  T("DepositTime", 8),
                  T("ReliefTill", 1),
                  T("AdminTill", 1),
                  T("SysLock"),
                  T("DefaultName"),
                  T("ExpressTill", 1),
                  T("ExpressStatus"),
                  T("TellerTill"),
                  I("ExpressCallTime"),
                  T("ExpressCallTill"),
                  T("COFTillNo"),
                  T("CashDevice"),
                  T("DateOpen", 10),
                  T("TimeOpen", 8),
                  T("DateClose", 10),
                  T("TimeClose", 8)}),
         {},
         {{"CO", "Branch", "TillNo", "CashUpNo"}}},

        // One row per session function (open, cashier, refill, lock, unlock, key re-print).
        {"POSTillAudit",
         stamped({T("CO"), T("Branch"), T("TillNo"), T("FunctionCode", 1), T("Details", 50), T("UnlockKey", 12)}),
         {},
         {{"CO", "Branch", "TillNo"}}},

        // Denomination counts of a pickup; date and time "99999999" while the pickup is unsaved.
        {"POSTillPickUpCount",
         {T("CO"), T("Branch"), T("TillNo"), I("CashupNo"), T("PickUpDate", 10), T("PickUpTime", 8), T("CoinCode"),
          T("Description"), T("CoinType", 1), N("CoinCount"), N("Amount"), N("CoinValue")},
         {},
         {{"CO", "Branch", "TillNo", "CashupNo", "PickUpDate", "PickUpTime"}}},

        // The cash-office record of a force-closed session, waiting for its management pickup.
        {"POSCOFMaster",
         stamped({T("CO"),
                  T("Branch"),
                  T("TillNo"),
                  I("CashUpNo"),
                  T("CashUpDate", 10),
                  T("Name"),
                  N("OpenFloat"),
                  N("CloseFloat"),
                  N("Cash"),
                  N("Cheques"),
                  N("CreditCards"),
                  N("Vouchers"),
                  N("Transfers"),
                  N("Wallets"),
                  N("TenderAmount1"),
                  N("TenderAmount2"),
                  N("TenderAmount3"),
                  N("TenderAmount4"),
                  N("PUCash"),
                  N("PUCheques"),
                  N("PUCreditCards"),
                  N("PUVouchers"),
                  N("PUTransfers"),
                  N("PUTenderAmount1"),
                  N("PUTenderAmount2"),
                  N("PUTenderAmount3"),
                  N("PUTenderAmount4"),
                  N("OverUnder"),
                  T("TenderCode1"),
                  T("TenderCode2"),
                  T("TenderCode3"),
                  T("TenderCode4"),
                  T("DateOpen", 10),
                  T("TimeOpen", 8),
                  T("DateClose", 10),
                  T("TimeClose", 8),
                  T("PickUpDate", 10),
                  T("PickUpTime", 8),
                  T("Status", 1),
                  N("PUWallets")}),
         {},
         // the pickup list (newest cash-up first) and the pickup's update by cash-up
         {{"CO", "Branch", "CashUpNo"}}},

        // One row per till pickup.
        {"POSTillPickUps",
         stamped({T("CO"),
                  T("Branch"),
                  T("TillNo"),
                  I("CashupNo"),
                  T("PickUpDate", 10),
                  T("PickUpTime", 8),
                  N("Cash"),
                  N("Cheques"),
                  N("CreditCards"),
                  N("Vouchers"),
                  N("Transfers"),
                  N("Wallets"),
                  N("TenderAmount1"),
                  N("TenderAmount2"),
                  N("TenderAmount3"),
                  N("TenderAmount4"),
                  N("PickupNotes"),
                  N("PickupCoins"),
                  T("CashOfficeTill"),
                  T("COFTillNo")}),
         {},
         // a cash-up's pickups, and one pickup by its date and time
         {{"CO", "Branch", "TillNo", "CashupNo"}, {"CO", "Branch", "TillNo", "PickUpDate", "PickUpTime"}}},

        // Till payouts ("POSDBP") and till receipts ("POSDSR"); inserted only.
        {"POSPayOuts",
         stamped({T("CO"), T("Branch"), T("TillNo"), T("DocNo"), T("TxTp", 6), T("PayoutCode"), T("PayDate", 10),
                  T("Paytime", 8), T("Payee", 50), T("Details", 50), T("Reference", 20), T("Supervisor"), N("Amount"),
                  N("VATAmount"), T("GLAcNo"), I("CashupNo"), T("SAPGLAcNo")}),
         {},
         // one by number, a day's list, a cash-up's sums
         {{"CO", "Branch", "TxTp", "DocNo"},
          {"CO", "Branch", "TillNo", "PayDate", "TxTp"},
          {"CO", "Branch", "TillNo", "CashupNo"}}},

        // The till's card terminal; the settings screen saves it per company, branch and till.
        {"SysCardDevices",
         {T("CO"), T("Branch"), T("DeviceID", 45), T("BankName", 30), T("DeviceType"), T("ReferenceID"),
          T("DefaultMACID"), T("DefaultTill"), T("HostAddress"), T("UniqueID", 45), T("SerialNo", 45), T("Issuer"),
          T("Status", 1), T("DefaultPrinter")},
         {{"CO", "Branch", "DefaultTill"}},
         // duplicate terminal check
         {{"CO", "Branch", "DeviceID"}}},

        // Outside money requests that left the till and whose outcome is not recorded yet: a
        // row is committed before the request goes and removed with the payment row, or once
        // the peer confirmed a decline or a reversal. No payment card data is kept here.
        {"SysInFlightRequests",
         stamped({T("CO"), T("Branch"), T("TillNo"), T("Kind", 10), T("Issuer", 20), T("Reference", 45), T("TxTp", 6),
                  T("TempDocNo"), T("TranType", 30), N("Amount"), N("CashBack"), T("Status", 1), T("ReqDate", 10),
                  T("ReqTime", 8), T("Message"), T("TransactionID", 120),
                  // A value-added-service request names its working line and, once its sale is
                  // abandoned, what the customer tendered.
                  BI("LineRecID"), T("LineReference", 45), T("TenderText"),
                  // A loyalty redeem names the membership card it was sent for, so that one a
                  // stopped till left behind can be reversed.
                  T("MemberCard", 40)}),
         {{"CO", "Branch", "TillNo", "Kind", "Reference"}},
         {}},

        // The vouchers of a stand-alone web voucher sale, one row per voucher under the sale's
        // working number; written at the sale's end and read by nobody in the till.
        {"TempVouchers",
         {T("CO"), T("Branch"), T("TxTp"), T("TillNo"), T("DocNo"), T("Account"), T("TranDate"), I("LineNo"),
          T("Status", 1), T("MessageType"), T("PrintString"), N("Cost"), T("HasVAT"), N("Value"), T("VariableRate"),
          T("Voidable"), T("VoucherCode"), T("VoucherName"), T("SerialNo")},
         {},
         {{"CO", "Branch", "TxTp", "TillNo", "DocNo"}}},

        // Report definitions: up to five pipeline statements for run and design time, and the
        // layout. The till updates and deletes them; the branch server creates them.
        {"SysRepTemplates",
         {T("Suite"),           T("ModCode"),         T("RepName"),         T("Description"),     T("Version"),
          T("Template"),        B("ReportTemplate"),  T("SQL01"),           T("SQL02"),           T("SQL03"),
          T("SQL04"),           T("SQL05"),           T("OrderBy01"),       T("OrderBy02"),       T("OrderBy03"),
          T("OrderBy04"),       T("OrderBy05"),       T("GroupBy01"),       T("GroupBy02"),       T("GroupBy03"),
          T("GroupBy04"),       T("GroupBy05"),       T("DesignSQL01"),     T("DesignSQL02"),     T("DesignSQL03"),
          T("DesignSQL04"),     T("DesignSQL05"),     T("DesignOrderBy01"), T("DesignOrderBy02"), T("DesignOrderBy03"),
          T("DesignOrderBy04"), T("DesignOrderBy05"), T("DesignGroupBy01"), T("DesignGroupBy02"), T("DesignGroupBy03"),
          T("DesignGroupBy04"), T("DesignGroupBy05"), T("DTODate", 10),     T("DTOTime", 8),      T("DTOUser", 20)},
         {},
         {{"RepName"}, {"Suite", "ModCode", "RepName"}}},

        {"SysRepImages", {T("CO"), T("ImageCode"), B("ImageData")}, {}, {{"CO", "ImageCode"}}},

        // The print form of a transaction type: per branch (blank: every branch) and per user.
        // The branch server fills them; the till only reads them.
        {"SYSDefForms",
         {T("CO"), T("Branch"), T("TxTp", 6), T("FormCode"), I("PrtCopies"), T("PrtMsgModCode"), T("PrtMsgCode")},
         {},
         {{"CO", "TxTp", "Branch"}}},

        {"SysUserForms",
         {T("CO"), T("UserCode"), T("TxTp", 6), T("FormCode"), I("PrtCopies"), T("PrtMsgModCode"), T("PrtMsgCode"),
          T("PrinterName")},
         {},
         {{"CO", "UserCode", "TxTp"}}},

        {"SysForms",
         {T("FormCode"), T("FormName"), T("ReportName"), T("DirectPrint", 1), T("DefaultPrinter")},
         {},
         {{"FormCode"}}},

        // Slip messages (footers) per company, branch and module.
        {"SYSMESSAGE",
         {T("CO"), T("Branch"), T("ModCode"), T("MsgCode"), T("MsgName"), T("MSGTEXT")},
         {},
         {{"CO", "Branch", "ModCode", "MsgCode"}}},
    };
}

} // namespace till
