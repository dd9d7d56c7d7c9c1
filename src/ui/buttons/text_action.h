#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/theme/app_theme.h"

#include <QFont>

namespace tav::ui {

// How a text action's label is drawn: JetBrains Mono 12, weight 600 in the accent when primary,
// else weight 400 in the muted text colour.
struct TextActionLook
{
    QFont font;
    QColor color;
};
TextActionLook textActionLook(const AppTheme &theme, bool primary);

// A clickable word for the inline actions of an editor ("save", "cancel"). A tap anywhere on its
// box runs the action; the pointer shows the click cursor over it. It has no state beyond its
// label and primary flag.
class TextAction : public TapTarget
{
    Q_OBJECT
public:
    TextAction(
        const QString &label, bool primary, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    void setPrimary(bool primary);
    bool isPrimary() const { return m_primary; }

    // The label's look under the current theme.
    TextActionLook look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_primary;
};

} // namespace tav::ui
