/*
 * Builds the form that creates, changes or deletes one label, with a live preview on top. The name
 * field and m_colorValue hold the unsaved state; the preview reads both from the editor when it
 * paints, so a change only has to ask it for a repaint. Return and the main button both run
 * save(), which makes a new label or updates the given one through the stores. Writes go through
 * runWrite() with the owner's write callback, and the owner hears of the result only after a write
 * succeeded, so a failed one leaves the form open as it was.
 */
#include "boards/details/label_editor.h"

#include "boards/cards/label_colors.h"
#include "boards/details/detail_parts.h"
#include "model/repositories/stores.h"
#include "ui/color/color_picker_popover.h"
#include "ui/theme/colors.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::boards {

namespace {

// Draws the label as it would look if saved now. It keeps no copy of name or colour, only a
// reference to the editor, which must outlive it; as a widget inside the editor it does.
class LabelPreview : public QWidget
{
public:
    explicit LabelPreview(LabelEditor &editor, QWidget *parent)
        : QWidget(parent)
        , m_editor(editor)
    {
        setObjectName(QStringLiteral("labelPreview"));
        setFixedHeight(36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_editor.previewColor();
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        painter.setFont(ui::bodyFont(13, 500));
        // The ink is chosen from the fill, so the name stays readable on light and dark picks
        // alike.
        painter.setPen(ui::readableTextColor(fill));
        const QRect inner = rect().adjusted(12, 0, -12, 0);
        // A long name is cut with an ellipsis at the inner width: 176 px in a preview 200 px wide.
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(
                m_editor.previewText(), Qt::ElideRight, inner.width()));
    }

private:
    LabelEditor &m_editor;
};

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::bodyFont(11));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ui::appThemeOf(parent).palette.textMuted);
    label->setPalette(p);
    return label;
}

} // namespace

