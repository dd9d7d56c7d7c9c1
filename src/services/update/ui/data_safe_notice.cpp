/*
 * Paints a rounded card with a reassuring text and, at its bottom, a row showing the data folder's
 * path. The widget has no child widgets: one rectangle computed from the current size serves both
 * the drawing and the click test. A left click in it puts the path on the clipboard, sets a flag
 * and asks for a repaint, which then draws the confirmation in place of the path.
 */
#include "services/update/ui/data_safe_notice.h"

#include "services/update/ui/update_view_rules.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tav::update::ui {

namespace {

constexpr int kPadding = 16;
const QString kTitle = QStringLiteral("Nothing of yours is gone.");
const QString kBody
    = QStringLiteral("Your brainstorms, boards and week plans stay on this computer "
                     "and open again as soon as the new version is installed.");

// The application's body face is monospaced.
QFont monoFont()
{
    return ::tav::ui::bodyFont(12);
}

} // namespace

DataSafeNotice::DataSafeNotice(const QString &dataDirectory, QWidget *parent)
    : QWidget(parent)
    , m_path(dataDirectory)
{
    setObjectName(QStringLiteral("dataSafeNotice"));
    // At this height the body text starts at y = 38 and the path row at 150 - 16 - 34 = 100, which
    // leaves 62 pixels for the wrapped text.
    setMinimumHeight(150);
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
}

QString DataSafeNotice::rowText() const
{
    return m_copied ? QStringLiteral("Path copied") : m_path;
}

void DataSafeNotice::copyPath()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_path);
    // Nothing sets the flag back, so later clicks copy again but leave the row's look unchanged.
    m_copied = true;
    update();
}

QRect DataSafeNotice::pathRow() const
{
    // Measured from the bottom edge: a notice of 400 by 150 gives x 16, y 100, width 368, height
    // 34.
    return QRect(kPadding, height() - kPadding - 34, width() - 2 * kPadding, 34);
}

void DataSafeNotice::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && pathRow().contains(event->position().toPoint()))
        copyPath();
}

void DataSafeNotice::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen one pixel wide is centred on its path; the inset of half a pixel puts the border on
    // whole pixels inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(box, theme.palette.card);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(box);

    const QRect text(kPadding, kPadding, width() - 2 * kPadding, height());
    painter.setPen(theme.palette.text);
    painter.setFont(::tav::ui::bodyFont(13, 700));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, kTitle);
    painter.setPen(theme.palette.textSecondary);
    painter.setFont(::tav::ui::bodyFont(13));
    painter.drawText(
        text.adjusted(0, 22, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, kBody);

    const QRect row = pathRow();
    const QColor accent = ::tav::ui::effectiveAccentColor(theme);
    painter.setFont(::tav::ui::iconFont(14));
    painter.setPen(m_copied ? accent : theme.palette.textMuted);
    const char32_t icon = m_copied ? kCheckIcon : kCopyIcon;
    painter.drawText(QRect(row.left(), row.top(), 18, row.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QString::fromUcs4(&icon, 1));
    // The icon takes 18 pixels, so starting at 24 leaves a gap of 6.
    const QRect label = row.adjusted(24, 0, 0, 0);
    if (m_copied) {
        painter.setFont(::tav::ui::bodyFont(12, 600));
        painter.setPen(theme.palette.text);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, rowText());
        return;
    }
    // At most two lines of the path, the second cut with an ellipsis.
    const QFont mono = monoFont();
    painter.setFont(mono);
    painter.setPen(theme.palette.textSecondary);
    const QFontMetricsF metrics(mono);
    QTextLayout layout(m_path, mono);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(label.width());
        // The first line takes what fits, the second takes all the rest (-1), so that there is
        // something to cut. If 40 of 100 characters fit, the second holds the other 60 until it is
        // elided. A path that fits in one line ends the loop at the invalid second line.
        lines.append(m_path.mid(line.textStart(), i == 0 ? line.textLength() : -1));
    }
    layout.endLayout();
    if (lines.size() == 2)
        lines[1] = metrics.elidedText(lines[1], Qt::ElideRight, label.width());
    const qreal lineHeight = metrics.height();
    // Centres the block, then moves down to the first baseline, which is where drawText places
    // text at a point. With centre 116, line height 16, ascent 12 and two lines, the baselines are
    // 116 - 16 + 12 = 112 and 128.
    qreal y = label.center().y() - lineHeight * lines.size() / 2 + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(QPointF(label.left(), y), line);
        y += lineHeight;
    }
}

} // namespace tav::update::ui
