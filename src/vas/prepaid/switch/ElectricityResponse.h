#pragma once
#include <QString>

namespace till {

// The electricity response record (sael_Response): what the screen puts into a request and
// what the three replies bring back. Texts empty and numbers 0 after a clear.
struct TSaelResponse {
    QString MeterNum;
    double Amount = 0;
    QString Track2Data, SGC, TT, TI, KRN, ALG;
    QString Type;
    QString MeterReference;
    QString TransRef;
    QString CustomerName, CustomerAddress, StandNumber, Area;
    double Min = 0;
    QString Utility;
    QString TerminalId, TransDateTime, BusinessDate;
    QString ProductId, Authoriser, ProductName;
    QString TaxInvoiceNumber, ReceiptNumber, AccountNumber, ReceiptHeading, DateTime, CustMsg, VatNo, Operator,
        Processor, Note;
    double TenderAmount = 0;
    QString TokenNumber, TokenUnitType, TokenDesc, TokenTariff, TokenSortOrder, TokenTariffBlockDesc;
    double TokenAmount = 0, TokenTax = 0, TokenUnits = 0, TokenFreeUnits = 0;
    QString BSSTNumber, BSSTUnitType, BSSTDesc;
    double BSSTUnits = 0;
    QString DebtReason, DebtTariffName, DebtTariffDesc;
    double DebtAmount = 0;
    QString FixedTariffName, FixedTariffDesc, FixedReason;
    double FixedAmount = 0;
};

// How the last electricity request failed.
enum class TSaelFailure {
    None,
    Link, // not sent, or sent without a readable reply line
    Refused, // the switch answered with an EventCode other than "0"
    BadReply, // the switch answered, but a number in its reply is no number
};

} // namespace till
