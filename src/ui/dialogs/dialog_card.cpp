/*
 * Paints a rounded, bordered card and works out its size from a vertical layout whose height can
 * depend on the width. DialogCard paints itself through paintDialogCard(), which other widgets can
 * call from their own paint event.
 */
#include "ui/dialogs/dialog_card.h"

#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tav::ui {

DialogCard::DialogCard(int width, int padding, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(0);
    setMaximumWidth(width);
    // A click on the card is no click on the barrier behind it.
    setAttribute(Qt::WA_NoMousePropagation);
}

QSize DialogCard::sizeHint() const
{
    int width = m_width;
    if (parentWidget())
        width = std::min(width, parentWidget()->width() - 32);
    // The floor of 200 wins over the window's limit: a 440 wide card gets 368 in a 400 wide
    // parent, but 200 rather than 188 in a 220 wide one.
    width = std::max(width, 200);
    return {width,
        m_column->hasHeightForWidth() ? m_column->heightForWidth(width)
                                      : m_column->sizeHint().height()};
}

void DialogCard::paintEvent(QPaintEvent *)
{
    paintDialogCard(*this);
}

void paintDialogCard(QWidget &widget)
{
    const AppTheme theme = appThemeOf(&widget);
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 wide border on whole pixels, so it stays sharp.
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(theme.palette.bar);
    painter.drawRoundedRect(box, 16, 16);
    themedBorder(theme, 16).paint(painter, box);
}

} // namespace tav::ui
