#pragma once
#include "documents/DocTenderRecord.h"

namespace till {

// The bill or traffic-fine payment of a document for TempBluPayments or DocBluPayments;
// every text is written whole. The document's key is all it checks.
class TDocBluPayments : public DocTenderRecordOf<DocBillPaymentCol> {
public:
    TDocBluPayments();

    // The target table of a table code; empty when the code names none.
    static QString tableFor(const QString& docTable);
};

} // namespace till
