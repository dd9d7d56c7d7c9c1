/*
 * Builds the widgets that settings pages are put together from, some from layouts and child
 * widgets, others painted by hand. Containers take over the widgets handed to them by becoming
 * their parent. Painted parts look up the theme each time they paint, so a colour left unset
 * follows the theme while a given one stays fixed. Buttons and chips measure their text once, when
 * constructed, and fix their size to it; their painting relies on the same fonts and insets as
 * that measurement.
 */
#include "settings/window/settings_blocks.h"

#include "ui/text/text_block.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tav::settings {

namespace {

// The title of a block with its badge.
class BlockTitle : public QWidget
{
public:
    // Takes the full width but a fixed height, so a block's title line is as tall with a badge as
    // without one.
    BlockTitle(const SettingsBlock::Heading &heading, QWidget *parent)
        : QWidget(parent)
        , m_heading(heading)
    {
        setFixedHeight(18);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = ui::bodyFont(12.5, 700);
        painter.setFont(font);
        painter.setPen(m_heading.titleColor.value_or(theme.palette.text));
        const double titleWidth = QFontMetricsF(font).horizontalAdvance(m_heading.title);
        // The extra pixel is slack against rounding, since text is clipped to this rectangle. The
        // title is not shortened when the widget is narrower than it.
        painter.drawText(QRectF(0, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
            m_heading.title);
        if (!m_heading.badge)
            return;
        const QFont badgeFont = ui::bodyFont(9.5, 700);
        // The text is centred in the badge, so the added 10 gives 5 on each side.
        const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(*m_heading.badge) + 10;
        // The badge follows the measured title by 8. At a height of 18 its top is (18 - 16) / 2 =
        // 1.
        const QRectF badge(titleWidth + 8, (height() - 16) / 2.0, badgeWidth, 16);
        const QColor accent = ui::effectiveAccentColor(theme);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(accent, 0.12));
        painter.drawRoundedRect(badge, 4, 4);
        painter.setFont(badgeFont);
        painter.setPen(accent);
        painter.drawText(badge, Qt::AlignCenter, *m_heading.badge);
    }

private:
    SettingsBlock::Heading m_heading;
};

} // namespace

// The content must not be null: it is used without a check. The heading is kept here for
// heading(), while the title widget paints from its own copy.
SettingsBlock::SettingsBlock(const Heading &heading, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_heading(heading)
    , m_content(content)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BlockTitle(heading, this));
    // The gap of 3 belongs to the description, so a block without one has its content 12 below the
    // title.
    if (heading.description) {
        column->addSpacing(3);
        column->addWidget(new ui::TextBlock(
            *heading.description, ui::bodyFont(11.5), 1.4,
            [](const ui::AppTheme &t) { return t.palette.textSecondary; }, Qt::AlignLeft, this));
    }
    column->addSpacing(12);
    // From here on the block owns the content and deletes it along with itself.
    content->setParent(this);
    column->addWidget(content);
}

// Installs an empty column that callers fill through column(). With a margin of 0 the children
// reach the card's edge and may paint over its border.
SettingsCard::SettingsCard(int margin, std::optional<QColor> border, QWidget *parent)
    : QWidget(parent)
    , m_border(border)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(0);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The palette's border is chosen at paint time rather than stored, so it changes with the
    // theme.
    painter.setPen(QPen(m_border.value_or(theme.palette.border), 1));
    painter.setBrush(theme.palette.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The trailing control may be null; the texts then take the whole row. If given, it becomes a
// child of the row and is deleted with it.
SettingsRow::SettingsRow(
    const QString &title, const QString &description, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new ui::TextBlock(
        title, ui::bodyFont(12.5, 700), 1.3, [](const ui::AppTheme &t) { return t.palette.text; },
        Qt::AlignLeft, this));
    texts->addWidget(new ui::TextBlock(
        description, ui::bodyFont(11.5), 1.5,
        [](const ui::AppTheme &t) { return t.palette.textSecondary; }, Qt::AlignLeft, this));
    // Stretch 1 here against 0 for the control gives all spare width to the texts, which pushes
    // the control to the right edge.
    row->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

SettingsDivider::SettingsDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.border);
}

// The tap callback goes straight to TapTarget; this class adds only the look and the size.
SettingsButton::SettingsButton(char32_t icon, const QString &label,
    model::SettingsButtonStyle style, std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(label)
    , m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    // Must come after m_label is set, because the size is measured from it. The class is named
    // because a virtual call from a constructor would not reach a subclass's override anyway.
    setFixedSize(SettingsButton::sizeHint());
}

QColor SettingsButton::foreground() const
{
    return m_style == model::SettingsButtonStyle::danger ? kDangerRed
                                                         : ui::appThemeOf(this).palette.text;
}

// The width is the left inset 14, icon 14, gap 7, label and right inset 14. A label of 60.2 gives
// 109.2, rounded up to 110 so that the fraction is not cut off. The font and insets have to match
// paintEvent().
QSize SettingsButton::sizeHint() const
{
    const double label = QFontMetricsF(ui::bodyFont(12, 700)).horizontalAdvance(m_label);
    return QSize(static_cast<int>(std::ceil(14 + 14 + 7 + label + 14)), 34);
}

void SettingsButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fg = foreground();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(
        QPen(m_style == model::SettingsButtonStyle::danger ? kDangerRed : theme.palette.border, 1));
    // The hover tint is made from the foreground, so a danger button is tinted red and the others
    // in the text colour.
    painter.setBrush(isHovered() ? ui::withOpacity(fg, 0.08) : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 8, 8);
    ui::drawGlyph(painter, QRectF(14, 0, 14, height()), m_icon, 14, fg);
    painter.setFont(ui::bodyFont(12, 700));
    painter.setPen(fg);
    // The label starts at 35, after the inset, the icon and the gap counted in sizeHint().
    painter.drawText(
        QRectF(14 + 14 + 7, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// Adds 7 on each side of the text, but never goes below 22: a text 5 wide gives 22 and one 30 wide
// gives 44. The font has to be the one paintValueChip() draws with.
double valueChipWidth(const QString &text)
{
    return std::max(22.0, QFontMetricsF(ui::bodyFont(11, 600)).horizontalAdvance(text) + 14);
}

// Paints a chip into any painter, so other widgets can draw one without a child widget. The box is
// taken as given and the text is not shortened, so callers size the box with valueChipWidth().
void paintValueChip(QPainter &painter, const QRectF &box, const QString &text,
    const ValueChipLook &look, const ui::AppTheme &theme)
{
    // Saving and restoring gives the caller back its own pen, brush, font and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(theme.palette.raised);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setFont(ui::bodyFont(11, 600));
    painter.setPen(look.text);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

SettingsValueChip::SettingsValueChip(
    const QString &text, std::optional<QColor> color, std::optional<QColor> border, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_border(border)
{
    // Measured once from m_text, which has no setter, so the size stays right for the chip's
    // lifetime.
    setFixedSize(SettingsValueChip::sizeHint());
}

QSize SettingsValueChip::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(valueChipWidth(m_text))), 22);
}

void SettingsValueChip::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    // Unset colours are filled in from the current theme here, not in the constructor, so they
    // follow a theme change.
    paintValueChip(painter, QRectF(rect()), m_text,
        ValueChipLook {
            m_color.value_or(theme.palette.text), m_border.value_or(theme.palette.border)},
        theme);
}

} // namespace tav::settings
