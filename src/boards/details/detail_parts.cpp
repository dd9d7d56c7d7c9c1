/*
 * Paints and drives the task dialog's small controls, and gives its text fields and labels their
 * look. The widgets look the theme up while painting, so a repaint is enough to follow a theme
 * switch; the action chip also keeps two animated colours, which it aims on hover, state and style
 * changes and checks again before it draws. Clicks leave through callbacks handed in by the owner,
 * and state such as selection, progress or a chip's label changes only when the owner calls a
 * setter. The fixed numbers in each size hint match the offsets used in painting, so the two must
 * be changed together.
 */
#include "boards/details/detail_parts.h"

#include "boards/logic/card_face_rules.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace tav::boards {

namespace {

// Length of the action chip's colour fades, shared by its foreground and its fill so that both
// arrive together.
constexpr int kChipAnimationMs = 150;

} // namespace

// DetailIconButton

DetailIconButton::DetailIconButton(
    char32_t icon, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(20, 20);
}

QColor DetailIconButton::iconColor() const
{
    // Looked up on each call instead of being stored, so the icon takes a new theme at its next
    // repaint.
    const ui::AppTheme theme = ui::appThemeOf(this);
    return isHovered() ? ui::effectiveAccentColor(theme) : theme.palette.textMuted;
}

void DetailIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::drawGlyph(painter, QRectF(rect()), m_icon, 14, iconColor());
}

// DetailActionChip

DetailActionChip::DetailActionChip(
    char32_t icon, const QString &label, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(label)
    , m_foreground(this, kChipAnimationMs)
    , m_fill(this, kChipAnimationMs)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The first colours are set without a fade, so a new chip appears at rest.
    updateTargets(false);
}

void DetailActionChip::set(char32_t icon, const QString &label, bool active)
{
    // Setting the same state again returns here, so owners can call this on every refresh without
    // starting a fade.
    if (m_icon == icon && m_label == label && m_active == active)
        return;
    m_icon = icon;
    m_label = label;
    m_active = active;
    // The size hint depends on the label and the size policy is fixed, so the layout has to ask
    // for the width again.
    updateGeometry();
    updateTargets(true);
}

QColor DetailActionChip::foregroundTarget() const
{
    // Active is tested before hover, so an active chip stays green under the pointer. fillTarget()
    // keeps the same order; otherwise border and fill would show different states.
    const ui::AppTheme theme = ui::appThemeOf(this);
    if (m_active)
        return QColor::fromRgba(kDoneGreen);
    if (isHovered())
        return ui::effectiveAccentColor(theme);
    return theme.palette.textSecondary;
}

QColor DetailActionChip::fillTarget() const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    if (m_active)
        return ui::withOpacity(QColor::fromRgba(kDoneGreen), 0.14);
    if (isHovered())
        return ui::accentTint(theme);
    return theme.palette.raised;
}

QSize DetailActionChip::sizeHint() const
{
    const QFontMetricsF metrics(ui::bodyFont(12));
    // From the left: 12 padding, 14 icon, 6 gap, the text, 12 padding. A text 40 px wide gives 84,
    // and paintEvent starts the text at 12 + 14 + 6 = 32. The advance is rounded up so that a
    // fraction of a pixel doesn't clip the last letter.
    return {int(std::ceil(metrics.horizontalAdvance(m_label))) + 12 + 14 + 6 + 12, 32};
}

void DetailActionChip::hoverChanged()
{
    updateTargets(true);
}

void DetailActionChip::changeEvent(QEvent *event)
{
    // A palette or style change jumps straight to the new colours; only hover and state changes
    // fade.
    TapTarget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateTargets(false);
}

void DetailActionChip::updateTargets(bool animate)
{
    m_foreground.setTarget(foregroundTarget(), animate);
    m_fill.setTarget(fillTarget(), animate);
}

