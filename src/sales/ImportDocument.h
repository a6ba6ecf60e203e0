#pragma once
#include <QString>

namespace till {

// The document importer: a READY staged document (ImportHeader / ImportDetails) into the lines
// of the open sale.

inline const QString kImportUnit = QStringLiteral("SysTILL_ImportDocument");
inline const QString kImportNotFound = QStringLiteral("Document Not FOUND on ImportHeader: ");
inline const QString kImportNoLines = QStringLiteral("NO Detail Lines for Document : ");
inline const QString kStagedReady = QStringLiteral("5");
inline const QString kStagedImported = QStringLiteral("9");

struct TDocumentImport {
    QString RequestTxTp; // the staged document's own type (DEBQOT, DEBSOR, WKSJOB, POSCSH, POSASL)
    QString RequestDocNo;
    int HeaderRecID = 0;
    QString LoyaltyTag;
    bool HasLoyaltyCard = false;
    QString ReasonText; // why the last import failed; empty when a dialog said so
};
TDocumentImport& DocumentImport();

// Imports DocumentImport()'s request. The lines (and, for a sale without lines, a fresh
// working header first) and the staged header's Status "9" commit in one transaction, so a
// staged document comes into a sale once. No repricing, promotions or totals. False with
// ReasonText set, or empty after a dialog.
bool simd_ImportDocument();

// Whether the SapDocNo flags mark a value-added-service line, which is never imported.
bool simd_IsServiceLine(const QString& sapDocNo);

} // namespace till
