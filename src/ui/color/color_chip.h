#pragma once

#include <QColor>
#include <QWidget>

namespace tav::ui {

// A 28 × 6 bar in a colour (radius 3): the label colours on task cards.
class ColorChip : public QWidget
{
    Q_OBJECT
public:
    explicit ColorChip(const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return QSize(28, 6); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace tav::ui
