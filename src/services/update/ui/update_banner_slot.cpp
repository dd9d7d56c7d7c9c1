/*
 * Keeps at most one banner in a strip and swaps it when the controller's state calls for another.
 * Each change signal runs rebuild(), which reduces the state to a single number and compares it
 * with the number of the banner on display. The controller is held by reference and must outlive
 * the slot.
 */
#include "services/update/ui/update_banner_slot.h"

#include "services/update/ui/expiry_banner.h"
#include "services/update/ui/update_banner.h"
#include "services/update/ui/update_view_rules.h"
#include "services/update/update_controller.h"

#include <QVBoxLayout>

namespace tav::update::ui {

UpdateBannerSlot::UpdateBannerSlot(
    UpdateController &controller, const QString &vendorSite, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_vendorSite(vendorSite)
{
    setObjectName(QStringLiteral("updateBannerSlot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&controller, &NotifierBase::changed, this, &UpdateBannerSlot::rebuild);
    // The signal reports later changes only, so the current state is fetched here.
    rebuild();
}

void UpdateBannerSlot::rebuild()
{
    const UpdateState &state = m_controller.value();
    const BannerKind kind = bannerFor(state.lock, state.phase);
    // The same banner for the same facts stays, so that a rebuild does not flicker.
    const int shown = kind == BannerKind::expiry ? state.lock.daysLeft * 4 + 1
        : kind == BannerKind::update             ? (state.phase.refused ? 3 : 2)
                                                 : 0;
    // Five days left give 21, a plain offer 2, a refused one 3 and no banner 0. Expiry values are
    // one more than a multiple of four, so they cannot collide with the others.
    if (shown == m_shown && m_banner)
        return;
    m_shown = shown;
    if (m_banner) {
        m_banner->hide();
        // Deletion waits for the event loop, so a rebuild started from the old banner's own button
        // does not destroy that button during its click.
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (kind == BannerKind::expiry) {
        m_banner = new ExpiryBanner(state.lock.daysLeft, m_vendorSite, this);
    } else if (kind == BannerKind::update) {
        UpdateController *controller = &m_controller;
        // The offer is dereferenced without a check: bannerFor() may answer update only when the
        // phase carries one.
        m_banner = new UpdateBanner(
            *state.phase.offer, [controller] { controller->dismissUpdate(); }, this,
            state.phase.refused);
    }
    if (m_banner)
        layout()->addWidget(m_banner);
    setVisible(m_banner != nullptr);
}

} // namespace tav::update::ui
