/*
 * Draws plain text wrapped to the widget's width, with the mentions in it set off by weight and
 * colour. setContent() turns text and members into spans, formats() turns the spans into layout
 * formats, and layOut() places the lines both for measuring and for painting, so the height told
 * to the parent layout matches what is drawn. Measured heights are kept by width until the content
 * changes.
 */
#include "boards/details/mention_text.h"

#include "boards/logic/mentions.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace tav::boards {

namespace {

constexpr double kPixels = 13;
constexpr double kLineHeight = 1.4;

} // namespace

MentionText::MentionText(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MentionText::setContent(const QString &text, const QList<model::SpaceMember> &members)
{
    if (m_text == text && m_members == members)
        return;
    m_text = text;
    m_members = members;
    // Changed members alone also make the heights stale, since bold mentions are wider and can
    // move line breaks.
    m_heights.clear();
    m_runs.clear();
    for (const MentionRun &run : mentionRuns(m_text, m_members))
        if (run.mention)
            m_runs << MentionRunSpan {int(run.start), int(run.length)};
    updateGeometry();
    update();
}

QList<QTextLayout::FormatRange> MentionText::formats() const
{
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat format;
    format.setFontWeight(700);
    // Only the spans are stored; the accent is read at each call, so a changed theme needs no new
    // spans.
    format.setForeground(ui::effectiveAccentColor(ui::appThemeOf(this)));
    for (const MentionRunSpan &run : m_runs)
        formats << QTextLayout::FormatRange {run.start, run.length, format};
    return formats;
}

double MentionText::layOut(QTextLayout &layout, double width) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(ui::bodyFont(kPixels));
    layout.setFormats(formats());
    // 13 * 1.4 = 18.2 is rounded up to 19, so each line starts on a whole pixel step and three
    // lines are 57 px high.
    const double lineHeight = std::ceil(kPixels * kLineHeight);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // The line's natural height is centred in its 19 px step.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    return y;
}

int MentionText::heightForWidth(int width) const
{
    const auto kept = m_heights.constFind(width);
    if (kept != m_heights.constEnd())
        return *kept;
    // Line breaks of the text become line separators for the layout.
    QTextLayout layout(QString(m_text).replace(QLatin1Char('\n'), QChar::LineSeparator));
    const int height = int(std::ceil(layOut(layout, width)));
    // A few widths are asked for again and again (with and without the list's scroll bar, say).
    if (m_heights.size() >= 8)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize MentionText::sizeHint() const
{
    // Before the first layout has given a width, 260 stands in for it.
    const int w = width() > 0 ? width() : 260;
    return {w, heightForWidth(w)};
}

void MentionText::paintEvent(QPaintEvent *)
{
    // One character replaces one, so the starts and lengths of the mention runs still fit.
    QTextLayout layout(QString(m_text).replace(QLatin1Char('\n'), QChar::LineSeparator));
    layOut(layout, width());
    QPainter painter(this);
    painter.setPen(ui::appThemeOf(this).palette.text);
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace tav::boards
