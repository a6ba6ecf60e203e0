// The grid column chooser: which columns a grid shows, in what order.
#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace till {

// The grid column chooser: one ticked line per offered column, in the grid's order. The
// result flags say what the caller is to do: apply (and save) the choice, or delete the
// saved layout.
class TfrmCMN010 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCMN010(QWidget* parent = nullptr);

    bool xApply = false;
    bool xSave = false;
    bool xDelete = false;

    QListWidget* clGridColumns = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnDeselectAll = nullptr;
    QPushButton* btnRestoreDefaults = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;

    // Adds a line for a column: its caption, ticked when shown, the column's logical index
    // kept with the line.
    void addColumn(const QString& caption, bool shown, int logicalIndex);
    // The logical index and tick of each line, in the list's order.
    QList<std::pair<int, bool>> lines() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void tickAll(bool on);
    void move(int step);
    void updateMoveButtons();
};

} // namespace till