LabelEditor::LabelEditor(model::Stores &stores, std::optional<model::Tag> label, QString boardId,
    Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_label(std::move(label))
    , m_boardId(std::move(boardId))
    , m_callbacks(std::move(callbacks))
    , m_colorValue(0)
    , m_preview(nullptr)
    , m_name(new QLineEdit(this))
    , m_colors(nullptr)
    , m_save(nullptr)
{
    // The preview, the picker and the buttons start as null because they belong into the scrolled
    // body, which is only made further down.
    setObjectName(QStringLiteral("labelEditor"));
    const ui::AppTheme theme = ui::appThemeOf(parent);
    // A label shows the colour it has now; a new one starts with the first label colour.
    m_colorValue = ui::colorValueOf(
        m_label ? labelColor(theme, *m_label) : labelPalette(theme).constFirst());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // QScrollArea::setWidget() turns the widget's background filling on, so it has to be switched
    // off again after that call for the dialog's own background to show through.
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    m_preview = new LabelPreview(*this, body);
    column->addWidget(m_preview);
    column->addSpacing(4);
    column->addWidget(caption(QStringLiteral("// name"), body));
    // The field was created as a child of the editor and moves into the body here, so that it
    // scrolls with the rest.
    m_name->setParent(body);
    m_name->setObjectName(QStringLiteral("labelNameField"));
    m_name->setPlaceholderText(QStringLiteral("Label name"));
    m_name->setText(m_label ? m_label->name : QString());
    styleDetailInput(m_name, 13, 400, 8);
    // The new text isn't passed on: the preview repaints and fetches it through previewText().
    connect(m_name, &QLineEdit::textChanged, m_preview, qOverload<>(&QWidget::update));
    connect(m_name, &QLineEdit::returnPressed, this, &LabelEditor::save);
    column->addWidget(m_name);
    column->addSpacing(4);
    column->addWidget(caption(QStringLiteral("// color"), body));
    ui::ColorPickerPopover::Options options;
    options.value = m_colorValue;
    // A pick comes back through setColorValue(), the same way as a colour set from outside, so the
    // stored value, the picker and the preview stay in step.
    options.onSelect = [this](qint64 value) { setColorValue(value); };
    m_colors = new ui::ColorPickerPopover(options, body);
    column->addWidget(m_colors);
    column->addSpacing(4);
    // The room left over stands above the buttons: when a pick adds the recent colours' row
    // the picker grows into it, and "Create" stays under the pointer.
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_save = new PickerButton(
        isNew() ? QStringLiteral("Create") : QStringLiteral("Save"), true, [this] { save(); },
        body);
    m_save->setObjectName(QStringLiteral("labelSaveButton"));
    row->addWidget(m_save, 1);
    // A new label isn't stored yet, so it gets no delete button and "Create" takes the whole row.
    if (!isNew()) {
        m_delete = new DetailIconButton(
            0xF546, QStringLiteral("Delete"), [this] { deleteLabel(); }, body);
        m_delete->setObjectName(QStringLiteral("labelDeleteButton"));
        row->addWidget(m_delete);
    }
    column->addLayout(row);
    // Focus waits for the next turn of the event loop, when the editor can be in its window and
    // shown. With the field as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(Qt::OtherFocusReason); });
}

void LabelEditor::setColorValue(qint64 value)
{
    // The value is stored before the repaint is asked for, because the preview reads it back
    // through previewColor().
    m_colorValue = value;
    m_colors->setValue(value);
    m_preview->update();
}

QString LabelEditor::previewText() const
{
    const QString name = m_name->text().trimmed();
    return name.isEmpty() ? QStringLiteral("Label") : name;
}

QColor LabelEditor::previewColor() const
{
    return ui::paletteColor(m_colorValue);
}

void LabelEditor::save()
{
    // Spaces around the name are dropped: "  Urgent " is saved as "Urgent", and a name of spaces
    // alone counts as empty and writes nothing.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    if (isNew()) {
        // The result is read right after runWrite(), so the write has to run before that call
        // returns. A created label is reported through onCreated with its new id, not through
        // onClose, so what happens to the editor next is up to the owner.
        std::optional<model::Tag> made;
        runWrite(m_callbacks.write,
            [&] { made = m_stores.tags().createTag(m_boardId, m_colorValue, name); });
        // Without the edit right, or when the write failed, nothing is made and the editor stays
        // open with what was typed.
        if (made && m_callbacks.onCreated)
            m_callbacks.onCreated(made->id);
        return;
    }
    // The label is dereferenced unchecked, which relies on isNew() having returned above whenever
    // there is none. The change goes into a copy, so m_label keeps the stored values if the write
    // fails.
    const model::Tag changed = m_label->copyTag({.name = name, .colorValue = m_colorValue});
    if (!runWrite(m_callbacks.write, [&] { m_stores.tags().updateTag(changed); }))
        return;
    if (m_callbacks.onClose)
        m_callbacks.onClose();
}

void LabelEditor::deleteLabel()
{
    if (!m_label)
        return;
    // The id is copied first, so the write and the callback after it don't depend on m_label any
    // more.
    const QString id = m_label->id;
    if (!runWrite(m_callbacks.write, [&] { m_stores.tags().deleteTag(id); }))
        return;
    if (m_callbacks.onDeleted)
        m_callbacks.onDeleted(id);
}

// PickerButton

PickerButton::PickerButton(
    const QString &label, bool primary, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_primary(primary)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PickerButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void PickerButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void PickerButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release inside the button, so dragging off before letting go cancels it.
    // An empty callback is allowed and does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_onTap)
        m_onTap();
}

void PickerButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QColor fill;
    QColor ink;
    QColor border;
    // A primary button looks the same with and without the pointer; hover only changes the others,
    // from the neutral colours to the accent on a faint tint of it.
    if (m_primary) {
        fill = accent;
        ink = ui::readableTextColor(accent);
        border = accent;
    } else if (m_hovered) {
        fill = ui::withOpacity(accent, 0.12);
        ink = accent;
        border = accent;
    } else {
        fill = theme.palette.raised;
        ink = theme.palette.textSecondary;
        border = theme.palette.border;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setFont(ui::bodyFont(12));
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

} // namespace tav::boards
