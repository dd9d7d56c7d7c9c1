#pragma once

#include <QWidget>

namespace tav::update {
class UpdateController;
}

namespace tav::update::ui {

// The floating card of a prepared update ("Install now", "When I close Tavrino", "Not now"),
// and after "When I close Tavrino" the note that the update waits for the quit. Nothing in any
// other phase.
class UpdateCard : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateCard(UpdateController &controller, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    UpdateController &m_controller;
    int m_form = -1;
};

} // namespace tav::update::ui
