#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/motion/color_tween.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QPointer>

#include <optional>

namespace tav::ui {

// The label, and when the action has a binding, " (" its shortcut label ")".
QString tooltipWithShortcut(
    const QString &label, const std::optional<QString> &actionId, const ShortcutBindings &bindings);

// An 18 px toolbar icon button. Active: accent on a 12 % accent background (whatever the hover
// or enabled state); disabled: muted at 40 %, no hover, arrow cursor, taps ignored. Its tooltip
// follows the shortcut bindings of its window without its owner's help.
class ToolbarIconButton : public TapTarget
{
    Q_OBJECT
public:
    ToolbarIconButton(char32_t icon, std::function<void()> onPressed, const QString &label,
        bool enabled = true, std::optional<QString> actionId = std::nullopt, bool active = false,
        QWidget *parent = nullptr);

    void setActive(bool active);
    void setButtonEnabled(bool enabled);
    bool isActive() const { return m_active; }
    bool isButtonEnabled() const { return m_enabled; }

    QColor iconColor() const;
    QColor backgroundColor() const;
    QSize sizeHint() const override;

protected:
    bool acceptsTaps() const override { return m_enabled; }
    void hoverChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTargets(bool animate);
    void updateTooltip();
    void watchBindings();

    char32_t m_icon;
    QString m_label;
    bool m_enabled;
    std::optional<QString> m_actionId;
    bool m_active;
    ColorTween m_iconTween;
    ColorTween m_backgroundTween;
    QMetaObject::Connection m_bindingsConnection;
    QPointer<const ShortcutBindingsNotifier> m_bindings;
};

} // namespace tav::ui
