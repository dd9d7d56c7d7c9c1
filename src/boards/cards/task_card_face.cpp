/*
 * Measures a card from top to bottom once, stores the positions, and later paints from them
 * without measuring the layout again. The full constructor wraps the texts, while the estimate
 * walks the same steps with guessed line counts, so a change to one must be made in the other.
 * Painting relies on the stored state matching the stored layout, and isLaidOutFor decides whether
 * a face can be kept for new inputs. The ghost is a shorter variant with its own layout. Fonts and
 * blurred shadows are shared by all faces through function statics, without any locking.
 */
#include "boards/cards/task_card_face.h"

#include "boards/logic/card_face_rules.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/typography.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tav::boards {

using namespace cardface;

namespace {

constexpr char32_t kGripGlyph = 0xF343;
constexpr char32_t kDueGlyph = 0xF221;
constexpr char32_t kCommentGlyph = 0xF3CE;
constexpr char32_t kChecklistGlyph = 0xF1F2;
constexpr char32_t kCheckGlyph = 0xF1EE;
// 14 for the grip and 6 of air. Only a hovered title gives up these 20 pixels, so hovering can
// wrap it differently and change the card's height.
constexpr double kGripReserve = kGrip + 6;
constexpr double kChipPadX = 6;
constexpr double kChipPadY = 2;
constexpr double kMetaIcon = 12;

// Built on the first call and copied afterwards. Layout and painting have to take the same font,
// or the measured heights no longer fit the text.
QFont titleFont()
{
    static const QFont font = ui::bodyFont(13, 500);
    return font;
}
QFont descriptionFont()
{
    static const QFont font = ui::bodyFont(11);
    return font;
}
QFont chipFont()
{
    static const QFont font = ui::bodyFont(10, 500);
    return font;
}
QFont metaFont()
{
    static const QFont font = ui::bodyFont(10);
    return font;
}

double lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

// The label bars wrapped into the width, from the top-left corner.
QList<QRectF> layOutBars(qsizetype count, double left, double top, double width, double &bottom)
{
    QList<QRectF> bars;
    double x = left;
    double y = top;
    for (qsizetype i = 0; i < count; ++i) {
        // The test on x lets a row's first bar stay even when the width is smaller than a bar, so
        // no row is left empty. The 0.01 absorbs rounding: three bars need 3 * 28 + 2 * 4 = 92 and
        // fit a width of 92, while a fourth would start at 96 and goes to the next row, 10 lower.
        if (x > left && x + kBarWidth > left + width + 0.01) {
            x = left;
            y += kBarHeight + kBarGap;
        }
        bars.append(QRectF(x, y, kBarWidth, kBarHeight));
        x += kBarWidth + kBarGap;
    }
    // Without bars the bottom equals the top, so nothing is added to the height.
    bottom = bars.isEmpty() ? top : y + kBarHeight;
    return bars;
}

void fillBar(QPainter &painter, const QRectF &bar, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(bar, 3, 3);
    painter.fillPath(path, color);
}

} // namespace

TaskCardFace::TaskCardFace(const model::Task &task, const CardFaceState &state, double width)
    : m_task(task)
    , m_state(state)
    , m_width(width)
{
    // The floor of 20 leaves the texts a usable line width on a very narrow card.
    const double inner = std::max(20.0, width - 2 * kPadding);
    double y = kPadding;
    if (!state.labelColors.isEmpty()) {
        double bottom = y;
        m_bars = layOutBars(state.labelColors.size(), kPadding, y, inner, bottom);
        y = bottom + 8;
    }
    m_titleTop = y;
    // The title moves right as the check appears: 12 when hidden, 12 + 0.5 * 23 = 23.5 halfway, 35
    // when shown. The title width shrinks by as much, so a step of the reveal needs a new layout.
    m_titleLeft = kPadding + state.checkReveal * (kCheck + kCheckGap);
    const double titleWidth
        = std::max(20.0, width - kPadding - m_titleLeft - (state.hovered ? kGripReserve : 0));
    m_title = WrappedText(task.title, titleFont(), titleWidth);
    // An empty title still takes one line, and the row grows to the check's height as soon as the
    // check begins to show.
    double rowHeight = std::max(m_title.height(), lineHeight(titleFont()));
    if (state.checkReveal > 0)
        rowHeight = std::max(rowHeight, kCheck);
    y += rowHeight;
    if (task.description && !task.description->isEmpty()) {
        y += 6;
        m_descriptionTop = y;
        m_description = WrappedText(*task.description, descriptionFont(), inner, 2);
        y += m_description.height();
    }
    // The meta row is counted without a condition because the priority chip is painted on every
    // card.
    y += 8;
    m_metaTop = y;
    m_metaHeight = std::max(lineHeight(chipFont()) + 2 * kChipPadY, kMetaIcon);
    y += m_metaHeight + kPadding;
    // Rounded up to whole pixels, so the bottom padding never loses a fraction.
    m_height = std::ceil(y);
}

