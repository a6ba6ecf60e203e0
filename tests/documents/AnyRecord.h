/*
 * Builds any of five document record classes and drives it through one type, so the same test
 * cases can run over all of them. makeRecord creates the concrete record, wraps its own Prepare
 * and GenerateSQL in callables and runs the first; fillValid then sets columns by name through
 * DocRecord. The callables and docTable point into the record that AnyRecord owns, so they are
 * valid only as long as it is.
 */
#pragma once
#include "documents/vtDocBluPayments.h"
#include "documents/vtDocDetails.h"
#include "documents/vtDocHeader.h"
#include "documents/vtDocPayments.h"
#include "documents/vtPOSVouchers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace till::test {

enum class RecordKind { Header, Line, Payment, BillPayment, Voucher };

inline const char* kindName(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Header:
        return "Header";
    case RecordKind::Line:
        return "Line";
    case RecordKind::Payment:
        return "Payment";
    case RecordKind::BillPayment:
        return "BillPayment";
    case RecordKind::Voucher:
        return "Voucher";
    }
    return "?";
}

// Any of the five records behind one face, so one table of cases can drive them all.
struct AnyRecord {
    std::unique_ptr<DocRecord> record;
    std::function<void()> prepare;
    std::function<QString()> generate;
    QString* docTable = nullptr; // none for the voucher
    std::function<QString(const QString&)> tableFor;

    DocRecord* operator->() { return record.get(); }
    // Reads the record's table setting at each call, so a test that changes it through docTable
    // gets the new table's name.
    QString table() const { return tableFor(docTable ? *docTable : QString()); }
};

inline AnyRecord makeRecord(RecordKind kind, TtData& data)
{
    AnyRecord a;
    // The lambdas keep the concrete type, which the DocRecord pointer has lost. They capture r and
    // not a, so they still work after a is returned or moved, since the record itself stays put on
    // the heap.
    auto bind = [&a](auto* r) {
        a.record.reset(r);
        a.prepare = [r] { r->Prepare(); };
        a.generate = [r] { return r->GenerateSQL(); };
    };
    switch (kind) {
    case RecordKind::Header: {
        auto* r = new TDocHeader(data);
        bind(r);
        a.docTable = &r->zDocTable;
        a.tableFor = &TDocHeader::tableFor;
        break;
    }
    case RecordKind::Line: {
        auto* r = new TDocDetails;
        bind(r);
        a.docTable = &r->zDocTable;
        a.tableFor = &TDocDetails::tableFor;
        break;
    }
    case RecordKind::Payment: {
        auto* r = new TDocPayments;
        bind(r);
        a.docTable = &r->zDocTable;
        a.tableFor = &TDocPayments::tableFor;
        break;
    }
    case RecordKind::BillPayment: {
        auto* r = new TDocBluPayments;
        bind(r);
        a.docTable = &r->zDocTable;
        a.tableFor = &TDocBluPayments::tableFor;
        break;
    }
    case RecordKind::Voucher: {
        bind(new TPOSVouchers);
        a.tableFor = [](const QString&) { return QStringLiteral("POSVouchers"); };
        break;
    }
    }
    a.prepare();
    return a;
}

// A record that passes every check: the key, a tender amount, the voucher's stamps.
inline void fillValid(AnyRecord& a, RecordKind kind)
{
    DocRecord& r = *a.record;
    auto set = [&r](const char* column, const QVariant& value) {
        // The assertion returns from this lambda alone: a refused column is reported and the
        // remaining ones are still set.
        ASSERT_TRUE(r.setByName(QString::fromLatin1(column), value)) << column;
    };
    if (kind == RecordKind::Voucher) {
        set("CO", "01");
        set("VoucherBranch", "001");
        set("VoucherNo", "R0001");
        set("VoucherType", "R");
        set("DateCreated", "2024/02/29");
        set("Amount", 50.0);
        set("VoucherTxTp", "POSIRR");
        set("DTODate", "2024/02/29");
        set("DTOTime", "10:00:00");
        set("DTOUser", "U1");
        set("DTOMacID", "TESTPC");
        // The voucher has its own key columns, so the document key below is not for it.
        return;
    }
    set("CO", "01");
    set("Branch", "001");
    set("TxTp", "POSCSH");
    set("TillNo", "03"); // the header's Tillno, by name regardless of case
    set("DocNo", "031523");
    if (kind == RecordKind::Line || kind == RecordKind::Header)
        set("Account", "CASH");
    if (kind == RecordKind::Payment) {
        set("PayCode", "CA");
        set("Amount", 25.5);
    }
}

} // namespace till::test
