#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace tav::brainstorm {

// The picture of the empty canvas, "assets/empty/brainstorm.png". It is drawn from its vector
// source, compiled into the program, at the size and pixel ratio it is shown at.
inline constexpr const char *kEmptyCanvasPictureName = "assets/empty/brainstorm.png";
inline constexpr const char *kEmptyCanvasPictureSource = ":/assets/empty/brainstorm.svg";
inline constexpr const char *kEmptyCanvasText = "Double-click anywhere to start";

// --- The hint's rules (no window) -----------------------------------------------------------

inline constexpr double kEmptyHintSideSpace = 32; // free on the left and on the right
inline constexpr double kEmptyHintGap = 26; // between the picture and the text
inline constexpr int kEmptyHintFadeMs = 180;

// The width the hint may use: the area less the side space.
double emptyHintAvailableWidth(double areaWidth);
// The picture only shows when the area is taller than 400 px.
bool emptyHintShowsPicture(double areaHeight);
// The picture's width: 0.4 of the available width, kept within 200..380 px.
double emptyHintPictureWidth(double availableWidth);
// The picture's opacity, 0.45 at rest and 0.75 hovered; `hover` runs from 0 (rest) to 1.
double emptyHintPictureOpacity(double hover);

// Where the picture and the text go in an area: the column of picture, gap and text is centred
// in the area. The picture rectangle is empty when the picture does not show.
struct EmptyHintLayout
{
    QRectF picture;
    QRectF text;
};
EmptyHintLayout emptyHintLayout(QSizeF area, QSizeF pictureSize, double textHeight);

// The picture in one colour: every pixel takes `color`, keeping its own alpha.
QImage tintedPicture(const QImage &picture, const QColor &color);

// --- The hint -------------------------------------------------------------------------------

// Shown instead of the canvas while the space has no brainstorm: the picture of a mind map and
// "Double-click anywhere to start". The whole area takes the pointer; a double click anywhere
// starts the first brainstorm at that point. Under the pointer the picture and the text grow
// brighter over 180 ms.
class EmptyCanvasHint : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyCanvasHint(std::function<void(QPointF)> onDoubleClick, QWidget *parent = nullptr);

    // The muted text colour (picture and text at rest) and the secondary one (text hovered).
    void setColors(const QColor &muted, const QColor &secondary);

    bool hovered() const { return m_hovered; }
    // 0 at rest, 1 hovered, in between while it changes.
    double hoverProgress() const { return m_hover; }
    QColor textColor() const;
    EmptyHintLayout currentLayout() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    QSizeF pictureSize() const;
    const QImage &picture(QSize size, double pixelRatio) const;

    std::function<void(QPointF)> m_onDoubleClick;
    QColor m_muted {0x88, 0x88, 0x88};
    QColor m_secondary {0xaa, 0xaa, 0xaa};
    bool m_hovered = false;
    double m_hover = 0;
    QVariantAnimation *m_fade = nullptr;
    mutable QImage m_picture; // tinted, for the size, pixel ratio and colour below
    mutable QSize m_pictureSize;
    mutable double m_pictureRatio = 0;
    mutable QColor m_pictureColor;
};

} // namespace tav::brainstorm