TaskCardFace TaskCardFace::estimate(
    const model::Task &task, const CardFaceState &state, double width)
{
    TaskCardFace face;
    face.m_task = task;
    face.m_state = state;
    face.m_width = width;
    // This flag makes isLaidOutFor refuse the face, so an estimate is not mistaken for a finished
    // layout. The title and description stay without a text layout, and drawing them does nothing.
    face.m_estimate = true;
    const double inner = std::max(20.0, width - 2 * kPadding);
    double y = kPadding;
    if (!state.labelColors.isEmpty()) {
        double bottom = y;
        face.m_bars = layOutBars(state.labelColors.size(), kPadding, y, inner, bottom);
        y = bottom + 8;
    }
    face.m_titleTop = y;
    face.m_titleLeft = kPadding + state.checkReveal * (kCheck + kCheckGap);
    const double titleWidth
        = std::max(20.0, width - kPadding - face.m_titleLeft - (state.hovered ? kGripReserve : 0));
    // Lines of a text from its length in average characters.
    const auto lines = [](const QString &text, const QFont &font, double lineWidth) {
        const double advance = std::max(1.0, QFontMetricsF(font).averageCharWidth());
        double count = 0;
        // Each line break starts a new count and an empty part still takes a line. For example, 50
        // characters of 7 pixels on a line of 200 give 350 / 200 = 1.75, so 2 lines; word
        // boundaries are not considered.
        for (const QString &part : text.split(QLatin1Char('\n')))
            count += std::max(1.0, std::ceil(part.size() * advance / lineWidth));
        return count;
    };
    double rowHeight = lines(task.title, titleFont(), titleWidth) * lineHeight(titleFont());
    if (state.checkReveal > 0)
        rowHeight = std::max(rowHeight, kCheck);
    y += rowHeight;
    if (task.description && !task.description->isEmpty()) {
        y += 6;
        face.m_descriptionTop = y;
        // Capped at 2 like the wrapped description in the constructor, otherwise a long text would
        // reserve far more height than the real face takes.
        y += std::min(2.0, lines(*task.description, descriptionFont(), inner))
            * lineHeight(descriptionFont());
    }
    y += 8;
    face.m_metaTop = y;
    face.m_metaHeight = std::max(lineHeight(chipFont()) + 2 * kChipPadY, kMetaIcon);
    y += face.m_metaHeight + kPadding;
    face.m_height = std::ceil(y);
    return face;
}

bool TaskCardFace::isLaidOutFor(
    const model::Task &task, const CardFaceState &state, double width) const
{
    // Only what the face shows counts: a card renumbered by a drop keeps its layout.
    return !m_estimate && m_width == width && m_state == state && m_task.title == task.title
        && m_task.description == task.description && m_task.priority == task.priority
        && m_task.deadline == task.deadline
        && m_task.completedAt.has_value() == task.completedAt.has_value()
        && m_task.comments.size() == task.comments.size()
        && checklistProgress(m_task.checklists) == checklistProgress(task.checklists);
}

QRectF TaskCardFace::checkRect() const
{
    if (m_state.checkReveal <= 0)
        return {};
    // Centred on the title's first line, not on the whole row, so the check stays at the top
    // beside a title of several lines.
    const double top = m_titleTop + (lineHeight(titleFont()) - kCheck) / 2;
    // The check slides in with the row's growing room.
    const double left = kPadding - (1 - m_state.checkReveal) * (kCheck + kCheckGap);
    // At a reveal of 0.5 the left edge is 12 - 0.5 * 23 = 0.5, and at 1 it reaches 12. What still
    // lies left of the padding is cut off by the clip in paint.
    return QRectF(left, top, kCheck, kCheck);
}

QColor TaskCardFace::borderColor(const ui::AppTheme &theme, const CardFaceState &state)
{
    if (state.presenceBorder)
        return *state.presenceBorder;
    return state.hovered ? theme.palette.borderStrong : theme.palette.border;
}

