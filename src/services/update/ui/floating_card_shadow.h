#pragma once

#include <QPointer>
#include <QWidget>

namespace tav::update::ui {

// The soft shadow of a card that floats over the page (light themes only; dark ones have none).
// It lives beside the card in the card's parent, just under it, and follows the card's place,
// visibility and parent, so the card itself keeps exactly its own size.
class FloatingCardShadow : public QWidget
{
    Q_OBJECT
public:
    FloatingCardShadow(QWidget *card, double radius);

    static constexpr int kMargin = 18;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_card;
    double m_radius;
};

} // namespace tav::update::ui
