#pragma once
#include <QtGlobal>

namespace till::demopeers {

// The demo's bills: one for each kind of payment screen the till has, keyed by the provider id
// that opens it. The switch stand-in looks them up and takes payments off what is due; the
// demo database lists the same providers and products as its bill-payment product list.
struct DemoBill {
    int providerId;
    const char* provider;
    int productId;
    const char* product; // BluBill's leading blank is the switch's own spelling
    const char* category;
    const char* region;
    const char* account; // the notice, account or reference number a cashier types
    qint64 dueCents;
    const char* holder;
};

inline constexpr DemoBill kDemoBills[] = {
    {171, "Syntell Traffic Fines", 1711, "City of Tshwane Traffic Fines", "Traffic Fines", "Gauteng", "1710001", 50000,
     "Lerato Demo"},
    {170, "Syntell Accounts", 1701, "City of Tshwane Rates", "Municipal", "Gauteng", "1700001", 125075, "Lerato Demo"},
    {169, "SA Post Office", 1691, "SAPO Account Payments", "Accounts", "National", "1690001", 35000, "Lerato Demo"},
    {167, "Pay@ Fines", 1671, "JMPD Traffic Fines", "Traffic Fines", "Gauteng", "1670001", 30000, "Lerato Demo"},
    {166, "Pay@ Accounts", 1661, "Edgars Store Account", "Retail Accounts", "National", "1660001", 84520,
     "Lerato Demo"},
    {198, "Blu Bill Payment", 1981, " DStv/Multichoice", "Television", "National", "1980001", 39900, "Lerato Demo"},
};

} // namespace till::demopeers
