/*
 * Builds a column of logo, title and text between two equal stretches, which keep it in the middle
 * at any window height, and paints its own black ground. It reads no theme or application state,
 * so its colours are constants.
 */
#include "app/startup/second_instance_screen.h"

#include "ui/navigation/logo_mark.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::app {

SecondInstanceScreen::SecondInstanceScreen(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tavrino"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);
    // No profile is open here, so the mark takes the Dark preset's text colour.
    outer->addWidget(new ui::LogoMark(30, ui::argb(0xFFF2F2F2), this), 0, Qt::AlignHCenter);
    outer->addSpacing(20);
    auto *title = new QLabel(QStringLiteral("Tavrino is already running"), this);
    title->setFont(ui::bodyFont(15, 700));
    // Qt reads eight hex digits as alpha first, then red, green and blue, so this is opaque white.
    title->setStyleSheet(QStringLiteral("color: #FFFFFFFF"));
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    outer->addSpacing(8);
    auto *body = new QLabel(QStringLiteral("Switch to the open window instead.\n"
                                           "To run a second copy, start it with its own data "
                                           "folder:\n"
                                           "TAVRINO_DATA_DIR=~/.tavrino_test"),
        this);
    body->setFont(ui::bodyFont(12));
    body->setStyleSheet(QStringLiteral("color: #FF9CA3AF"));
    body->setAlignment(Qt::AlignCenter);
    // Lets the user copy the folder setting from the notice.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(body);
    outer->addStretch(1);
}

void SecondInstanceScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without this fill the light text would stand on the default window colour.
    painter.fillRect(rect(), Qt::black);
}

} // namespace tav::app
