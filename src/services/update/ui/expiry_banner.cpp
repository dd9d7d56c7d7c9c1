/*
 * Draws a strip 40 pixels high with a clock icon, the expiry text and a real button at the right
 * end. The number of days is fixed at construction, and both the wording and the emphasis are
 * derived from it at each repaint. The button is placed by the layout, while icon and text are
 * painted by hand, so painting looks up the button's position to keep the text clear of it.
 */
#include "services/update/ui/expiry_banner.h"

#include "services/update/ui/update_button.h"
#include "services/update/ui/update_view_rules.h"
#include "ui/text/external_links.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tav::update::ui {

ExpiryBanner::ExpiryBanner(int daysLeft, const QString &vendorSite, QWidget *parent)
    : QWidget(parent)
    , m_days(daysLeft)
{
    setObjectName(QStringLiteral("expiryBanner"));
    setFixedHeight(40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 5);
    row->addStretch(1);
    // The site is captured by value, because the click comes long after the constructor's
    // reference has ended.
    auto *button = new UpdateButton(
        QStringLiteral("Update now"), UpdateButton::Style::primary,
        [vendorSite] { ::tav::ui::openLinkLogged(vendorSite + QStringLiteral("/downloads.php")); },
        this, UpdateButton::Size::small);
    button->setObjectName(QStringLiteral("updateNow"));
    row->addWidget(button);
}

QString ExpiryBanner::text() const
{
    return expiryText(m_days);
}

void ExpiryBanner::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    const QColor accent = ::tav::ui::effectiveAccentColor(theme);
    const bool strong = expiryEmphasised(m_days);
    QPainter painter(this);
    painter.fillRect(rect(), theme.palette.card);
    if (strong) {
        QColor tint = accent;
        tint.setAlphaF(0.12);
        // Laid thinly over the opaque card colour; the border line is drawn afterwards, so the
        // tint does not colour it.
        painter.fillRect(rect(), tint);
    }
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.palette.border);
    const QColor foreground = strong ? theme.palette.text : theme.palette.textMuted;
    painter.setFont(::tav::ui::iconFont(15));
    painter.setPen(strong ? accent : theme.palette.textMuted);
    const char32_t icon = kClockIcon;
    painter.drawText(QRect(16, 0, 20, height() - 1), Qt::AlignVCenter | Qt::AlignLeft,
        QString::fromUcs4(&icon, 1));
    painter.setFont(::tav::ui::bodyFont(13, strong ? 600 : 400));
    painter.setPen(foreground);
    // The text ends 12 pixels before the button. At width 800 with the button at x = 690 the end
    // is min(784, 678) = 678, so the text gets 678 - 44 = 634 pixels; a very narrow banner gets 0
    // rather than a negative width.
    int right = width() - 16;
    for (auto *button : findChildren<UpdateButton *>()) {
        right = std::min(right, button->x() - 12);
    }
    painter.drawText(QRect(44, 0, std::max(0, right - 44), height() - 1),
        Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tav::update::ui
