#pragma once

#include "ui/app_theme.h"

#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace tav::ui {

// The image blurred with a Gaussian of the given standard deviation (in the image's pixels);
// the edges repeat their outermost pixels.
QImage gaussianBlurred(const QImage &image, double sigma);

// The standard deviation of a shadow's blur radius.
double blurSigma(double blurRadius);

// Paints the shadows of a rounded box (under it; the caller paints the box afterwards). The
// painter's device must leave room around the box.
void paintBoxShadows(
    QPainter &painter, const QRectF &box, double radius, const QList<BoxShadow> &shadows);

// The two shadows of a floating surface at a toolkit elevation (none at 0).
QList<BoxShadow> elevationShadows(int elevation);

} // namespace tav::ui
