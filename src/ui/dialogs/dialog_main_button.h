#pragma once

#include "ui/buttons/tap_target.h"

#include <QColor>

namespace tav::ui {

class ProgressRing;

// The main button of the account dialogs: 38 high, corner radius 8, a bold white label 12 on
// the accent (or on red for a deletion); while busy a 15 x 15 white ring, and no taps.
class DialogMainButton : public TapTarget
{
    Q_OBJECT
public:
    DialogMainButton(
        const QString &label, bool danger, std::function<void()> onTap, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QColor fillColor() const;
    const QString &label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    bool acceptsTaps() const override { return !m_busy; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    bool m_danger;
    bool m_busy = false;
    ProgressRing *m_ring;
};

} // namespace tav::ui
