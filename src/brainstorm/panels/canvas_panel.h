#pragma once

#include "ui/theme/app_theme.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace tav::brainstorm {

// The look shared by the floating panels over the canvas.
struct CanvasPanelLook
{
    double radius = 8;
    QMargins padding {8, 8, 8, 8}; // the panel's layout takes these as its margins
    bool themedBorder = true; // the highlight along the top edge, over the content
};

// A floating panel over the canvas: the raised surface (the palette's bar colour) with a 1 px
// border, its corner radius and, on light palettes, two shadows. The shadows are painted by a
// sibling under the panel that takes no pointer events, so the panel itself takes exactly the
// presses, drags and wheel turns over its box and none of them reach the canvas.
class CanvasPanel : public QWidget
{
    Q_OBJECT
public:
    CanvasPanel(const CanvasPanelLook &look, QWidget *parent);
    ~CanvasPanel() override;

    const CanvasPanelLook &look() const { return m_look; }
    void setTheme(const ui::AppTheme &theme);
    const ui::AppTheme &theme() const { return m_theme; }
    // The widget that paints the shadows (for the canvas's stacking).
    QWidget *shadowWidget() const { return m_shadow; }

protected:
    // Subclasses restyle their controls here.
    virtual void themeChanged() { }
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void followGeometry();

    CanvasPanelLook m_look;
    ui::AppTheme m_theme;
    QPointer<QWidget> m_shadow;
};

// Paints a panel's box (surface, border) into the rectangle; the themed border is separate so
// that it can go over the content.
void paintPanelSurface(
    QPainter &painter, const QRectF &box, double radius, const ui::AppTheme &theme);
void paintPanelShadows(
    QPainter &painter, const QRectF &box, double radius, const ui::AppTheme &theme);

} // namespace tav::brainstorm
