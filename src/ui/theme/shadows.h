#pragma once

#include "ui/theme/app_theme.h"

#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace tav::ui {

// The image blurred with a Gaussian of the given standard deviation (in the image's pixels);
// the edges repeat their outermost pixels.
QImage gaussianBlurred(const QImage &image, double sigma);

// A wide blur of a whole window (the backdrop of a dialog): a quarter-size copy blurred with a
// quarter of the deviation, which a blur this wide cannot tell from the full one at a small part
// of its cost. It is left at that size with four times less device pixel ratio (the same size in
// points): a painter scales it back as it draws it, smoothly when asked. Narrower blurs (sigma
// below 6) are gaussianBlurred's, at full size.
QImage blurredBackdrop(const QImage &image, double sigma);

// The standard deviation of a shadow's blur radius.
double blurSigma(double blurRadius);

// Paints the shadows of a rounded box (under it; the caller paints the box afterwards). The
// painter's device must leave room around the box.
void paintBoxShadows(
    QPainter &painter, const QRectF &box, double radius, const QList<BoxShadow> &shadows);

// The two shadows of a floating surface at a toolkit elevation (none at 0).
QList<BoxShadow> elevationShadows(int elevation);

} // namespace tav::ui
