// The trigger request details: one queued server request in full, read-only.
#include "core/screens/WQM682A.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "platform/ui/ModalHost.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Builds a read-only form for one SVRTrig row in one of two layouts and fills it when shown. The
// constructor registers each line edit in m_fields under the name of its column, and ExtractData
// later walks that map, so the layout alone decides which columns are displayed. The keyboard
// layout adds the user and machine to both stamp groups and has its own object name and error
// codes. The subclasses only choose the layout.
TTriggerDetailForm::TTriggerDetailForm(bool keyboard, qint64 recId, QWidget* parent)
    : QDialog(parent), xRecID(recId), m_keyboard(keyboard)
{
    setObjectName(keyboard ? QStringLiteral("frmWQM682KA") : QStringLiteral("frmWQM682TA"));
    setWindowTitle(QStringLiteral("Local Trigger Request Details"));
    setModal(true);
    resize(720, 620);

    // The column name does double duty: it forms the object name, so "DocNo" gives "edDocNo", and
    // it is the key by which ExtractData reads the value. It must therefore match a column of
    // SVRTrig.
    auto edit = [this](const QString& column) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ed") + column);
        e->setReadOnly(true);
        m_fields.insert(column, e);
        return e;
    };
    auto* form = new QFormLayout;
    // Pairs of label and column. These 14 fields appear in both layouts.
    const std::pair<const char*, const char*> rows[] = {
        {"Status", "Status"},
        {"Company", "CO"},
        {"Branch", "Branch"},
        {"TxTp.", "TxTp"},
        {"Stock Code", "StockCode"},
        {"Link Code", "LinkCode"},
        {"Description #1", "Description1"},
        {"Price Code", "PriceCode"},
        {"Account", "Account"},
        {"Sub-Account", "SubAccount"},
        {"Document No.", "DocNo"},
        {"Text 1", "Text1"},
        {"Text 2", "Text2"},
        {"Text 3", "Text3"},
    };
    for (const auto& [label, column] : rows)
        form->addRow(QString::fromLatin1(label), edit(QString::fromLatin1(column)));

    // Joins the prefix to fixed endings: "Create" gives CreateDate and CreateTime, and in the
    // keyboard layout CreateUser and CreateMacID too. With two groups, m_fields ends up with 22
    // entries for the keyboard layout and 18 for the other.
    auto stampGroup = [&](const QString& caption, const QString& prefix) {
        auto* box = new QGroupBox(caption, this);
        auto* f = new QFormLayout(box);
        f->addRow(QStringLiteral("Date"), edit(prefix + QStringLiteral("Date")));
        f->addRow(QStringLiteral("Time"), edit(prefix + QStringLiteral("Time")));
        if (m_keyboard) {
            f->addRow(QStringLiteral("User Code"), edit(prefix + QStringLiteral("User")));
            f->addRow(QStringLiteral("Machine"), edit(prefix + QStringLiteral("MacID")));
        }
        return box;
    };
    auto* stamps = new QHBoxLayout;
    stamps->addWidget(stampGroup(QStringLiteral("[ Created ]"), QStringLiteral("Create")));
    stamps->addWidget(stampGroup(QStringLiteral("[ Processed ]"), QStringLiteral("Process")));

    // Needs several lines, so it is not a QLineEdit and stays outside m_fields; ExtractData fills
    // it separately.
    edReturnMsg = new QPlainTextEdit(this);
    edReturnMsg->setObjectName(QStringLiteral("edReturnMsg"));
    edReturnMsg->setReadOnly(true);

    auto* close = new QPushButton(m_keyboard ? QStringLiteral("Exit") : QStringLiteral("  Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setMinimumSize(120, 40);
    close->setAutoDefault(false);
    // The key picture stands for QDialog's own Escape handling, so no shortcut is set.
    ui::setKeyPicture(close, QStringLiteral("ESC"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(stamps);
    outer->addWidget(new QLabel(QStringLiteral("Return Message"), this));
    outer->addWidget(edReturnMsg, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    outer->addLayout(buttons);
}

// Reading waits until the dialog is shown. After a failed read the close is queued, so that the
// show event can finish first.
void TTriggerDetailForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!ExtractData())
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

bool TTriggerDetailForm::ExtractData()
{
    // All columns are selected because the set needed depends on the layout; the id is bound as a
    // parameter.
    TillQuery q(QStringLiteral("SELECT * FROM SVRTrig WHERE RecID = ?"), {xRecID});
    if (!q.open()) {
        sfg_ShowSystemError(m_keyboard ? QStringLiteral("682AK-01") : QStringLiteral("682AT-01"),
                            QStringLiteral("SQL Error Reading object \"SvrTrig\". Reason: ") + q.error(),
                            m_keyboard ? QStringLiteral("WQM682KA") : QStringLiteral("WQM682TA"),
                            QStringLiteral("ExtractData"));
        return false;
    }
    // A request that no longer exists is not an error: the dialog stays open with its fields
    // blank.
    if (!q.next())
        return true;
    // A field added through the edit helper is filled here without further code.
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        it.value()->setText(q.str(it.key()));
    edReturnMsg->setPlainText(q.str(QStringLiteral("ReturnMsg")));
    return true;
}

} // namespace till
