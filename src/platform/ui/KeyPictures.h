#pragma once
#include <QPixmap>
#include <QString>
#include <QStringList>

class QAbstractButton;

namespace till::ui {

// A named list of pictures shown by index, as the shared resources hold them.
class ImageList {
public:
    ImageList(QString name, QStringList keys, QSize size, QColor face);
    const QString& name() const { return m_name; }
    int count() const { return int(m_keys.size()); }
    QSize size() const { return m_size; }
    // Index of a key name without regard to case; -1 when the list has no such key.
    int indexOf(const QString& key) const;
    QString keyAt(int index) const { return index >= 0 && index < count() ? m_keys.at(index) : QString(); }
    QPixmap picture(int index) const;

private:
    QString m_name;
    QStringList m_keys;
    QSize m_size;
    QColor m_face;
};

// "F1" to "F12" 0-11, "INS" 12, "ENTER" 13, "DEL" 14, "ESC" 15, "Y" 16, "N" 17, "?" 18,
// "CTRL-P" 19 ... "CTRL-I" 26, "ALT-1" to "ALT-4" 27-30, "CTRL-F12" 31.
const ImageList& MainMenuKBImages();
// "ENTER" 0, "ESC" 1, "Y" 2, "N" 3, "F5" 4, "F10" 5.
const ImageList& MainMenuKBImagesGreen();
// "CTRL-0" to "CTRL-9" 0-9.
const ImageList& KBImages24X24();

// The shared picture list of the status-bar message kinds (28 "Info", 29 "Msg", 49 any other
// kind, 50 "Warn", 72 "Error").
QPixmap mainImage(int index);

} // namespace till::ui

namespace till {

// Puts a key's picture on a button: the button's own picture goes, the list becomes the
// button's and the key's index is chosen (a key the list lacks keeps the index it had).
// The button carries the choice in its properties "keyImageList" and "keyImageIndex".
void sfg_SetKeyButtonImage(QAbstractButton* button, const QString& key);
void sfg_SetKeyButtonImageGreen(QAbstractButton* button, const QString& key);
void sfg_SetKeyButtonImage24(QAbstractButton* button, const QString& key);

} // namespace till
