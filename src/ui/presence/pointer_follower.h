#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tav::ui {

// Follows the mouse over a widget and everything inside it, for co-workers: each move (and each
// move of a drag over it) reaches onMove with the point in the widget's coordinates, once per
// point; leaving the widget reaches it with none. Moves over the controls inside count too,
// which their own handlers would otherwise keep to themselves.
class PointerFollower : public QObject
{
    Q_OBJECT
public:
    using OnMove = std::function<void(const std::optional<QPointF> &)>;
    PointerFollower(QWidget *surface, OnMove onMove);
    ~PointerFollower() override;

    // Moves with a button held count only when this is set (the board: yes; the dialog: no).
    void setFollowWithButtons(bool follow) { m_withButtons = follow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const std::optional<QPointF> &at);

    QPointer<QWidget> m_surface;
    OnMove m_onMove;
    bool m_withButtons = true;
    std::optional<std::optional<QPointF>> m_reported;
};

} // namespace tav::ui
