#pragma once

#include "services/update/version_info.h"

#include <QWidget>

#include <functional>

namespace tav::update::ui {

// The full-width notice of a newer version that has to be fetched by hand: its release notes,
// its download page, and "Not now".
class UpdateBanner : public QWidget
{
    Q_OBJECT
public:
    UpdateBanner(
        const UpdateOffer &offer, std::function<void()> dismiss, QWidget *parent = nullptr);

    QString text() const;
    QSize sizeHint() const override { return {800, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UpdateOffer m_offer;
};

} // namespace tav::update::ui
