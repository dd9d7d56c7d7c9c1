/*
 * Shows the consent sentence with a check box and two links, and reports the wanted consent
 * without storing it. Mouse, plain text and Space all end in toggle, which calls the callback with
 * the opposite value; the line and its box change only when the owner answers with setAccepted.
 * The links open pages built on the vendor's site address. Keyboard focus belongs to the line, and
 * the box merely displays it.
 */
#include "accounts/ui/sign_in/terms_consent_line.h"

#include "services/sync/client/service_endpoints.h"
#include "ui/inputs/small_checkbox.h"
#include "ui/text/external_links.h"
#include "ui/text/text_block.h"
#include "ui/theme/typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tav::accounts::ui {

namespace {

// Kept in pieces because the link ranges are computed from their lengths; the constructor joins
// them in this order.
const QString kLead = QStringLiteral("I agree to the ");
const QString kTerms = QStringLiteral("Terms of Service");
const QString kJoin = QStringLiteral(" and the ");
const QString kPrivacy = QStringLiteral("Privacy Policy");

} // namespace

QString TermsConsentLine::termsUrl()
{
    return sync::vendorSiteUrl() + QStringLiteral("/terms.php");
}

QString TermsConsentLine::privacyUrl()
{
    return sync::vendorSiteUrl() + QStringLiteral("/privacy.php");
}

TermsConsentLine::TermsConsentLine(
    bool accepted, std::function<void(bool)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_accepted(accepted)
    , m_onChange(std::move(onChange))
    , m_box(new tav::ui::SmallCheckbox(accepted, this))
    , m_text(new tav::ui::TextBlock(kLead + kTerms + kJoin + kPrivacy + u'.', tav::ui::bodyFont(12),
          1.5, [](const tav::ui::AppTheme &theme) { return theme.palette.textSecondary; }))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The box sits on the first line of the text.
    layout->addWidget(m_box, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // The terms link starts at 15 and is 16 long; the privacy link starts at 15 + 16 + 9 = 40 and
    // is 14 long. A new piece before a link has to be added to these sums.
    const int termsStart = kLead.size();
    const int privacyStart = termsStart + kTerms.size() + kJoin.size();
    m_text->setLinks(
        {
            {termsStart, static_cast<int>(kTerms.size()),
                [] { tav::ui::openLinkLogged(termsUrl()); }},
            {privacyStart, static_cast<int>(kPrivacy.size()),
                [] { tav::ui::openLinkLogged(privacyUrl()); }},
        },
        [](const tav::ui::AppTheme &theme) { return tav::ui::effectiveAccentColor(theme); });
    // The text reports its plain taps through this callback, apart from the line's own
    // mouseReleaseEvent.
    m_text->setOnPlainTap([this] { toggle(); });
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the line but a click does not focus it, so ticking with the mouse leaves the
    // keyboard in the field being filled in.
    setFocusPolicy(Qt::TabFocus);
}

void TermsConsentLine::setAccepted(bool accepted)
{
    m_accepted = accepted;
    m_box->setTicked(accepted);
}

void TermsConsentLine::toggle()
{
    if (m_onChange)
        m_onChange(!m_accepted);
}

// A press dragged off the line before the release does not toggle.
void TermsConsentLine::mouseReleaseEvent(QMouseEvent *event)
{
    // Taps on the box (which lets them through) and around it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void TermsConsentLine::keyPressEvent(QKeyEvent *event)
{
    // Skipping auto-repeat makes a held Space toggle once. Other keys go to QWidget, which ignores
    // them so that the parent can handle them.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TermsConsentLine::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_box->setFocusShown(true);
}

void TermsConsentLine::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_box->setFocusShown(false);
}

} // namespace tav::accounts::ui
