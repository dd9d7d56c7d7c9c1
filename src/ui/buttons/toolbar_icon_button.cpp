/*
 * Draws a toolbar icon whose two colours fade towards targets computed from the active, enabled
 * and hover state. A state change first stores its flag and then calls updateTargets, while
 * paintEvent reads just the tweens' current values. Separately, the button finds the shortcut
 * bindings for its place in the widget tree and rebuilds its tooltip whenever they change.
 */
#include "ui/buttons/toolbar_icon_button.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QPainter>

namespace tav::ui {

QString tooltipWithShortcut(
    const QString &label, const std::optional<QString> &actionId, const ShortcutBindings &bindings)
{
    if (!actionId)
        return label;
    // No binding leaves the plain label. With one whose shortcut label is "Ctrl+Z", "Undo" becomes
    // "Undo (Ctrl+Z)".
    const auto it = bindings.constFind(*actionId);
    if (it == bindings.constEnd())
        return label;
    return label + QStringLiteral(" (") + shortcutLabel(*it) + u')';
}

ToolbarIconButton::ToolbarIconButton(char32_t icon, std::function<void()> onPressed,
    const QString &label, bool enabled, std::optional<QString> actionId, bool active,
    QWidget *parent)
    : TapTarget(std::move(onPressed), parent)
    , m_icon(icon)
    , m_label(label)
    , m_enabled(enabled)
    , m_actionId(std::move(actionId))
    , m_active(active)
    , m_iconTween(this, 150)
    , m_backgroundTween(this, 150)
{
    setFixedSize(ToolbarIconButton::sizeHint());
    setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without animation, so a new button appears in its final colours.
    updateTargets(false);
    updateTooltip();
}

void ToolbarIconButton::setActive(bool active)
{
    m_active = active;
    updateTargets(true);
}

void ToolbarIconButton::setButtonEnabled(bool enabled)
{
    m_enabled = enabled;
    setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateTargets(true);
}

QColor ToolbarIconButton::iconColor() const
{
    const AppTheme theme = appThemeOf(this);
    // Active is tested first, so an active button that is disabled still shows the accent.
    if (m_active)
        return effectiveAccentColor(theme);
    if (!m_enabled)
        return withOpacity(theme.palette.textMuted, 0.4);
    return isHovered() ? theme.palette.text : theme.palette.textSecondary;
}

QColor ToolbarIconButton::backgroundColor() const
{
    const AppTheme theme = appThemeOf(this);
    if (m_active)
        return withOpacity(effectiveAccentColor(theme), 0.12);
    if (isHovered() && m_enabled)
        return theme.palette.hover;
    return Qt::transparent;
}

QSize ToolbarIconButton::sizeHint() const
{
    return QSize(34, 34);
}

void ToolbarIconButton::hoverChanged()
{
    updateTargets(true);
}

void ToolbarIconButton::showEvent(QShowEvent *event)
{
    TapTarget::showEvent(event);
    // The bindings are looked up again on show, since the button may have come under another
    // window after it was built.
    watchBindings();
}

void ToolbarIconButton::changeEvent(QEvent *event)
{
    TapTarget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        watchBindings();
    // A new theme is taken over at once; the fade is kept for hover and state changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateTargets(false);
}

void ToolbarIconButton::watchBindings()
{
    const ShortcutBindingsNotifier *bindings = shortcutBindingsOf(this);
    // Repeated shows find the same notifier and keep the connection, so updateTooltip is not
    // connected twice. On a change the old connection goes first, or the former notifier would go
    // on triggering updates.
    if (bindings != m_bindings) {
        disconnect(m_bindingsConnection);
        m_bindings = bindings;
        if (m_bindings)
            m_bindingsConnection = connect(
                m_bindings.data(), &NotifierBase::changed, this, &ToolbarIconButton::updateTooltip);
    }
    updateTooltip();
}

void ToolbarIconButton::updateTooltip()
{
    // The QPointer turns null when the notifier is destroyed; the tooltip is then built from empty
    // bindings and shows the label alone.
    setToolTip(tooltipWithShortcut(
        m_label, m_actionId, m_bindings ? m_bindings->value() : ShortcutBindings {}));
}

void ToolbarIconButton::updateTargets(bool animate)
{
    // Both targets are computed from the current flags, so these have to be set before the call.
    m_iconTween.setTarget(iconColor(), animate);
    m_backgroundTween.setTarget(backgroundColor(), animate);
}

void ToolbarIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundTween.value());
    painter.drawRoundedRect(rect(), 4, 4);
    // (34 - 18) / 2 = 8 centres the glyph.
    drawGlyph(painter, QRectF(8, 8, 18, 18), m_icon, 18, m_iconTween.value());
}

} // namespace tav::ui