QColor TaskCardFace::titleColor(const ui::AppTheme &theme, double doneLevel)
{
    // The clamp keeps a level outside 0 to 1 from running past either colour.
    return ui::mix(theme.palette.text, theme.palette.textMuted, std::clamp(doneLevel, 0.0, 1.0));
}

void TaskCardFace::paint(QPainter &painter, const QPointF &origin, const ui::AppTheme &theme,
    const QColor &border, bool paintCheck) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_width, m_height);
    // Shadows go first because the filled frame must cover their middle.
    paintCardShadows(painter, box, m_state.isFeedback, theme);
    QPainterPath frame;
    // The inset of half a pixel centres the 1 pixel line inside the outermost pixels instead of
    // spreading it over the card's edge.
    frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(frame, theme.palette.card);
    painter.setPen(QPen(border, 1));
    painter.drawPath(frame);

    // Bars and label colours have the same count, since the bars were laid out from this very
    // state.
    for (qsizetype i = 0; i < m_bars.size(); ++i)
        fillBar(painter, m_bars[i], m_state.labelColors[i]);

    // Title row.
    painter.save();
    // The clip begins at the padding so that the check appears from behind it while sliding in. It
    // is lifted again before the title is drawn.
    painter.setClipRect(QRectF(kPadding, m_titleTop - 2, m_width - kPadding, m_height));
    // With paintCheck off the check is left out but its room stays, because the title's position
    // was fixed by the layout.
    if (paintCheck && m_state.checkReveal > 0) {
        const QRectF check = checkRect();
        const bool done = m_task.completedAt.has_value();
        painter.setBrush(done ? QColor::fromRgba(kDoneGreen) : QColor(Qt::transparent));
        painter.setPen(QPen(done ? QColor::fromRgba(kDoneGreen) : theme.palette.textMuted, 1.5));
        // Inset by half the 1.5 pen width, which keeps the ring within its rectangle.
        painter.drawEllipse(check.adjusted(0.75, 0.75, -0.75, -0.75));
        if (done)
            ui::drawGlyph(painter, check, kCheckGlyph, 10, Qt::white);
    }
    painter.restore();
    m_title.draw(painter, QPointF(m_titleLeft, m_titleTop), titleColor(theme, m_state.doneLevel));
    if (m_state.hovered)
        ui::drawGlyph(painter,
            QRectF(m_width - kPadding - kGrip, m_titleTop, kGrip, lineHeight(titleFont())),
            kGripGlyph, kGrip, theme.palette.textMuted);

    // Description and meta row, faded grey when done.
    const double v = m_state.doneLevel;
    const auto faded = [v](const QColor &c) { return doneFadeColor(c, v); };
    painter.save();
    // Multiplied into the opacity already set, so a caller that paints the whole card translucent
    // keeps its effect.
    painter.setOpacity(painter.opacity() * doneFadeOpacity(v));
    if (!m_description.isEmpty())
        m_description.draw(
            painter, QPointF(kPadding, m_descriptionTop), faded(theme.palette.textMuted));

    double x = kPadding;
    const double midY = m_metaTop + m_metaHeight / 2;
    {
        const QColor color = priorityColor(m_task.priority).value_or(theme.palette.textMuted);
        const QFontMetricsF fm(chipFont());
        const double w = fm.horizontalAdvance(m_task.priority) + 2 * kChipPadX;
        const QRectF chip(x, m_metaTop, w, m_metaHeight);
        QPainterPath path;
        path.addRoundedRect(chip, 4, 4);
        // The tint takes a tenth of the colour's own alpha: a colour at alpha 0.5 gives 0.05.
        painter.fillPath(path, faded(ui::withOpacity(color, 0.10 * color.alphaF())));
        painter.setFont(chipFont());
        painter.setPen(faded(color));
        painter.drawText(chip, Qt::AlignCenter, m_task.priority);
        x = chip.right();
    }
    // Each call advances x past what it drew, so the order of the calls is the order on the card
    // and an absent item leaves no gap. The first item starts 8 after the priority chip.
    const auto metaItem = [&](char32_t glyph, const QString &text, const QColor &color) {
        x += 8;
        ui::drawGlyph(painter, QRectF(x, midY - kMetaIcon / 2, kMetaIcon, kMetaIcon), glyph,
            kMetaIcon, faded(color));
        x += kMetaIcon + 4;
        painter.setFont(metaFont());
        painter.setPen(faded(color));
        const double w = QFontMetricsF(metaFont()).horizontalAdvance(text);
        // The extra pixel keeps rounding from cutting the last character; x advances by the
        // measured width alone.
        painter.drawText(
            QRectF(x, m_metaTop, w + 1, m_metaHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w;
    };
    if (m_task.deadline)
        metaItem(kDueGlyph, dueDateText(*m_task.deadline), theme.palette.textMuted);
    if (!m_task.comments.isEmpty())
        metaItem(kCommentGlyph, QString::number(m_task.comments.size()), theme.palette.textMuted);
    const ChecklistProgress progress = checklistProgress(m_task.checklists);
    // A task whose checklists add up to no entries shows no progress instead of 0/0.
    if (progress.total > 0)
        metaItem(kChecklistGlyph, QStringLiteral("%1/%2").arg(progress.done).arg(progress.total),
            progress.complete() ? QColor::fromRgba(kDoneGreen) : theme.palette.textMuted);
    painter.restore();

    // Drawn last, over the face, and after the restore above so that the done fade does not weaken
    // it.
    ui::themedBorder(theme, kRadius).paint(painter, box);
    painter.restore();
}

CardGhost::CardGhost(const model::Task &task, const QList<QColor> &labelColors, double width)
    : m_labels(labelColors)
    , m_width(width)
{
    const double inner = std::max(20.0, width - 2 * kPadding);
    double y = kPadding;
    if (!labelColors.isEmpty()) {
        double bottom = y;
        m_bars = layOutBars(labelColors.size(), kPadding, y, inner, bottom);
        y = bottom + 8;
    }
    m_titleTop = y;
    m_title = WrappedText(task.title, titleFont(), inner, 2);
    // The ghost has no description or meta row, so its height ends after at most two title lines
    // and the padding.
    y += std::max(m_title.height(), lineHeight(titleFont())) + kPadding;
    m_height = std::ceil(y);
}

void CardGhost::paint(QPainter &painter, const QPointF &origin, const ui::AppTheme &theme) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales the painter's current opacity, so the ghost also follows a fade of its surroundings.
    painter.setOpacity(painter.opacity() * 0.45);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.5, 0.5, m_width - 1, m_height - 1), kRadius, kRadius);
    painter.fillPath(frame, theme.palette.card);
    painter.setPen(QPen(theme.palette.borderStrong, 1));
    painter.drawPath(frame);
    for (qsizetype i = 0; i < m_bars.size(); ++i)
        fillBar(painter, m_bars[i], m_labels[i]);
    m_title.draw(painter, QPointF(kPadding, m_titleTop), theme.palette.text);
    painter.restore();
}

