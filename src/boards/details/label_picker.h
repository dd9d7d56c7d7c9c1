#pragma once

// The label picker of the task dialog: the labels usable on the task's board with a search,
// a tick per label, "Create a new label" and an edit button per label, which open the label
// editor in the picker's own frame. Every change of the selection is reported at once, as the
// ids it added and removed, so that the task's other labels (a co-worker's, say) stay.

#include "boards/logic/board_commands.h"
#include "boards/logic/task_edits.h"
#include "model/records/tag.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tav::model {
class Stores;
}

namespace tav::ui {
class BlurredDialog;
class SearchField;
} // namespace tav::ui

namespace tav::boards {

class DetailIconButton;
class LabelEditor;
class PickerButton;

class LabelPicker : public QWidget
{
    Q_OBJECT
public:
    LabelPicker(model::Stores &stores, QStringList selectedIds, QString boardId,
        std::function<void(const LabelChange &)> onChanged, std::function<void()> onClose,
        QWidget *parent = nullptr);

    // Runs the label writes of the editor (the board page's commands).
    void setWriteRunner(WriteRunner write) { m_write = std::move(write); }

    const QStringList &selection() const { return m_selection; }
    bool isEditorMode() const { return m_creating || m_editing.has_value(); }
    QString titleText() const;
    QString query() const;

    void toggleLabel(const QString &labelId);
    void openCreate();
    void openEdit(const model::Tag &label);
    void backToList();

    ui::SearchField *searchField() const { return m_search; }
    LabelEditor *editor() const { return m_editor; }
    PickerButton *createButton() const { return m_create; }
    // The text in place of an empty list, none while labels are listed.
    std::optional<QString> emptyText() const;
    // The label ids of the listed rows, in order.
    QStringList rowIds() const;
    // The parts of a listed label's row (its row made first).
    QCheckBox *checkBoxOf(const QString &labelId);
    DetailIconButton *editButtonOf(const QString &labelId);
    QWidget *labelPillOf(const QString &labelId);
    // Makes the rows still waiting for their turn after the first frame.
    void finishRows();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Presses inside the box stay there (the modal closes on presses beside it).
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuild();
    // The rows of every label of the board, then the query applied.
    void rebuildList();
    // Lists the rows whose labels the query finds and hides the others (a keystroke creates no
    // rows).
    void applyQuery();
    // The row of the label while it is listed, else none.
    QWidget *listedRow(const QString &labelId);
    // The row of the label while it is made and listed, else none.
    QWidget *madeRow(const QString &labelId) const;
    // Makes the rows of the next labels, at most count of them.
    void makeRows(qsizetype count);
    // The room of the listed rows still to be made.
    void holdWaitingRoom();
    void report(const QStringList &before);

    model::Stores &m_stores;
    QStringList m_selection;
    QString m_boardId;
    std::function<void(const LabelChange &)> m_onChanged;
    std::function<void()> m_onClose;
    bool m_creating = false;
    std::optional<model::Tag> m_editing;
    QLabel *m_title;
    DetailIconButton *m_back;
    QWidget *m_listMode;
    ui::SearchField *m_search;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    // The labels of the list in order, how many of them have rows, the ids the query finds.
    static constexpr qsizetype kFirstRows = 20;
    static constexpr qsizetype kRowBatch = 60;
    QList<model::Tag> m_labels;
    qsizetype m_rowsMade = 0;
    bool m_rowsQueued = false;
    QSet<QString> m_found;
    bool m_foundKnown = false;
    QWidget *m_waiting = nullptr;
    QLabel *m_empty;
    PickerButton *m_create;
    LabelEditor *m_editor = nullptr;
    QVBoxLayout *m_column;
    WriteRunner m_write;
};

// Shows the picker as a plain modal dialog (no blur) over the window of the context view.
ui::BlurredDialog *showLabelPicker(QWidget *context, model::Stores &stores,
    const QStringList &selectedIds, const QString &boardId,
    std::function<void(const LabelChange &)> onChanged, WriteRunner write = {});

} // namespace tav::boards
