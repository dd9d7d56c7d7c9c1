#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tav::ui {

// The opacity of a pulsing block at a time since it started: 0.45 up to 0.9 over 1.1 s
// (ease-in-out) and back over the next 1.1 s, repeating.
double skeletonOpacity(qint64 elapsedMs);

// A pulsing rounded block in the raised colour: a loading placeholder.
class SkeletonBlock : public QWidget
{
    Q_OBJECT
public:
    // A width below 0 fills the available width.
    SkeletonBlock(double width, double height, double radius, QWidget *parent = nullptr);

    double opacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    QVariantAnimation *m_pulse;
};

} // namespace tav::ui
