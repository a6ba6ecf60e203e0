#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace till::escpos {

// What a receipt printer makes of a job: text lines and the named commands between them.
// Names: "initialise", "print mode" (ESC !), "bold on"/"bold off", "reverse on"/"reverse off",
// "underline on"/"underline off", "left"/"centre"/"right", "tab stops", "tab",
// "barcode height", "barcode width", "HRI position", "HRI font", "barcode" (symbology and data),
// "image" (GS v 0, dots black on white), "cut" (ESC m, ESC i, GS V), "kick" (ESC p),
// and "ESC x" / "GS x" for any other.
struct EscPosItem {
    enum Kind { Text, Command };
    Kind kind = Text;
    QString name; // command name; for text the line itself
    QByteArray args; // the command's argument bytes
    QString symbology; // barcodes: "UPC-A", "UPC-E", "EAN-13", "EAN-8", "CODE39", "ITF", "CODABAR", ...
    QByteArray data; // barcode data
    QImage image; // "image"
};

struct EscPosSlip {
    QList<EscPosItem> items;
    QString error; // bytes the reader could not take (a truncated command)

    QStringList lines() const; // every text line, in order
    QStringList commandNames() const; // every command, in order
    int count(const QString& command) const;
    QList<EscPosItem> commands(const QString& name) const;
    QList<QImage> images() const;
};

// Text is read as Windows-1252; CR LF or LF ends a line, a lone CR is dropped.
EscPosSlip readEscPos(const QByteArray& bytes);

} // namespace till::escpos
