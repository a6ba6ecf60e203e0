#pragma once
#include "documents/DocTenderRecord.h"

namespace till {

// One tender of a document for TempPayments or DOCPayments. CardNo holds only the masked
// number the card clients report; CardCVC is always written empty. Past the document's key
// it checks the payment code and the amount, and gives a blank TranDate today's date
// whatever the outcome.
class TDocPayments : public DocTenderRecordOf<DocPaymentCol> {
public:
    TDocPayments();

    // The target table of a table code; empty when the code names none.
    static QString tableFor(const QString& docTable);

private:
    void checkOwnFields(bool& ok) override;
};

} // namespace till
