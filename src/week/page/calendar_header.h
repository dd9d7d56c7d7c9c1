#pragma once

// The controls in the week planner's header: the zoom switch, the previous and next buttons and
// the "today" button.

#include "model/records/enums.h"
#include "ui/buttons/tap_target.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tav::week {

// Three segments "week", "month", "year": the current one raised with a border and semi-bold
// text, the others flat and muted; the raised box slides over 150 ms. Hovering it for 600 ms
// shows "Shift + scroll to zoom".
class CalendarZoomSwitch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    CalendarZoomSwitch(
        std::function<void(model::CalendarZoom)> onSelect, QWidget *parent = nullptr);

    void setZoom(model::CalendarZoom zoom, bool animate = true);
    model::CalendarZoom zoom() const { return m_zoom; }
    QRectF segmentRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void(model::CalendarZoom)> m_onSelect;
    model::CalendarZoom m_zoom = model::CalendarZoom::week;
    double m_position = 0; // the raised box's index, moving
    QVariantAnimation m_slide;
    QTimer m_tooltip;
    int m_pressed = -1;
};

// A bordered square button with an 18 px icon that lights up under the pointer.
class HeaderIconButton : public ui::TapTarget
{
    Q_OBJECT
public:
    HeaderIconButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
        QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

// The bordered "today" button.
class TodayButton : public ui::TapTarget
{
    Q_OBJECT
public:
    TodayButton(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tav::week
