#pragma once
#include <QString>
#include <functional>

namespace till {

// What the sales screen's park, recall and import functions use of the parked-sale and
// document-import units. Their library installs them; a hook left empty makes its function
// tell the cashier it is not available in this build, before anything is asked or changed.
struct TParkImportHooks {
    // Parks the open sale (its totals just recomputed): true with the new park number in
    // `parkNo`, the park committed and the working tables emptied; false with the reason in
    // LastErrorText. The current document is left as it was: the sales screen starts the next.
    std::function<bool(QString& parkNo)> parkSale;
    // The parked-sale picker (TfrmWQM011T), shown modally: true when one was chosen ("OK"),
    // with its type and park number.
    std::function<bool(QString& txTp, QString& docNo)> pickParkedSale;
    // Recalls the chosen park into the open document: true with its lines in the working
    // tables and ImportedDocAccount / ImportedDocName set; false with the reason in `reason`
    // (empty when it was shown already).
    std::function<bool(const QString& txTp, const QString& docNo, QString& reason)> recallParkedSale;
    // The document import screen (TfrmWQM002TD) for the sale's type, shown modally; what it
    // imported is in the working tables and ImportedDocList. Its result is not examined.
    std::function<void(const QString& txTp)> importDocuments;
};

void ssl_SetParkImportHooks(TParkImportHooks hooks);
const TParkImportHooks& ssl_ParkImportHooks();

} // namespace till
