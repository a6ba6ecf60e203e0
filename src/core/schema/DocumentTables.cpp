#include "core/schema/Schema.h"

namespace till {

// Stored documents. Only the columns the numbering and the signature reader need so far;
// the document writer adds the rest of its column set here.
std::vector<TableDef> schemaDocumentTables()
{
    return {
        // A final number is checked against the stored headers of the debtor branch.
        {"DOCHeader",
         {T("CO"), T("Branch"), T("TxTp", 6), T("DocNo", 40)},
         {},
         {{"CO", "Branch", "TxTp", "DocNo"}}},

        // The customer's signature captured for a document.
        {"DOCSignatures",
         {T("CO"), T("Branch"), T("TxTp", 6), T("DocNo", 40), B("SignImage")},
         {},
         {{"CO", "Branch", "TxTp", "DocNo"}}},
    };
}

} // namespace till
