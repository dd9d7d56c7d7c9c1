#pragma once

// The label editor inside the label picker: a preview, the name, the colour and "Create" or
// "Save" (with a delete button for an existing label). It writes through the label operations
// and reports the outcome through its callbacks.

#include "boards/logic/board_commands.h"
#include "model/records/tag.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace tav::model {
class Stores;
}

namespace tav::ui {
class ColorPickerPopover;
}

namespace tav::boards {

class DetailIconButton;
class PickerButton;

class LabelEditor : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onClose;
        std::function<void(const QString &labelId)> onCreated;
        std::function<void(const QString &labelId)> onDeleted;
        // Runs the label writes (the board page's commands); empty: as they are.
        WriteRunner write;
    };
    LabelEditor(model::Stores &stores, std::optional<model::Tag> label, QString boardId,
        Callbacks callbacks, QWidget *parent = nullptr);

    bool isNew() const { return !m_label.has_value(); }
    qint64 colorValue() const { return m_colorValue; }
    void setColorValue(qint64 value);
    // The preview's text: the trimmed name, or "Label".
    QString previewText() const;
    QColor previewColor() const;

    QLineEdit *nameField() const { return m_name; }
    PickerButton *saveButton() const { return m_save; }
    DetailIconButton *deleteButton() const { return m_delete; }
    ui::ColorPickerPopover *colorPicker() const { return m_colors; }

    void save();
    void deleteLabel();

private:
    model::Stores &m_stores;
    std::optional<model::Tag> m_label;
    QString m_boardId;
    Callbacks m_callbacks;
    qint64 m_colorValue;
    QWidget *m_preview;
    QLineEdit *m_name;
    ui::ColorPickerPopover *m_colors;
    PickerButton *m_save;
    DetailIconButton *m_delete = nullptr;
};

// A full-width button of the picker: primary in the accent, secondary on the control colour.
class PickerButton : public QWidget
{
    Q_OBJECT
public:
    PickerButton(
        const QString &label, bool primary, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    QSize sizeHint() const override { return {200, 34}; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_primary;
    bool m_hovered = false;
    std::function<void()> m_onTap;
};

} // namespace tav::boards
