// The touch number pad: one value for a field of another screen.
#include "wallets/suiteapi/screens/CMN900.h"

#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

TfrmCMN900::TfrmCMN900(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCMN900"));
    setWindowTitle(QString());
    setModal(true);
    auto* v = new QVBoxLayout(this);
    lblInput = new QLabel(QStringLiteral("Input Value"), this);
    lblInput->setObjectName(QStringLiteral("lblInput"));
    lblInput->setAlignment(Qt::AlignCenter);
    v->addWidget(lblInput);
    edInput = new QLineEdit(this);
    edInput->setObjectName(QStringLiteral("edInput"));
    edInput->setAlignment(Qt::AlignCenter);
    QFont big = edInput->font();
    big.setPointSize(16);
    edInput->setFont(big);
    v->addWidget(edInput);

    auto* pad = new QGridLayout;
    const char* const layout[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {".", "0", "DONE"}};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            const QString caption = QLatin1String(layout[row][col]);
            auto* b = new QPushButton(caption, this);
            // The keys never take the focus, so the cursor stays in the edit field and the next
            // digit lands where the user left it.
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoDefault(false);
            b->setMinimumSize(90, 60);
            b->setFont(big);
            // The caption is captured by value, since the loop's own variable is gone by the time
            // a key is pressed.
            connect(b, &QPushButton::clicked, this, [this, caption] { press(caption); });
            pad->addWidget(b, row, col);
            m_keys << b;
        }
    v->addLayout(pad);
    auto* hint = new QLabel(QStringLiteral("TAP THE KEYS TO ENTER A VALUE"), this);
    hint->setAlignment(Qt::AlignCenter);
    v->addWidget(hint);
    btnClear = new QPushButton(QStringLiteral("CLEAR VALUE"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setToolTip(QStringLiteral("F10"));
    btnClear->setFocusPolicy(Qt::NoFocus);
    btnClear->setAutoDefault(false);
    connect(btnClear, &QPushButton::clicked, edInput, &QLineEdit::clear);
    v->addWidget(btnClear);
    auto* bar = new ui::TillStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->addPanel(QStringLiteral("CMN900"), 80);
    bar->addPanel(QStringLiteral("Touch Numpad"));
    v->addWidget(bar);
}

// Searches the twelve keypad keys by their text; any other caption, "CLEAR VALUE" included, gives
// null.
QPushButton* TfrmCMN900::key(const QString& caption) const
{
    for (QPushButton* b : m_keys)
        if (b->text() == caption)
            return b;
    return nullptr;
}

// DONE closes the pad as accepted. Any other caption goes in at the cursor and replaces a
// selection. Nothing is checked here, so "1.2.3" can be entered; GetNumber then finds that it does
// not convert.
void TfrmCMN900::press(const QString& caption)
{
    edInput->setFocus();
    if (caption == QLatin1String("DONE")) {
        accept();
        return;
    }
    edInput->insert(caption);
}

void TfrmCMN900::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edInput->setFocus();
    // Works off the events already waiting, so other handlers can run before this returns.
    QCoreApplication::processEvents();
}

// Gets the keys the edit field does not use up itself. Enter does the same as DONE.
void TfrmCMN900::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        // The cleared text never reaches the caller, because GetNumber returns on a rejected
        // dialog before it reads the field.
        edInput->clear();
        e->accept();
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        accept();
        return;
    case Qt::Key_F10:
        // The key its hint names.
        e->accept();
        edInput->clear();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// Shows the pad modally and converts the text after it was accepted. Text that does not convert
// becomes 0: "12.5" read as Numeric sets 0, read as Float it sets 12.5.
bool TfrmCMN900::GetNumber(QVariant& xValue, const QString& xCaption, TEditType xEditType, int xPrecision,
                           QWidget* parent)
{
    TfrmCMN900 form(parent);
    form.lblInput->setText(xCaption);
    form.edInput->setText(xValue.isValid() && !xValue.isNull() ? xValue.toString() : QString());
    form.xPrecision = xPrecision;
    if (ui::execModal(form) != QDialog::Accepted)
        return false;
    const QString text = form.edInput->text();
    bool ok = false;
    switch (xEditType) {
    case TEditType::Numeric: {
        const int n = text.trimmed().toInt(&ok);
        xValue = ok ? n : 0;
        break;
    }
    case TEditType::Float: {
        // The C locale reads "." as the decimal point, the character on the keypad, even where the
        // machine's own locale writes a comma.
        const double d = QLocale::c().toDouble(text.trimmed(), &ok);
        xValue = ok ? d : 0.0;
        break;
    }
    case TEditType::Text:
        xValue = text;
        break;
    }
    // Judges the text and not the conversion: "abc" as Numeric answers true with 0, an empty field
    // answers false with 0.
    return !text.isEmpty();
}

} // namespace till
