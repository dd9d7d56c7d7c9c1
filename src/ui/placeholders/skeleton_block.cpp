/*
 * Draws a rounded block whose opacity follows the running time of an endless animation. The curve
 * is a plain function of elapsed milliseconds, so blocks started together pulse together.
 */
#include "ui/placeholders/skeleton_block.h"

#include "ui/motion/curves.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tav::ui {

double skeletonOpacity(qint64 elapsedMs)
{
    // The second modulo brings negative times into 0 to 2199 as well: -100 becomes 2100. The next
    // line folds the period into a rise and a fall, so 1650 gives 550 / 1100 = 0.5.
    const qint64 phase = ((elapsedMs % 2200) + 2200) % 2200;
    const double t = phase <= 1100 ? phase / 1100.0 : (2200 - phase) / 1100.0;
    return 0.45 + 0.45 * easeInOutCurve().valueForProgress(t);
}

SkeletonBlock::SkeletonBlock(double width, double height, double radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_pulse(new QVariantAnimation(this))
{
    const int h = static_cast<int>(std::lround(height));
    if (width < 0) {
        setMinimumHeight(h);
        setMaximumHeight(h);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedSize(static_cast<int>(std::lround(width)), h);
    }
    // The animated values are not read; their changes trigger the repaints. opacity() uses
    // currentTime(), which keeps counting across loops.
    m_pulse->setStartValue(0);
    m_pulse->setEndValue(2200);
    m_pulse->setDuration(2200);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_pulse->start();
}

double SkeletonBlock::opacity() const
{
    return skeletonOpacity(m_pulse->currentTime());
}

void SkeletonBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(appThemeOf(this).palette.raised);
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}

} // namespace tav::ui
