/*
 * Draws a card's shadow in a separate widget that is a sibling of the card. An event filter on the
 * card sends each relevant change to follow(), which copies parent, visibility, place and stacking
 * order; painting then depends only on the widget's own size and the theme.
 */
#include "services/update/ui/floating_card_shadow.h"

#include "ui/theme/shadows.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

namespace tav::update::ui {

FloatingCardShadow::FloatingCardShadow(QWidget *card, double radius)
    : QWidget(card->parentWidget())
    , m_card(card)
    , m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    card->installEventFilter(this);
    // The card takes its shadow along when it goes.
    connect(card, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

bool FloatingCardShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingCardShadow::follow()
{
    if (!m_card)
        return;
    QWidget *parent = m_card->parentWidget();
    if (parentWidget() != parent) {
        // Never a window of its own: without a parent it waits, hidden.
        setParent(parent);
    }
    // isHidden() tells whether the card itself is hidden, not whether it is on screen, so a card
    // in a window that is not yet shown keeps its shadow.
    if (!parent || m_card->isHidden()) {
        hide();
        return;
    }
    // A card at (100, 200) sized 320 x 120 gives a shadow widget at (82, 182) sized 356 x 156.
    setGeometry(m_card->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin));
    show();
    // Stacking works between siblings only, which is why the parent was matched above.
    stackUnder(m_card);
    update();
}

void FloatingCardShadow::paintEvent(QPaintEvent *)
{
    const QList<::tav::ui::BoxShadow> shadows = ::tav::ui::appThemeOf(this).cardShadows();
    if (shadows.isEmpty())
        return;
    // Blurred into an image of its own first, as the shadows of the other floating panels are.
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels to stay sharp on scaled screens: 356 x 156 at a ratio of
    // 1.5 becomes 534 x 234.
    QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter shadow(&image);
        const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        ::tav::ui::paintBoxShadows(shadow, box, m_radius, shadows);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace tav::update::ui
