/*
 * Draws a pointer arrow and a name tag beside a child avatar. setHovered starts an animation whose
 * values become the tag's current width; the widget's size, the row rectangle and the painted tag
 * all follow from that width, and rowChanged is emitted at each step. Layout is kept in unscaled
 * units, and the scale is applied when sizes are worked out or the painter is set up.
 */
#include "ui/presence/remote_cursor.h"

#include "ui/presence/cursor_arrow_painter.h"
#include "ui/theme/typography.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tav::ui {

namespace {

constexpr QPointF kRowOrigin(12, 18);
constexpr double kAvatar = 22;
constexpr double kTagGap = 4;
constexpr double kTagPadX = 8;
constexpr double kTagPadY = 4;

QFont tagFont()
{
    return bodyFont(11, 600);
}

QString firstWordOf(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    return blank < 0 ? name : name.left(blank);
}

} // namespace

RemoteCursor::RemoteCursor(const Person &person, const QColor &neutral, QWidget *parent)
    : QWidget(parent)
    , m_person(person)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_avatar = new Avatar(Avatar::Person {person.name, person.email, person.picture}, neutral,
        Qt::white, kAvatar, this);
    m_avatar->move(kRowOrigin.toPoint());
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tag = new QVariantAnimation(this);
    m_tag->setDuration(140);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // This curve starts fast and slows towards the end.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_tag->setEasingCurve(curve);
    connect(m_tag, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_tagWidth = v.toDouble();
        setFixedSize(drawnSize());
        update();
        emit rowChanged();
    });
    setFixedSize(drawnSize());
}

void RemoteCursor::setPerson(const Person &person)
{
    if (person == m_person)
        return;
    m_person = person;
    m_avatar->setPerson(Avatar::Person {person.name, person.email, person.picture});
    update();
}

void RemoteCursor::setNeutralColor(const QColor &neutral)
{
    m_avatar->setColors(neutral, Qt::white);
}

QString RemoteCursor::tagText() const
{
    return firstWordOf(m_person.name);
}

double RemoteCursor::fullTagWidth() const
{
    const QFontMetricsF metrics(tagFont());
    // The limit is what the 240 box leaves right of the avatar: 240 - 12 - 22 - 4 = 202. A longer
    // name is elided when painted.
    return std::min(metrics.horizontalAdvance(tagText()) + 2 * kTagPadX,
        240 - kRowOrigin.x() - kAvatar - kTagGap);
}

QSize RemoteCursor::drawnSize() const
{
    // The pointer is laid out in a box of 240 by 60, but the widget covers only what is drawn
    // in it (the arrow, the avatar and the name tag while it shows): every move of a pointer
    // repaints the view beneath the widget, twenty pointers at 60 frames a second.
    const double width = kRowOrigin.x() + kAvatar + (m_tagWidth > 0 ? kTagGap + m_tagWidth : 0);
    const double height = kRowOrigin.y() + kAvatar;
    // Rounding up keeps partly covered pixels inside the widget. At scale 1 it is 34 by 40 with
    // the tag closed and 98 by 40 with a tag 60 wide.
    return QSize(int(std::ceil(std::min(width, 240.0) * m_scale)),
        int(std::ceil(std::min(height, 60.0) * m_scale)));
}

void RemoteCursor::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    setFixedSize(drawnSize());
    // The avatar is a child widget, which the painter's scale in paintEvent does not reach, so its
    // size and place are scaled here.
    m_avatar->setDiameter(kAvatar * scale);
    m_avatar->move((kRowOrigin * scale).toPoint());
    update();
}

QRect RemoteCursor::rowRect() const
{
    const double tag = m_tagWidth > 0 ? kTagGap + m_tagWidth : 0;
    // Rounds outwards to whole pixels; at scale 1.5 with the tag closed the row is 33 by 33 at
    // (18, 27).
    return QRectF(kRowOrigin * m_scale, QSizeF(kAvatar + tag, kAvatar) * m_scale).toAlignedRect();
}

void RemoteCursor::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_tag->stop();
    // Starting from the width shown now avoids a jump when the mouse turns back midway: a tag open
    // to 30 of 80 closes from 30, still over the full duration.
    m_tag->setStartValue(m_tagWidth);
    m_tag->setEndValue(hovered ? fullTagWidth() : 0.0);
    m_tag->start();
}

void RemoteCursor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.scale(m_scale, m_scale);
    paintCursorArrow(painter, QSizeF(16, 23), m_person.color);
    if (m_tagWidth <= 0.5)
        return;
    const QFont font = tagFont();
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 2 * kTagPadY;
    const QRectF tag(kRowOrigin.x() + kAvatar + kTagGap, kRowOrigin.y() + (kAvatar - height) / 2,
        m_tagWidth, height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_person.color);
    painter.drawRoundedRect(tag, 6, 6);
    // The text is laid out for the full width and clipped to the current one, so an opening tag
    // uncovers letters that stand still instead of eliding them anew in each frame.
    painter.setClipRect(tag);
    painter.setFont(font);
    painter.setPen(QColor(0x0A, 0x0A, 0x0A));
    const QRectF text = tag.adjusted(kTagPadX, kTagPadY, 0, -kTagPadY);
    painter.drawText(QRectF(text.topLeft(), QSizeF(fullTagWidth() - 2 * kTagPadX, text.height())),
        Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(tagText(), Qt::ElideRight, fullTagWidth() - 2 * kTagPadX));
}

} // namespace tav::ui