void DetailActionChip::paintEvent(QPaintEvent *)
{
    // A tween that is still running is left alone here, as re-aiming it without animation would
    // cut its fade short. Once it rests, a value that differs from its target is corrected before
    // anything is drawn.
    const ui::AppTheme theme = ui::appThemeOf(this);
    // The colours follow a theme switch even when no hover change re-aimed them.
    if (!m_foreground.isRunning() && m_foreground.value() != foregroundTarget())
        m_foreground.setTarget(foregroundTarget(), false);
    if (!m_fill.isRunning() && m_fill.value() != fillTarget())
        m_fill.setTarget(fillTarget(), false);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half pixel inset puts the outline on whole pixels
    // and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At rest the outline takes the theme's border colour, not the foreground, which is meant for
    // icon and text. When the pointer leaves, the outline therefore changes at once while icon and
    // text still fade.
    const bool plain = !m_active && !isHovered();
    painter.setPen(QPen(plain ? theme.palette.border : m_foreground.value(), 1));
    painter.setBrush(m_fill.value());
    painter.drawRoundedRect(box, 8, 8);
    ui::drawGlyph(painter, QRectF(12, 0, 14, height()), m_icon, 14, m_foreground.value());
    painter.setFont(ui::bodyFont(12));
    painter.setPen(m_foreground.value());
    // The text's room is the width less 40: in a chip of 84 px it runs from 32 to 76, which is 4
    // px more than the 40 px text it was sized for.
    painter.drawText(
        QRectF(32, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// DetailSectionHeader

DetailSectionHeader::DetailSectionHeader(char32_t icon, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_remove(new DetailIconButton(0xF59E, QStringLiteral("Remove"), {}, this))
{
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button looks m_action up when it is clicked, so setRemoveAction() can exchange the
    // action without touching the button's own handler.
    m_remove->setOnTap([this] {
        if (m_action)
            m_action();
    });
    m_remove->hide();
}

void DetailSectionHeader::setRemoveAction(std::function<void()> action)
{
    m_action = std::move(action);
    // An empty function converts to false, so passing none hides the button.
    m_remove->setVisible(static_cast<bool>(m_action));
    m_remove->move(width() - m_remove->width(), 0);
}

void DetailSectionHeader::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    // The header has no resize handler, so the button is brought back to the right edge here,
    // after a layout has changed the width.
    m_remove->move(width() - m_remove->width(), 0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::drawGlyph(painter, QRectF(0, 0, 14, height()), m_icon, 14, theme.palette.textMuted);
    painter.setFont(ui::bodyFont(12));
    painter.setPen(theme.palette.textMuted);
    // The text leaves 50 px free: 22 before it, the 20 px button and a gap of 8. In a header 200
    // px wide it ends at 172 and the button starts at 180.
    painter.drawText(
        QRectF(22, 0, width() - 50, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// TaskLabelChip

TaskLabelChip::TaskLabelChip(
    const QString &name, const QColor &color, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
    , m_onRemove(std::move(onRemove))
{
    // Without tracking, move events arrive only while a button is held, and the cursor couldn't
    // change over the remove icon.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TaskLabelChip::sizeHint() const
{
    const QFontMetricsF metrics(ui::bodyFont(12, 500));
    // From the left: 10 padding, the name, 6 gap, 12 icon, 8 padding. A name 40 px wide gives 76,
    // and painting takes the same 36 off again to get the name's room.
    return {int(std::ceil(metrics.horizontalAdvance(m_name))) + 10 + 6 + 12 + 8, 26};
}

QRect TaskLabelChip::removeRect() const
{
    // Full height and 4 px wider than the 12 px icon, so it is easier to hit. In a chip 76 px wide
    // it spans 54 to 70, clear of the name, which ends at 50. Painting, cursor and click all use
    // this one area.
    return {width() - 8 - 14, 0, 16, height()};
}

void TaskLabelChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const QColor ink = ui::readableTextColor(m_color);
    painter.setFont(ui::bodyFont(12, 500));
    painter.setPen(ink);
    painter.drawText(
        QRectF(10, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
    ui::drawGlyph(painter, QRectF(removeRect()), 0xF59E, 12, ink);
}

void TaskLabelChip::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(removeRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor
                                                                 : Qt::ArrowCursor);
}

void TaskLabelChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release decides: a press on the icon that is dragged off before letting go removes
    // nothing.
    if (event->button() == Qt::LeftButton && removeRect().contains(event->position().toPoint())
        && m_onRemove)
        m_onRemove();
}

// PriorityChip

PriorityChip::PriorityChip(const QString &priority, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_priority(priority)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PriorityChip::setSelected(bool selected)
{
    // Tapping doesn't select the chip by itself; the owner's callback has to call this for the
    // chips concerned.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void PriorityChip::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    // A priority without a colour of its own falls back to the muted text colour, so its selected
    // state still shows.
    const QColor own = priorityColor(m_priority).value_or(theme.palette.textMuted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_selected ? own : theme.palette.border, 1));
    painter.setBrush(m_selected ? ui::withOpacity(own, 0.2) : theme.palette.raised);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setFont(ui::bodyFont(12));
    painter.setPen(m_selected ? own : theme.palette.textMuted);
    painter.drawText(rect(), Qt::AlignCenter, m_priority);
}

// ChecklistProgressBar

ChecklistProgressBar::ChecklistProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChecklistProgressBar::setProgress(int done, int total)
{
    if (m_done == done && m_total == total)
        return;
    m_done = done;
    m_total = total;
    update();
}

QColor ChecklistProgressBar::fillColor() const
{
    // The total is checked first, so an empty checklist, 0 of 0, doesn't count as complete and
    // turn green.
    if (m_total > 0 && m_done == m_total)
        return QColor::fromRgba(kDoneGreen);
    return ui::effectiveAccentColor(ui::appThemeOf(this));
}

void ChecklistProgressBar::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.palette.inputFill);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
    // With nothing done, or no items at all, only the track is drawn.
    if (fraction() <= 0)
        return;
    painter.setBrush(fillColor());
    // 3 of 4 items in a bar 200 px wide fill 150 px.
    painter.drawRoundedRect(QRectF(0, 0, width() * fraction(), height()), 2, 2);
}

// ClickAwayWatcher

ClickAwayWatcher::ClickAwayWatcher(QWidget *input, std::function<void()> onClickAway)
    : QObject(input)
    , m_input(input)
    , m_onClickAway(std::move(onClickAway))
{
    // Presses outside go to other widgets, so the filter has to sit on the application. The input
    // is the watcher's parent, which ends the watching together with the input.
    qApp->installEventFilter(this);
}

ClickAwayWatcher::~ClickAwayWatcher()
{
    qApp->removeEventFilter(this);
}

bool ClickAwayWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter also sees events of objects that aren't widgets, so the type is
    // checked before the cast below. Each path returns false: the press is only observed and still
    // reaches its widget.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Presses on the input or its children, such as a text field's viewport, are inside; a hidden
    // input has nothing to commit.
    if (widget == m_input || m_input->isAncestorOf(widget) || !m_input->isVisible())
        return false;
    // Only presses in the input's own window count; the callback runs after the press.
    if (widget->window() != m_input->window())
        return false;
    // The watcher is the timer's context, so a call still waiting is dropped when the watcher
    // dies. The callback is copied into the lambda, so it stays valid even if it deletes the input
    // and the watcher with it.
    QTimer::singleShot(0, this, [callback = m_onClickAway] {
        if (callback)
            callback();
    });
    return false;
}

// Inputs and texts

void styleDetailInput(QWidget *input, double pixels, int weight, int radius, bool heading)
{
    // The colours are written into the style sheet as fixed values, so a later theme switch
    // reaches the input only through another call.
    const ui::AppTheme theme = ui::appThemeOf(input);
    QFont font = heading ? ui::headingFont(pixels, weight) : ui::bodyFont(pixels, weight);
    input->setFont(font);
    // The application's style sheet sets the fonts of text fields, so the font goes here too.
    const QString style = QStringLiteral(
        "QLineEdit, QPlainTextEdit, QTextEdit { background: %1; color: %2; border: 1px solid %3;"
        " border-radius: %4px; padding: 4px 8px; selection-background-color: %5;"
        " font-family: \"%6\"; font-size: %7px; font-weight: %8; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: %5; }")
                              .arg(theme.palette.inputFill.name(QColor::HexArgb),
                                  theme.palette.text.name(QColor::HexArgb),
                                  theme.palette.border.name(QColor::HexArgb))
                              .arg(radius)
                              .arg(ui::effectiveAccentColor(theme).name(QColor::HexArgb),
                                  QLatin1String(
                                      heading ? ui::kHeadingFontFamily : ui::kBodyFontFamily))
                              .arg(pixels)
                              .arg(weight);
    input->setStyleSheet(style);
    // The sheet has no rule for the placeholder, so its colour comes from the palette.
    QPalette palette = input->palette();
    palette.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
    palette.setColor(QPalette::Text, theme.palette.text);
    input->setPalette(palette);
}

// The label is made without a parent; the caller takes ownership, usually by adding it to a
// layout.
QLabel *detailText(const QString &text, double pixels, const QColor &color, int weight)
{
    auto *label = new QLabel(text);
    // Text with markup in it, such as "<b>", is shown as typed and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::bodyFont(pixels, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace tav::boards
