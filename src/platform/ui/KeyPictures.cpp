/*
 * Draws the till's key-cap and status pictures in code and puts key-caps on buttons. A key name is
 * looked up in one of three fixed lists, and the resulting index selects the picture to paint. The
 * button stores the list name and index as properties, which a later call reads back when its key
 * is unknown. The lists and the status pictures are kept after first use, while key-caps are
 * painted anew for each request.
 */
#include "platform/ui/KeyPictures.h"

#include <QAbstractButton>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace till::ui {

ImageList::ImageList(QString name, QStringList keys, QSize size, QColor face)
    : m_name(std::move(name)), m_keys(std::move(keys)), m_size(size), m_face(face)
{}

// Only the searched name is trimmed and upper-cased, so the list's own keys must be stored in
// upper case to be found. " ctrl-p " finds "CTRL-P".
int ImageList::indexOf(const QString& key) const
{
    const QString upper = key.trimmed().toUpper();
    return int(m_keys.indexOf(upper));
}

QPixmap ImageList::picture(int index) const
{
    // An index outside the list gives a null pixmap, which setFromList() takes as having no
    // picture to show.
    if (index < 0 || index >= count())
        return {};
    // A key-cap with the key's name on it.
    const QString key = m_keys.at(index);
    QPixmap pix(m_size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_face.darker(170), 1.5));
    p.setBrush(m_face);
    p.drawRoundedRect(QRectF(1, 1, m_size.width() - 2, m_size.height() - 2), 4, 4);
    QFont f = p.font();
    // Names longer than three characters get smaller type to fit the cap: at height 24, "DEL" is
    // drawn at 12 pixels and "ENTER" at 9. The floor of 7 matters only for caps under 14 pixels
    // high.
    f.setPixelSize(std::max(7, std::min(m_size.height() / 2, key.size() > 3 ? 9 : 12)));
    f.setBold(true);
    p.setFont(f);
    // The text contrasts with the face: the light grey (lightness 245) gets black, the green
    // (lightness 102) gets white.
    p.setPen(m_face.lightness() < 128 ? Qt::white : Qt::black);
    p.drawText(pix.rect(), Qt::AlignCenter, key);
    return pix;
}

// A key's position is its index, and buttons store that number. A new key belongs at the end,
// because inserting one earlier would shift the indexes after it.
const ImageList& MainMenuKBImages()
{
    static const ImageList list = [] {
        QStringList keys;
        for (int i = 1; i <= 12; ++i)
            keys << QStringLiteral("F%1").arg(i);
        keys << QStringLiteral("INS") << QStringLiteral("ENTER") << QStringLiteral("DEL") << QStringLiteral("ESC")
             << QStringLiteral("Y") << QStringLiteral("N") << QStringLiteral("?") << QStringLiteral("CTRL-P")
             << QStringLiteral("CTRL-L") << QStringLiteral("CTRL-N") << QStringLiteral("CTRL-S")
             << QStringLiteral("CTRL-J") << QStringLiteral("CTRL-K") << QStringLiteral("CTRL-E")
             << QStringLiteral("CTRL-I") << QStringLiteral("ALT-1") << QStringLiteral("ALT-2")
             << QStringLiteral("ALT-3") << QStringLiteral("ALT-4") << QStringLiteral("CTRL-F12");
        return ImageList(QStringLiteral("MainMenuKBImages"), keys, QSize(48, 24), QColor(245, 245, 245));
    }();
    return list;
}

// Numbered independently of the main list: "ENTER" is 0 here but 13 there.
const ImageList& MainMenuKBImagesGreen()
{
    static const ImageList list(QStringLiteral("MainMenuKBImagesGreen"),
                                {QStringLiteral("ENTER"), QStringLiteral("ESC"), QStringLiteral("Y"),
                                 QStringLiteral("N"), QStringLiteral("F5"), QStringLiteral("F10")},
                                QSize(48, 24), QColor(0x2e, 0x9e, 0x4f));
    return list;
}

const ImageList& KBImages24X24()
{
    static const ImageList list = [] {
        QStringList keys;
        for (int i = 0; i <= 9; ++i)
            keys << QStringLiteral("CTRL-%1").arg(i);
        return ImageList(QStringLiteral("KBImages24X24"), keys, QSize(24, 24), QColor(245, 245, 245));
    }();
    return list;
}

// Each index is painted once and then served from the cache. Indexes without a drawing of their
// own share the look of the grey dot but get separate cache entries.
QPixmap mainImage(int index)
{
    static QHash<int, QPixmap> cache;
    if (auto it = cache.constFind(index); it != cache.constEnd())
        return *it;
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    const QRectF r(1, 1, 14, 14);
    switch (index) {
    case 28: // information
        p.setBrush(QColor(0x1e, 0x6f, 0xd9));
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("i"));
        break;
    case 29: // message
        p.setBrush(QColor(0x2e, 0x9e, 0x4f));
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
        break;
    case 50: { // warning
        QPainterPath tri;
        tri.moveTo(8, 1);
        tri.lineTo(15, 15);
        tri.lineTo(1, 15);
        tri.closeSubpath();
        p.fillPath(tri, QColor(0xf0, 0xa0, 0x00));
        p.setPen(Qt::black);
        // The text box is centred at y = 10, below the picture's middle, to sit in the wide part
        // of the triangle.
        p.drawText(QRectF(1, 4, 14, 12), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case 72: // error
        p.setBrush(QColor(0xc0, 0x10, 0x10));
        p.setPen(QPen(Qt::white, 1));
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    default: // neutral
        p.setBrush(QColor(0x80, 0x80, 0x80));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    }
    // Painting has to end before the pixmap is copied into the cache and returned.
    p.end();
    cache.insert(index, pix);
    return pix;
}

} // namespace till::ui

namespace till {

namespace {
// An unknown key reuses the button's stored index, but in the new list: 4 kept from "F5" in the
// main list is also "F5" in the green one, whereas 13 lies beyond its six keys and leaves the
// button without an icon. A button with no stored index gets -1. Both properties are written even
// when no picture results.
void setFromList(QAbstractButton* button, const ui::ImageList& list, const QString& key)
{
    if (!button)
        return;
    button->setIcon(QIcon());
    int index = list.indexOf(key);
    if (index < 0) {
        // The button keeps the index it had.
        bool ok = false;
        const int old = button->property("keyImageIndex").toInt(&ok);
        index = ok ? old : -1;
    }
    button->setProperty("keyImageList", list.name());
    button->setProperty("keyImageIndex", index);
    const QPixmap pix = list.picture(index);
    if (!pix.isNull()) {
        button->setIcon(QIcon(pix));
        button->setIconSize(pix.size());
    }
}
} // namespace

void sfg_SetKeyButtonImage(QAbstractButton* button, const QString& key)
{
    setFromList(button, ui::MainMenuKBImages(), key);
}
void sfg_SetKeyButtonImageGreen(QAbstractButton* button, const QString& key)
{
    setFromList(button, ui::MainMenuKBImagesGreen(), key);
}
void sfg_SetKeyButtonImage24(QAbstractButton* button, const QString& key)
{
    setFromList(button, ui::KBImages24X24(), key);
}

} // namespace till
