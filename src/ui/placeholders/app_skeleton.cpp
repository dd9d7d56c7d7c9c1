/*
 * Mimics the application window with pulsing blocks: a top bar, three board columns and a strip
 * floating over them. The constructor fills each part with its own layout, but the parts
 * themselves are placed by resizeEvent, as the strip has to overlap the columns. The backgrounds
 * of bar and page are painted here, behind the child widgets.
 */
#include "ui/placeholders/app_skeleton.h"

#include "ui/placeholders/board_skeleton.h"
#include "ui/placeholders/skeleton_block.h"
#include "ui/placeholders/skeleton_panel.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::ui {

AppSkeleton::AppSkeleton(QWidget *parent)
    : QWidget(parent)
{
    m_bar = new QWidget(this);
    m_bar->setFixedHeight(52);
    auto *bar = new QHBoxLayout(m_bar);
    // The bottom margin of 1 centres the blocks in the 51 px above the border line, which is
    // painted at y = 51.
    bar->setContentsMargins(16, 0, 16, 1);
    bar->addWidget(new SkeletonBlock(96, 16, 6), 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(new SkeletonBlock(120, 16, 6), 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(new SkeletonBlock(76, 22, 7), 0, Qt::AlignVCenter);

    m_columns = new QWidget(this);
    auto *columns = new QHBoxLayout(m_columns);
    // The left margin clears the strip, whose box spans x = 12 to 68, and leaves another 12 px.
    columns->setContentsMargins(80, 24, 32, 32);
    columns->setSpacing(16);
    for (int i = 0; i < 3; ++i)
        columns->addWidget(new BoardColumnSkeleton, 1);

    auto *strip = new SkeletonPanel(SkeletonPanel::Fill::bar, 14, true, this);
    m_strip = strip;
    auto *blocks = new QVBoxLayout(strip);
    const int m = SkeletonPanel::kShadowMargin;
    blocks->setContentsMargins(m + 8, m + 8, m + 8, m + 8);
    blocks->setSpacing(0);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    blocks->addSpacing(4);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    blocks->addSpacing(4);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    blocks->addSpacing(13);
    blocks->addWidget(new SkeletonBlock(40, 40, 10), 0, Qt::AlignHCenter);
    // The height comes from the layout, so every block must be added first: 4 * 40 + 4 + 4 + 13 +
    // 2 * 8 = 197, plus 2 * 64 for the shadows.
    strip->setFixedSize(56 + 2 * m, strip->sizeHint().height());
    strip->raise();
}

void AppSkeleton::resizeEvent(QResizeEvent *)
{
    m_bar->setGeometry(0, 0, width(), 52);
    m_columns->setGeometry(0, 52, width(), height() - 52);
    // The widget is larger than its visible box by the shadow margin, so it moves to (-52, 0) for
    // the box to appear at (12, 64).
    const int m = SkeletonPanel::kShadowMargin;
    m_strip->move(12 - m, 52 + 12 - m);
}

void AppSkeleton::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.palette.page);
    painter.fillRect(QRect(0, 0, width(), 52), theme.palette.bar);
    painter.fillRect(QRect(0, 51, width(), 1), theme.palette.border);
}

} // namespace tav::ui
