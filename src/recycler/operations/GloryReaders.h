#pragma once
#include "recycler/CashRecycler.h"
#include "recycler/soap/BrueBoxPort.h"

#include <QByteArray>
#include <QString>

namespace till {

// The after-execute dispatch: reads the raw reply of the operation into its response variable
// in gci() (namespace-aware, prefixes resolved, never deleted from the text). The variable
// stays empty when the reply holds no response element of the operation. False with the
// reason when the reply is not XML, lacks a result or an attribute read, or holds a number
// that is not one; an operation the dispatch does not know is left alone.
bool gci_ReadReply(const QString& operation, const QByteArray& reply, QString& error);
// The same for an answer the port has read already.
bool gci_ReadReply(const QString& operation, const TBrueBoxAnswer& reply, QString& error);

// Empties the operation's response variable (before its call).
void gci_ClearResponse(const QString& operation);
// The operation's response variable as it stands; null when empty.
std::shared_ptr<const TRecyclerResponse> gci_Response(const QString& operation);

} // namespace till
