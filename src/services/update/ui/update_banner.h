#pragma once

#include "services/update/version_info.h"

#include <QWidget>

#include <functional>

namespace tav::update::ui {

// The full-width notice of a newer version that has to be fetched by hand: its release notes,
// its download page, and "Not now". After a downloaded package was refused it says that the
// download could not be verified and was not installed.
class UpdateBanner : public QWidget
{
    Q_OBJECT
public:
    UpdateBanner(const UpdateOffer &offer, std::function<void()> dismiss, QWidget *parent = nullptr,
        bool refused = false);

    QString text() const;
    QSize sizeHint() const override { return {800, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UpdateOffer m_offer;
    bool m_refused;
};

} // namespace tav::update::ui
