#pragma once

#include "ui/theme/theme_palette.h"

#include <QWidget>

class QPainter;

namespace tav::ui {

// Paints a miniature window in the palette's own colours into the box (108 high in the
// cards): a title strip, a side strip and five card tiles that wrap.
void paintPalettePreview(QPainter &painter, const QRectF &box, const ThemePalette &palette);

// A palette's miniature window, 108 high, as wide as it is given.
class PalettePreview : public QWidget
{
    Q_OBJECT
public:
    explicit PalettePreview(const ThemePalette &palette, QWidget *parent = nullptr);
    void setPalette(const ThemePalette &palette);
    const ThemePalette &palette() const { return m_palette; }
    QSize sizeHint() const override { return {154, 108}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemePalette m_palette;
};

} // namespace tav::ui
