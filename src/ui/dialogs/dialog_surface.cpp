/*
 * Lays out a title above a body column and paints a rounded box with shadows behind them. The
 * widget is larger than the visible box by kShadowMargin on each side, and the layout margins and
 * paintEvent() must both count it in. applyColors() sets the label colours at construction, after
 * each added text and on palette or style changes.
 */
#include "ui/dialogs/dialog_surface.h"

#include "ui/text/plain_text.h"
#include "ui/theme/shadows.h"
#include "ui/theme/toolkit_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::ui {

DialogSurface::DialogSurface(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(plainLabel(title, this))
    , m_body(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    const int m = kShadowMargin;
    // Shadow margin plus inner padding: 32 + 24 = 56 at the sides and bottom, 32 + 22 = 54 at the
    // top.
    column->setContentsMargins(m + 24, m + 22, m + 24, m + 24);
    column->setSpacing(14);
    m_title->setFont(headingFont(16, 600));
    // A hidden title takes neither height nor spacing, so the body then begins right at the top
    // padding.
    m_title->setVisible(!title.isEmpty());
    column->addWidget(m_title);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    column->addLayout(m_body);
    applyColors();
}

QLabel *DialogSurface::addText(const QString &text)
{
    QLabel *label = plainLabel(text, this);
    label->setWordWrap(true);
    label->setFont(bodyFont(13));
    // This mark is how applyColors() finds the paragraphs; labels put into the body by others keep
    // their own colours.
    label->setProperty("dialogText", true);
    m_body->addWidget(label);
    applyColors();
    return label;
}

void DialogSurface::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = kShadowMargin;
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    // Drawn before the box, which then covers whatever part of the shadows lies beneath it.
    paintBoxShadows(painter, box, 12, elevationShadows(toolkitTheme(theme).dialogElevation));
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(theme.palette.bar);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void DialogSurface::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
}

void DialogSurface::applyColors()
{
    const AppTheme theme = appThemeOf(this);
    const auto recolor = [](QLabel *label, const QColor &color) {
        QPalette palette = label->palette();
        // Labels that already have the colour are left alone, which spares them a palette change
        // on every call.
        if (palette.color(QPalette::WindowText) == color)
            return;
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    recolor(m_title, theme.palette.text);
    for (QLabel *label : findChildren<QLabel *>())
        if (label->property("dialogText").toBool())
            recolor(label, theme.palette.textSecondary);
}

} // namespace tav::ui
