/*
 * Paints the search box and places a bare line edit and an optional end control by hand, without a
 * layout. placeChildren is the one place that sets their geometry, and it runs on construction, on
 * resize and when the control changes. Focus passes to the edit, whose focus events are filtered
 * to repaint the border.
 */
#include "ui/inputs/search_field.h"

#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace tav::ui {

namespace {

constexpr int kLeading = 32;

} // namespace

SearchField::SearchField(const QString &hint, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(hint);
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit, QLineEdit:focus { background: transparent; border: none; padding: 0;"
        " margin: 0; font-family: \"IBM Plex Mono\"; font-size: 12px; }"));
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    placeChildren();
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    m_edit->setText(text);
}

void SearchField::setTrailing(QWidget *trailing)
{
    if (m_trailing == trailing)
        return;
    if (m_trailing) {
        m_trailing->hide();
        // Deferred deletion lets a control be replaced from within its own signal handler; hiding
        // it removes it from view meanwhile.
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (m_trailing) {
        m_trailing->setParent(this);
        // Reparenting hides a widget, so it has to be shown again.
        m_trailing->show();
    }
    placeChildren();
}

void SearchField::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void SearchField::placeChildren()
{
    // At width 240 with a control 20 wide, right starts at 232, the control sits at 212 and right
    // drops to 206, leaving the edit 174 wide from 32. A control whose size hint changes later is
    // not moved until the next call.
    int right = width() - 8;
    if (m_trailing) {
        const QSize size = m_trailing->sizeHint();
        m_trailing->setGeometry(
            right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + 6;
    }
    // A very narrow field gives the edit zero width rather than a negative one.
    m_edit->setGeometry(kLeading, 0, std::max(0, right - kLeading), height());
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(
        QPen(m_edit->hasFocus() ? effectiveAccentColor(theme) : theme.palette.border, 1));
    painter.setBrush(theme.palette.inputFill);
    painter.drawRoundedRect(box, 8, 8);
    drawGlyph(
        painter, QRectF(0, 0, kLeading, height()), icons::search, 14, theme.palette.textMuted);
}

} // namespace tav::ui
