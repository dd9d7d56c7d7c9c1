/*
 * Paints a page's path and title as one elided line and, when given a trailing widget, shows that
 * in the right half. breadcrumbText builds the two parts, setTitle and setKey rebuild them and
 * repaint, and paintEvent elides the joined text before splitting it again by length to colour it.
 * The text's area and the scroll area both depend on half the width, so textRect and resizeEvent
 * must change together.
 */
#include "ui/navigation/page_breadcrumb.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace tav::ui {

BreadcrumbText breadcrumbText(const QString &key, const std::optional<QString> &title)
{
    BreadcrumbText text;
    text.path = QStringLiteral("yourtavrino/") + key;
    // A title that is set but empty still yields "/", which lets setKey tell it from no title.
    if (title)
        text.title = QStringLiteral("/") + *title;
    return text;
}

PageBreadcrumb::PageBreadcrumb(
    const QString &key, const std::optional<QString> &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_text(breadcrumbText(key, title))
    , m_trailing(trailing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_trailing) {
        // A QScrollArea does not resize its widget by default, so resizeEvent sizes m_trailing
        // itself; setWidget also hands over its ownership.
        m_trailingArea = new QScrollArea(this);
        m_trailingArea->setFrameShape(QFrame::NoFrame);
        m_trailingArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_trailingArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_trailingArea->setWidget(m_trailing);
        m_trailingArea->setStyleSheet(QStringLiteral("background: transparent"));
    }
}

void PageBreadcrumb::setTitle(const std::optional<QString> &title)
{
    m_text = breadcrumbText(m_key, title);
    update();
}

void PageBreadcrumb::setKey(const QString &key)
{
    if (key == m_key)
        return;
    // m_text is the only record of the title: "/Notes" gives back "Notes".
    const QString title = m_text.title.mid(1);
    m_key = key;
    m_text = breadcrumbText(
        m_key, m_text.title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    update();
}

QSize PageBreadcrumb::sizeHint() const
{
    const QFontMetricsF metrics(bodyFont(12));
    int height = qCeil(metrics.height());
    if (m_trailing)
        height = std::max(height, m_trailing->sizeHint().height());
    return QSize(qCeil(metrics.horizontalAdvance(m_text.path + m_text.title)), height);
}

QSize PageBreadcrumb::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the line, since the text elides.
    return QSize(0, sizeHint().height());
}

QRectF PageBreadcrumb::textRect() const
{
    const double width = m_trailing ? this->width() / 2.0 : this->width();
    return QRectF(0, 0, width, height());
}

void PageBreadcrumb::resizeEvent(QResizeEvent *)
{
    if (!m_trailingArea)
        return;
    // In a 600 px header a 400 px control gets a 300 px viewport and is scrolled by 100; a 200 px
    // one sits at 300 to 500.
    const int half = width() / 2;
    const int wanted = m_trailing->sizeHint().width();
    m_trailing->resize(wanted, height());
    m_trailingArea->setGeometry(half, 0, std::min(wanted, width() - half), height());
    // Wider than the half: its right end stays in sight.
    m_trailingArea->horizontalScrollBar()->setValue(
        m_trailingArea->horizontalScrollBar()->maximum());
}

void PageBreadcrumb::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = bodyFont(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF area = textRect();
    const QString whole = m_text.path + m_text.title;
    const QString shown = metrics.elidedText(whole, Qt::ElideRight, area.width());
    // The path part in the muted colour, whatever of the title fits in the secondary colour.
    const QString pathShown = shown.left(std::min<qsizetype>(shown.size(), m_text.path.size()));
    // With the path "yourtavrino/board" (17 characters), "yourtavrino/bo…" is shorter and is drawn
    // muted as a whole, while "yourtavrino/board/N…" is split after the 17th.
    const bool pathCut = shown.size() <= m_text.path.size() && shown != m_text.path;
    painter.setPen(theme.palette.textMuted);
    const QString first = pathCut ? shown : pathShown;
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!pathCut && shown.size() > m_text.path.size()) {
        const double x = metrics.horizontalAdvance(m_text.path);
        painter.setPen(theme.palette.textSecondary);
        painter.drawText(area.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            shown.mid(m_text.path.size()));
    }
}

} // namespace tav::ui
