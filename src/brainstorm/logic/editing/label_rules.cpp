/*
 * Decides whether a label or a height has to be written; an empty optional tells the caller to
 * leave the stored value alone. Editor text is trimmed before it is compared. The live and the
 * final commit differ only in that the live one also holds back text starting with "/".
 */
#include "brainstorm/logic/editing/label_rules.h"

#include <cmath>

namespace tav::brainstorm {

std::optional<QString> liveLabelCommit(const QString &editorText, const QString &storedLabel)
{
    const QString s = editorText.trimmed();
    if (s.isEmpty() || s.startsWith(QLatin1Char('/')) || s == storedLabel)
        return std::nullopt;
    return s;
}

bool withinLinkClickGuard(std::optional<qint64> lastLinkClickMs, qint64 nowMs)
{
    // The end is exclusive: 699 ms after the click is still guarded, 700 ms is not.
    return lastLinkClickMs && nowMs - *lastLinkClickMs < kLinkClickGuardMs;
}

bool isSlashCommand(const QString &editorText)
{
    return editorText.trimmed().startsWith(QLatin1Char('/'));
}

std::optional<QString> finalLabelCommit(const QString &editorText, const QString &storedLabel)
{
    const QString s = editorText.trimmed();
    if (s.isEmpty() || s == storedLabel)
        return std::nullopt;
    return s;
}

std::optional<double> heightWhileTyping(double required, double height)
{
    // From a height of 40, a required 40.4 changes nothing, while 40.6 and 39.4 are both taken.
    if (std::abs(required - height) > 0.5)
        return required;
    return std::nullopt;
}

std::optional<double> grownHeight(double required, double height, double slack)
{
    // Slack delays growth but is not added to the result: at height 50 with slack 2, 52 keeps the
    // box and 53 returns 53.
    if (required > height + slack)
        return required;
    return std::nullopt;
}

bool needsHeightCheck(const model::BrainstormNode &before, const model::BrainstormNode &after,
    bool resizing, bool editing)
{
    if (resizing || editing)
        return false;
    return before.fontSize != after.fontSize || before.strokeWidth != after.strokeWidth
        || before.colorIndex != after.colorIndex || before.width != after.width
        || before.label != after.label;
}

} // namespace tav::brainstorm
