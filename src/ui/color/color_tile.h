#pragma once

#include "ui/buttons/tap_target.h"

#include <QColor>

namespace tav::ui {

// A 24 × 24 colour tile of the picker (radius 5; 2 px border in the text colour when selected,
// 1 px in the border colour otherwise), optionally with a glyph; or, as the custom toggle, a
// circle with a colour wheel. Hovering reports enter and leave for the preview.
class ColorTile : public TapTarget
{
    Q_OBJECT
public:
    enum class Shape { square, wheel };

    ColorTile(
        const QColor &fill, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    void setShape(Shape shape)
    {
        m_shape = shape;
        update();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    void setFill(const QColor &fill)
    {
        m_fill = fill;
        update();
    }
    void setGlyph(char32_t glyph)
    {
        m_glyph = glyph;
        update();
    }
    void setOnHover(std::function<void(bool)> onHover) { m_onHover = std::move(onHover); }

    bool isSelected() const { return m_selected; }
    char32_t glyph() const { return m_glyph; }
    QColor fill() const { return m_fill; }

    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    bool m_selected;
    Shape m_shape = Shape::square;
    char32_t m_glyph = 0;
    std::function<void(bool)> m_onHover;
};

} // namespace tav::ui
