#pragma once

#include "ui/buttons/tap_target.h"

namespace tav::ui {

class ProgressRing;

// The full-width accent button of the account screens, 44 high: a bold white label, or while
// busy an 18 x 18 white progress ring, and then it cannot be tapped.
class PrimaryButton : public TapTarget
{
    Q_OBJECT
public:
    PrimaryButton(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // While busy, this label in place of the progress ring.
    void setBusyLabel(const QString &label) { m_busyLabel = label; }
    // The label shown now; empty while the ring turns.
    QString shownLabel() const;

    QSize sizeHint() const override { return {200, 44}; }

protected:
    bool acceptsTaps() const override { return !m_busy; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    QString m_busyLabel;
    bool m_busy = false;
    ProgressRing *m_ring;
};

} // namespace tav::ui
