/*
 * Decides from the dialog's state what its button and reply line say, and from two interface-state
 * keys whether the prompt is due. The first check stores a start time, later checks measure from
 * it, and markFeedbackAsked stores the answer that ends the asking.
 */
#include "services/update/feedback_rules.h"

#include "base/clock.h"
#include "store/value.h"

namespace tav::update {

bool feedbackSendEnabled(FeedbackStatus status, const QString &text)
{
    return status != FeedbackStatus::schickt && !text.trimmed().isEmpty();
}

QString feedbackSendLabel(FeedbackStatus status)
{
    return status == FeedbackStatus::schickt ? QStringLiteral("Sending…")
                                             : QStringLiteral("Send it");
}

QString feedbackReplyText(bool reply, const std::optional<QString> &email)
{
    if (!reply)
        return QStringLiteral("Send without my name — no reply possible");
    if (email && !email->isEmpty())
        return QStringLiteral("You may reply to me at %1").arg(*email);
    return QStringLiteral("You may reply to me");
}

namespace {

bool isOpen(const UiStateAccess &uiState)
{
    // Each function is tested before it is used, since calling an empty std::function throws; an
    // access with one of them unset counts as closed.
    return uiState.isOpen && uiState.isOpen() && uiState.get && uiState.put;
}

std::optional<DateTime> readSince(const store::Value &value)
{
    if (value.kind() != store::Value::Kind::Text)
        return std::nullopt;
    try {
        return DateTime::parse(value.asText());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

bool shouldAskForFeedback(const UiStateAccess &uiState, const Clock &clock)
{
    if (!isOpen(uiState))
        return false;
    const store::Value asked = uiState.get(QLatin1String(kFeedbackAskedKey));
    if (asked.kind() == store::Value::Kind::Bool && asked.asBool())
        return false;
    const DateTime now = clock.now();
    const std::optional<DateTime> since = readSince(uiState.get(QLatin1String(kFeedbackSinceKey)));
    if (!since) {
        // An unreadable start is overwritten as well, which begins the wait anew.
        uiState.put(QLatin1String(kFeedbackSinceKey), store::Value(now.toLocal().toIsoString()));
        return false;
    }
    // A start on day 1 at noon first gives true on day 6 at noon; a clock set back before the
    // start gives a negative difference and so false.
    return now.microsecondsSinceEpoch() - since->microsecondsSinceEpoch()
        >= kFeedbackPromptDelayMicros;
}

void markFeedbackAsked(const UiStateAccess &uiState)
{
    if (isOpen(uiState))
        uiState.put(QLatin1String(kFeedbackAskedKey), store::Value(true));
}

} // namespace tav::update
