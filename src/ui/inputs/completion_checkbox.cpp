/*
 * Draws a tappable circle from independent animations: two colour tweens, a check size, a press
 * scale and a pop. A tap runs the callback and leaves the state alone; setDone then changes it and
 * starts the animations. Hover feeds the colour targets and press feeds the scale, and paintEvent
 * combines the current values of all of them.
 */
#include "ui/inputs/completion_checkbox.h"

#include "ui/motion/curves.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace tav::ui {
namespace {

constexpr quint32 kGreen = 0xFF10B981;

} // namespace

// The two parts meet at 1.35: progress 0.35 ends the rise and starts the return at 0. Progress
// 0.675 is halfway through the return, since 0.325 / 0.65 = 0.5. At or beyond either end the scale
// is exactly 1.
double completionPopScale(double progress)
{
    if (progress <= 0 || progress >= 1)
        return 1.0;
    if (progress < 0.35)
        return 1.0 + 0.35 * easeOutCurve().valueForProgress(progress / 0.35);
    return 1.35 - 0.35 * backOutCurve().valueForProgress((progress - 0.35) / 0.65);
}

CompletionCheckbox::CompletionCheckbox(bool done, std::function<void()> onToggle, QWidget *parent)
    : TapTarget(std::move(onToggle), parent)
    , m_done(done)
    , m_fill(this, 200, easeOutCurve())
    , m_ring(this, 200, easeOutCurve())
    , m_check(new QVariantAnimation(this))
    , m_pressScale(new QVariantAnimation(this))
    , m_pop(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(CompletionCheckbox::sizeHint());
    m_check->setDuration(200);
    // Equal start and end values make the initial state show without an animation, even for a box
    // created as done.
    m_check->setStartValue(done ? 1.0 : 0.0);
    m_check->setEndValue(done ? 1.0 : 0.0);
    m_pressScale->setDuration(100);
    m_pressScale->setStartValue(1.0);
    m_pressScale->setEndValue(1.0);
    m_pop->setDuration(360);
    m_pop->setStartValue(0.0);
    m_pop->setEndValue(1.0);
    for (QVariantAnimation *animation : {m_check, m_pressScale, m_pop})
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    updateTargets(false);
}

void CompletionCheckbox::setDone(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    // Starting from the present value keeps a quick reversal smooth: a check at 0.6 shrinks from
    // 0.6, not from 1.
    const double from = m_check->currentValue().toDouble();
    m_check->stop();
    m_check->setEasingCurve(done ? backOutCurve() : QEasingCurve(QEasingCurve::Linear));
    m_check->setStartValue(from);
    m_check->setEndValue(done ? 1.0 : 0.0);
    m_check->start();
    if (done) {
        // Stopping first restarts a pop that is still running. Turning done off leaves a running
        // pop to finish.
        m_pop->stop();
        m_pop->start();
    }
    // Must follow the change of m_done, from which the target colours are worked out.
    updateTargets(true);
}

QColor CompletionCheckbox::fillColor() const
{
    if (m_done)
        return argb(kGreen);
    // The hover tint is the same green at alpha 0x26, 38 of 255 or about 15 %.
    return isHovered() ? argb(0x2610B981) : QColor(Qt::transparent);
}

QColor CompletionCheckbox::ringColor() const
{
    if (!m_done && !isHovered())
        return appThemeOf(this).palette.textMuted;
    return argb(kGreen);
}

bool CompletionCheckbox::isPopping() const
{
    return m_pop->state() == QAbstractAnimation::Running;
}

double CompletionCheckbox::scale() const
{
    // Once the press animation is at rest, its end value is the scale that holds: 0.8 while held
    // down, 1 after release.
    const double press = m_pressScale->state() == QAbstractAnimation::Running
        ? m_pressScale->currentValue().toDouble()
        : m_pressScale->endValue().toDouble();
    const double pop = isPopping() ? completionPopScale(m_pop->currentValue().toDouble()) : 1.0;
    return press * pop;
}

QSize CompletionCheckbox::sizeHint() const
{
    // Room for the pop's 1.35 scale around the 15 px box.
    return QSize(21, 21);
}

void CompletionCheckbox::hoverChanged()
{
    updateTargets(true);
}

void CompletionCheckbox::pressChanged()
{
    // Divides the pop out of the combined scale to get the press part alone. With a pop of 1.35
    // and a press of 0.9, 1.215 / 1.35 gives 0.9; otherwise the pop would be counted twice.
    const double from
        = scale() / (isPopping() ? completionPopScale(m_pop->currentValue().toDouble()) : 1.0);
    m_pressScale->stop();
    m_pressScale->setStartValue(from);
    m_pressScale->setEndValue(isPressed() ? 0.8 : 1.0);
    m_pressScale->start();
}

void CompletionCheckbox::changeEvent(QEvent *event)
{
    TapTarget::changeEvent(event);
    // A theme change switches the colours at once instead of fading.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateTargets(false);
}

void CompletionCheckbox::updateTargets(bool animate)
{
    m_fill.setTarget(fillColor(), animate);
    m_ring.setTarget(ringColor(), animate);
}

void CompletionCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre, scaling grows the box evenly to all sides.
    painter.translate(centre);
    const double s = scale();
    painter.scale(s, s);
    const QRectF box(-7.5, -7.5, 15, 15);
    painter.setBrush(m_fill.value());
    painter.setPen(QPen(m_ring.value(), 1.5));
    painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    const double check = m_check->currentValue().toDouble();
    if (check > 0) {
        // This multiplies the scale already set, so the check also follows the press and the pop.
        painter.scale(check, check);
        drawGlyph(painter, QRectF(-7.5, -7.5, 15, 15), icons::check, 10, argb(0xFFFFFFFF));
    }
}

} // namespace tav::ui
