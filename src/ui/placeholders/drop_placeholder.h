#pragma once

#include <QColor>
#include <QWidget>

namespace tav::ui {

// The slot in a board column where a co-worker's dragged card will land, in their colour.
class DropPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit DropPlaceholder(const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(200, 64); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace tav::ui
