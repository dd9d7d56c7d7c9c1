/*
 * Builds nested layouts in which stretches around a width-limited widget keep it centred. The
 * screen must not have a layout yet, since a widget holds only one.
 */
#include "ui/layout/centred_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace tav::ui {

QVBoxLayout *centredColumn(QWidget *screen, int maxWidth, int margin)
{
    auto *column = new QWidget(screen);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The column takes nearly all the width until it reaches its maximum; the side stretches then
    // share the rest equally.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace tav::ui
