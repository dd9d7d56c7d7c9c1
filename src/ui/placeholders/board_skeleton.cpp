/*
 * Assembles board placeholders from framed panels and pulsing blocks. Both widgets do all their
 * work in the constructor and then leave painting and animation to their children.
 * BoardColumnSkeleton stretches with its parent up to a limit, while BoardSkeleton has columns of
 * fixed width, packed to the left.
 */
#include "ui/placeholders/board_skeleton.h"

#include "ui/placeholders/skeleton_block.h"
#include "ui/placeholders/skeleton_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tav::ui {

namespace {

// A block as wide as its column.
constexpr double kFull = -1;

} // namespace

BoardColumnSkeleton::BoardColumnSkeleton(QWidget *parent)
    : QWidget(parent)
{
    setMaximumWidth(280);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new SkeletonPanel(SkeletonPanel::Fill::panel, 10, false, this);
    // Top alignment keeps the panel at its content height, here 226 of blocks and gaps plus 24 of
    // margins = 250, and the stretch below takes the rest.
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
        // The first column gets three cards and the others two. The gap also follows the last
        // card, so 8 + 12 = 20 px remain beneath it.
        for (int card = 0; card < (i == 0 ? 3 : 2); ++card) {
            column->addWidget(new SkeletonBlock(kFull, 56, 8));
            column->addSpacing(8);
        }
        row->addWidget(panel, 0, Qt::AlignTop);
    }
    row->addStretch(1);
}

} // namespace tav::ui
