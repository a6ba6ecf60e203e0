// The touch value-entry dialog: a caption, one field and the on-screen keyboard.
#include "core/screens/CMN910.h"

#include "core/screens/TillEditKit.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace till {

TfrmCMN910::TfrmCMN910(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCMN910"));
    // CustomizeWindowHint switches off Qt's default decorations, so the title and close hints can
    // be taken away one by one after it. With no close button, Enter and Esc in keyPressEvent are
    // the ways out handled here.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    setWindowFlag(Qt::WindowTitleHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    setFixedSize(638, 372 + 31);

    lblCaption = new QLabel(QStringLiteral("INPUT VALUE "), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setAlignment(Qt::AlignCenter);
    edInput = new QLineEdit(this);
    edInput->setObjectName(QStringLiteral("edInput"));
    edInput->setAlignment(Qt::AlignCenter);
    QFont big = edInput->font();
    big.setPointSize(16);
    edInput->setFont(big);
    kbTouchKeyBoard = new TTouchKeyboard(this, 40, true);
    kbTouchKeyBoard->setFixedWidth(602);
    auto* hint = new QLabel(QStringLiteral("TAP THE KEYS TO ENTER A VALUE"), this);
    hint->setAlignment(Qt::AlignCenter);
    auto* bar = new ui::TillStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->addPanel(QStringLiteral("CMN910"));

    auto* v = new QVBoxLayout(this);
    v->addWidget(lblCaption);
    v->addWidget(edInput);
    v->addWidget(kbTouchKeyBoard, 1, Qt::AlignHCenter);
    v->addWidget(hint);
    v->addWidget(bar);
}

// Hangs a validator on the box to limit typing; Text gets none, so it takes anything. The box owns
// the validator, and the setText call in GetValue is not held back by it.
void TfrmCMN910::setEditType(TEditType type, int precision)
{
    m_type = type;
    m_precision = precision;
    if (type == TEditType::Numeric) {
        edInput->setValidator(new QIntValidator(edInput));
    } else if (type == TEditType::Float) {
        auto* v = new QDoubleValidator(edInput);
        // The C locale makes "." the decimal point whatever the till's regional settings are,
        // matching the parse in GetValue.
        v->setLocale(QLocale::c());
        v->setNotation(QDoubleValidator::StandardNotation);
        // A precision of 0 or less leaves the validator's own default for decimals in place; it
        // does not mean whole numbers.
        if (precision > 0)
            v->setDecimals(precision);
        edInput->setValidator(v);
    }
}

void TfrmCMN910::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edInput->setFocus();
    QCoreApplication::processEvents();
}

void TfrmCMN910::keyPressEvent(QKeyEvent* e)
{
    // Clears the box and lets it redraw before rejecting. GetValue returns before it reads the
    // box, so the caller's value survives.
    if (e->key() == Qt::Key_Escape) {
        edInput->clear();
        QCoreApplication::processEvents();
        e->accept();
        reject();
        return;
    }
    // Enter in the box closes with OK, also on an empty box or one its edit type would not take.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TfrmCMN910::GetValue(QVariant& value, const QString& caption, TEditType editType, int precision, QWidget* parent)
{
    TfrmCMN910 form(parent);
    if (!caption.isEmpty())
        form.lblCaption->setText(caption);
    form.setEditType(editType, precision);
    QString initial = value.isValid() ? value.toString() : QString();
    // Shows a float with a fixed number of decimals: 2.5 with precision 2 starts as "2.50". A
    // value that does not convert to a number keeps its plain text.
    if (editType == TEditType::Float && value.isValid() && precision > 0) {
        bool isNumber = false;
        const double d = value.toDouble(&isNumber);
        if (isNumber)
            initial = QLocale::c().toString(d, 'f', precision);
    }
    form.edInput->setText(initial);

    if (ui::execModal(form) != QDialog::Accepted)
        return false;

    const QString text = form.edInput->text();
    // Judged on the raw text, before trimming or parsing: "-" in a Numeric box gives 0 but still
    // answers true, so the caller cannot tell it from a typed 0.
    const bool result = !text.isEmpty();
    bool ok = false;
    switch (editType) {
    case TEditType::Numeric: {
        const int n = text.trimmed().toInt(&ok);
        value = ok ? n : 0;
        break;
    }
    case TEditType::Float: {
        const double d = QLocale::c().toDouble(text.trimmed(), &ok);
        value = ok ? d : 0.0;
        break;
    }
    case TEditType::Text:
        value = text;
        break;
    }
    return result;
}

} // namespace till
