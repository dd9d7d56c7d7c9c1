#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tav::ui {

// The spinning ring of a busy button: a three-quarter arc that turns once a second.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    ProgressRing(int size, double stroke, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_stroke;
    QColor m_color;
    QVariantAnimation *m_turn;
};

} // namespace tav::ui
