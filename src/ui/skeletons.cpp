/*
 * Builds loading placeholders from painted frames and SkeletonBlock widgets arranged by box
 * layouts. The two board skeletons are complete after their constructors and leave resizing to
 * their layouts. AppSkeleton has no layout of its own: resizeEvent places its three children by
 * hand and paintEvent draws the page and top bar behind them. The bar height of 52 is therefore
 * repeated in its constructor, resizeEvent and paintEvent, and these must change together. Frame
 * colours are fetched from the theme at each paint and not stored.
 */
#include "ui/skeletons.h"

#include "ui/shadows.h"
#include "ui/skeleton_block.h"
#include "ui/themed_border.h"
#include "ui/view_context.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::ui {
namespace {

// Given as the width of blocks that are added without an alignment, so the column can stretch
// them; blocks with a real width are added with one.
constexpr double kFull = -1;

} // namespace

SkeletonPanel::SkeletonPanel(Fill fill, double radius, bool floating, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
    , m_floating(floating)
{ }

void SkeletonPanel::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget cannot paint outside its own rectangle, so a floating panel shrinks its box and
    // leaves the rim to the shadows.
    const int m = m_floating ? kShadowMargin : 0;
    const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
    // Shadows come first so that the fill is painted over them.
    if (m_floating)
        paintBoxShadows(painter, box, m_radius, theme.cardShadows());
    const QColor fill = m_fill == Fill::page ? theme.palette.page
        : m_fill == Fill::panel              ? theme.palette.panel
                                             : theme.palette.bar;
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(fill);
    // A 1 px pen is centred on its path. Moving the path in by half a pixel puts the stroke on
    // whole pixels inside the box instead of blurring it over two.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    if (m_floating)
        themedBorder(theme, m_radius).paint(painter, box);
}

BoardColumnSkeleton::BoardColumnSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setMaximumWidth(280);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new SkeletonPanel(SkeletonPanel::Fill::panel, 10, false, this);
    // The top alignment keeps the panel at the height of its content; the stretch added last takes
    // the rest.
    outer->addWidget(panel, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(new SkeletonBlock(100, 14, 6), 0, Qt::AlignLeft);
    column->addSpacing(16);
    column->addWidget(new SkeletonBlock(kFull, 54, 8));
    column->addSpacing(8);
    column->addWidget(new SkeletonBlock(kFull, 72, 8));
    column->addSpacing(8);
    column->addWidget(new SkeletonBlock(kFull, 54, 8));
    outer->addStretch(1);
}

BoardSkeleton::BoardSkeleton(int leftInset, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(leftInset, 24, 32, 32);
    row->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new SkeletonPanel(SkeletonPanel::Fill::panel, 10, false, this);
        panel->setFixedWidth(300);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);
        column->addWidget(new SkeletonBlock(90, 12, 6), 0, Qt::AlignLeft);
        column->addSpacing(14);
        // The first column gets three cards and the others two. The gap follows the last card as
        // well, so 8 + 12 = 20 px remain below it.
        for (int card = 0; card < (i == 0 ? 3 : 2); ++card) {
            column->addWidget(new SkeletonBlock(kFull, 56, 8));
            column->addSpacing(8);
        }
        row->addWidget(panel, 0, Qt::AlignTop);
    }
    // Takes the spare width, so the columns stay at the left. They need 3 * 300 + 2 * 12 = 924 px
    // besides the margins.
    row->addStretch(1);
}

AppSkeleton::AppSkeleton(QWidget *parent)
    : QWidget(parent)
{
    m_bar = new QWidget(this);
    m_bar->setFixedHeight(52);
    auto *bar = new QHBoxLayout(m_bar);
    // The bottom margin of 1 leaves out the divider row that paintEvent draws, so the blocks are
    // centred in the 51 px above it.
    bar->setContentsMargins(16, 0, 16, 1);
    bar->addWidget(new SkeletonBlock(96, 16, 6), 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(new SkeletonBlock(120, 16, 6), 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(new SkeletonBlock(76, 22, 7), 0, Qt::AlignVCenter);

    m_columns = new QWidget(this);
    auto *columns = new QHBoxLayout(m_columns);
    columns->setContentsMargins(80, 24, 32, 32);
    columns->setSpacing(16);
    // The columns are created without a parent and get m_columns as theirs through the layout.
    // Equal stretch shares the width until each reaches its maximum.
    for (int i = 0; i < 3; ++i)
        columns->addWidget(new BoardColumnSkeleton, 1);

    auto *strip = new SkeletonPanel(SkeletonPanel::Fill::bar, 14, true, this);
    m_strip = strip;
    auto *blocks = new QVBoxLayout(strip);
    const int m = SkeletonPanel::kShadowMargin;
    // Counted from the widget's edge, so the shadow margin is added to the 8 px padding inside the
    // painted box. That leaves 56 - 2 * 8 = 40 px, exactly a block's width.
    blocks->setContentsMargins(m + 8, m + 8, m + 8, m + 8);
    blocks->setSpacing(0);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    blocks->addSpacing(4);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    blocks->addSpacing(4);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    blocks->addSpacing(13);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    // The height hint is only right once all blocks are in the layout. The width is 56 + 128 =
    // 184, of which 56 is the visible box.
    strip->setFixedSize(56 + 2 * m, strip->sizeHint().height());
    // The strip's shadow margin overlaps the bar and the columns, so it must lie above both.
    strip->raise();
}

void AppSkeleton::resizeEvent(QResizeEvent *)
{
    m_bar->setGeometry(0, 0, width(), 52);
    m_columns->setGeometry(0, 52, width(), height() - 52);
    const int m = SkeletonPanel::kShadowMargin;
    // The margin is subtracted so that the visible box, not the widget, lands at (12, 64); the
    // widget itself sits at (-52, 0). The box ends at x = 68, clear of the columns' inset of 80.
    m_strip->move(12 - m, 52 + 12 - m);
}

void AppSkeleton::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    // Each fill covers part of the one before: the bar lies over the page, and the divider over
    // the bar's last row, y = 51.
    painter.fillRect(rect(), theme.palette.page);
    painter.fillRect(QRect(0, 0, width(), 52), theme.palette.bar);
    painter.fillRect(QRect(0, 51, width(), 1), theme.palette.border);
}

} // namespace tav::ui
