#pragma once

#include <QWidget>

namespace tav::update {
class UpdateController;
}

namespace tav::update::ui {

// The strip between the top bar and the page: the expiry banner while the online status is a
// warning, else the update banner for an offer to fetch by hand, else nothing (it takes no
// space).
class UpdateBannerSlot : public QWidget
{
    Q_OBJECT
public:
    UpdateBannerSlot(
        UpdateController &controller, const QString &vendorSite, QWidget *parent = nullptr);

    QWidget *banner() const { return m_banner; }

private:
    void rebuild();

    UpdateController &m_controller;
    QString m_vendorSite;
    QWidget *m_banner = nullptr;
    int m_shown = -1;
};

} // namespace tav::update::ui
