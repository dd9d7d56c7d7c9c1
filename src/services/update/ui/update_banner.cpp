/*
 * Lays out a fixed-height strip whose three buttons are child widgets, while the icon, the
 * sentence and the bottom line are painted directly. The refused flag selects both the glyph and
 * the wording. Two buttons open links taken from the offer and the third runs the callback handed
 * in, so the banner does not remove itself.
 */
#include "services/update/ui/update_banner.h"

#include "services/update/ui/update_button.h"
#include "services/update/ui/update_view_rules.h"
#include "ui/text/external_links.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tav::update::ui {

UpdateBanner::UpdateBanner(
    const UpdateOffer &offer, std::function<void()> dismiss, QWidget *parent, bool refused)
    : QWidget(parent)
    , m_offer(offer)
    , m_refused(refused)
{
    setObjectName(QStringLiteral("updateBanner"));
    setFixedHeight(40);
    auto *row = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one to make up for the painted line, so
    // the buttons are centred in the 39 pixels above it.
    row->setContentsMargins(16, 4, 16, 5);
    row->setSpacing(8);
    // The stretch pushes the buttons to the right and leaves the left side free for the painted
    // text.
    row->addStretch(1);
    // The links are copied so that the click handlers own them and do not depend on the caller's
    // offer staying alive.
    const QString notes = offer.notesPage;
    const QString download = offer.downloadPage;
    using Style = UpdateButton::Style;
    constexpr auto small = UpdateButton::Size::small;
    auto *whatsNew = new UpdateButton(
        QStringLiteral("See what's new"), Style::secondary,
        [notes] { ::tav::ui::openLinkLogged(notes); }, this, small);
    whatsNew->setObjectName(QStringLiteral("whatsNew"));
    row->addWidget(whatsNew);
    auto *getIt = new UpdateButton(
        QStringLiteral("Get it"), Style::primary,
        [download] { ::tav::ui::openLinkLogged(download); }, this, small);
    getIt->setObjectName(QStringLiteral("getIt"));
    row->addWidget(getIt);
    auto *notNow = new UpdateButton(
        QStringLiteral("Not now"), Style::plain, std::move(dismiss), this, small, kCloseIcon);
    notNow->setObjectName(QStringLiteral("notNow"));
    row->addWidget(notNow);
}

QString UpdateBanner::text() const
{
    return m_refused ? updateRefusedText(m_offer.version) : updateBannerText(m_offer.version);
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.palette.card);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.palette.border);
    painter.setFont(::tav::ui::iconFont(15));
    painter.setPen(::tav::ui::effectiveAccentColor(theme));
    const char32_t icon = m_refused ? ::tav::ui::icons::alert : kNewVersionIcon;
    painter.drawText(QRect(16, 0, 20, height() - 1), Qt::AlignVCenter | Qt::AlignLeft,
        QString::fromUcs4(&icon, 1));
    int right = width() - 16;
    // Finds the leftmost button to know where the text must end. In an 800-pixel banner with that
    // button at x = 520, right drops from 784 to 508, and the text gets 464 pixels from x = 44.
    for (auto *button : findChildren<UpdateButton *>()) {
        right = std::min(right, button->x() - 12);
    }
    painter.setFont(::tav::ui::bodyFont(13));
    painter.setPen(theme.palette.text);
    // On a very narrow banner right can fall below 44; the width is then held at 0 instead of
    // turning negative.
    painter.drawText(QRect(44, 0, std::max(0, right - 44), height() - 1),
        Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tav::update::ui