void paintCardShadows(
    QPainter &painter, const QRectF &box, bool dragImage, const ui::AppTheme &theme)
{
    // Dark palettes show cards without these shadows.
    if (theme.palette.isDark)
        return;
    const QList<ui::BoxShadow> shadows = dragImage
        ? QList<ui::BoxShadow> {{QColor(0, 0, 0, 51), QPointF(0, 2), 4, 0},
            {QColor(0, 0, 0, 31), QPointF(0, 16), 40, 0}}
        : QList<ui::BoxShadow> {{QColor(0, 0, 0, 51), QPointF(0, 1), 2, 0},
            {QColor(0, 0, 0, 26), QPointF(0, 4), 12, 0}};
    // Blurring is costly and most cards share a few sizes: each size is blurred once.
    static QCache<QString, QImage> cache(200);
    // The image is larger than the card on each side to hold the blur: 80 for a blur of 40, and 32
    // for a blur of 12.
    const int margin = dragImage ? 80 : 32;
    const QSize size(qCeil(box.width()), qCeil(box.height()));
    // The drag flag is part of the key because both looks can occur at one size. The theme is not,
    // since the shadow colours are fixed. Fractional sizes share an entry: 240.2 and 240.9 both
    // become 241.
    const QString key
        = QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(dragImage);
    QImage *image = cache.object(key);
    if (!image) {
        image
            = new QImage(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter p(image);
        ui::paintBoxShadows(
            p, QRectF(margin, margin, size.width(), size.height()), kRadius, shadows);
        p.end();
        // The painter has to be finished before the cache takes ownership. An entry costs 1 of
        // 200, so inserting may drop older images but not this one, and the pointer stays valid
        // for the drawing below.
        cache.insert(key, image);
    }
    painter.drawImage(box.topLeft() - QPointF(margin, margin), *image);
}

} // namespace tav::boards
