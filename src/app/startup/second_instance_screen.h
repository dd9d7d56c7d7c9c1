#pragma once

#include <QWidget>

namespace tav::app {

// All a second copy of the application shows: on black, the mark and the notice that Tavrino
// already runs, with how to start a copy on its own data folder. No buttons; the user closes
// the window.
class SecondInstanceScreen : public QWidget
{
public:
    explicit SecondInstanceScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tav::app
