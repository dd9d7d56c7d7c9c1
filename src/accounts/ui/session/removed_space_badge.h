#pragma once

#include "accounts/ui/session/session_notice_rules.h"

#include <QWidget>

class QVariantAnimation;

namespace tav::accounts::ui {

// The 96 x 96 badge of the removal notice: a red ring that grows and fades, a faint red disc and
// the leaving icon that slides in past its place and settles. It plays once, 1.4 s, from when it
// is first shown; the animation goes with the badge.
class RemovedSpaceBadge : public QWidget
{
    Q_OBJECT
public:
    explicit RemovedSpaceBadge(QWidget *parent = nullptr);

    double progress() const;
    BadgeFrame frame() const { return removedBadgeFrame(progress()); }
    QVariantAnimation *animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QVariantAnimation *m_animation;
    bool m_started = false;
};

} // namespace tav::accounts::ui
