#pragma once

// One checklist of the task dialog: its title (a click edits it), the count and progress bar,
// one row per item with a check box and a delete button, and the "Add an item" input. The view
// writes nothing itself: each action goes to the dialog by checklist and item id. A new value
// of the checklist updates the rows in place; the title being edited and the text typed into
// "Add an item" stay.

#include "model/records/task.h"
#include "ui/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tav::boards {

class ChecklistProgressBar;
class DetailIconButton;

class ChecklistView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &checklistId, const QString &typed)> rename;
        std::function<void(const QString &checklistId, const QString &itemId, bool done)> tick;
        std::function<void(const QString &checklistId, const QString &itemId)> deleteItem;
        std::function<void(const QString &checklistId, const QString &typed)> addItem;
        std::function<void(const QString &checklistId)> deleteChecklist;
    };

    ChecklistView(const model::Checklist &checklist, Actions actions, QWidget *parent = nullptr);

    const model::Checklist &checklist() const { return m_checklist; }
    void setChecklist(const model::Checklist &checklist);

    bool isEditingTitle() const { return m_editingTitle; }
    void beginTitleEdit();
    void commitTitle();

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *titleInput() const { return m_titleInput; }
    QLabel *countLabel() const { return m_count; }
    ChecklistProgressBar *progressBar() const { return m_progress; }
    QLineEdit *itemInput() const { return m_itemInput; }
    DetailIconButton *deleteButton() const { return m_delete; }
    // The check box and delete button of an item row, none for an unknown item.
    QCheckBox *checkBoxOf(const QString &itemId) const;
    DetailIconButton *deleteButtonOf(const QString &itemId) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildItems();
    void showItem(QWidget *row, const model::Subtask &item, const ui::AppTheme &theme);
    void forgetShown();
    void applyTheme();
    void addItem();

    model::Checklist m_checklist;
    std::optional<ui::AppTheme> m_shownTheme; // the theme the rows were last given
    Actions m_actions;
    bool m_editingTitle = false;
    QLabel *m_title;
    QLineEdit *m_titleInput;
    QLabel *m_count;
    DetailIconButton *m_delete;
    ChecklistProgressBar *m_progress;
    QWidget *m_progressGap;
    QVBoxLayout *m_items;
    QLineEdit *m_itemInput;
    QPointer<QObject> m_clickAway;
};

} // namespace tav::boards
