#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/motion/color_tween.h"

#include <functional>

namespace tav::brainstorm {

// The zoom percentage of the canvas toolbar ("100%" at zoom 1): a 56 px box that lights up under
// the pointer; a click asks for the zoom to go back to 100 %.
class ZoomBadge : public ui::TapTarget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 56;
    static constexpr int kHeight = 28;

    explicit ZoomBadge(std::function<void()> onClick = {}, QWidget *parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    QString text() const;

    // The colours the badge is moving to.
    QColor textColor() const;
    QColor backgroundColor() const;
    QSize sizeHint() const override;

signals:
    // A click: the owner sets the zoom to 1 and leaves the pan as it is.
    void clicked();

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTargets(bool animate);

    std::function<void()> m_onClick;
    double m_zoom = 1.0;
    ui::ColorTween m_textTween;
    ui::ColorTween m_backgroundTween;
};

} // namespace tav::brainstorm
