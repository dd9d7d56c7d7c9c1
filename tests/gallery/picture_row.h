#pragma once

// Pieces that show outside a window of their own (menus, drag pictures) put side by side on a
// gallery page.

#include "ui/theme/view_context.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace tav::gallery {

// Pictures side by side, 16 px from the top left and 24 px apart, on the page colour or on the
// colour of the bars (the sidebar's panel).
class PictureRow : public QWidget
{
public:
    enum class Ground { page, bar };
    explicit PictureRow(Ground ground = Ground::page)
        : m_ground(ground)
    { }
    void add(const QPixmap &picture) { m_pictures.append(picture); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ui::AppTheme theme = ui::appThemeOf(this);
        p.fillRect(rect(), m_ground == Ground::bar ? theme.palette.bar : theme.palette.page);
        int x = 16;
        for (const QPixmap &picture : m_pictures) {
            p.drawPixmap(x, 16, picture);
            x += int(picture.width() / picture.devicePixelRatio()) + 24;
        }
    }

private:
    Ground m_ground;
    QList<QPixmap> m_pictures;
};

// The menu as it shows, taken off screen, then closed.
inline QPixmap grabMenu(QMenu *menu)
{
    QCoreApplication::processEvents();
    const QPixmap picture = menu->grab();
    menu->close();
    return picture;
}

} // namespace tav::gallery
