#pragma once

// The rules of the feedback prompt and dialog, without windows: when the prompt asks, what the
// dialog's send button and reply toggle say, and when sending is possible.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tav {
class Clock;
}

namespace tav::store {
class Value;
}

namespace tav::update {

// The dialog's state: writing, sending, sent, failed.
enum class FeedbackStatus { schreiben, schickt, durch, schiefgegangen };

// The message field takes at most this many characters.
inline constexpr int kFeedbackMaxLength = 4000;
// The prompt asks once five days have passed since it was first considered.
inline constexpr int64_t kFeedbackPromptDelayMicros = 432'000'000'000;
// A sent message's confirmation stays this long before the dialog closes itself.
inline constexpr int kFeedbackSentCloseMs = 1200;

// Sending needs text that is not only blanks, and no message on its way.
bool feedbackSendEnabled(FeedbackStatus status, const QString &text);
// "Sending…" while on its way, else "Send it".
QString feedbackSendLabel(FeedbackStatus status);
// "You may reply to me[ at <e-mail>]" with the permission, else the note that no reply is
// possible.
QString feedbackReplyText(bool reply, const std::optional<QString> &email);

// The open profile's interface-state box, as far as the prompt needs it. With no box open the
// prompt never shows and answering it stores nothing.
struct UiStateAccess
{
    std::function<bool()> isOpen;
    std::function<store::Value(const QString &key)> get;
    std::function<void(const QString &key, const store::Value &value)> put;
};

inline constexpr const char *kFeedbackAskedKey = "feedbackGefragt";
inline constexpr const char *kFeedbackSinceKey = "feedbackSeit";

// Whether the prompt asks now: never once answered; the first evaluation without a readable
// start stores now as the start; afterwards true from five days after that start.
bool shouldAskForFeedback(const UiStateAccess &uiState, const Clock &clock);
// The prompt was answered (either button): it never asks again in this profile.
void markFeedbackAsked(const UiStateAccess &uiState);

} // namespace tav::update
