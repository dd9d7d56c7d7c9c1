/*
 * Computes the parts of a card's face from plain values, keeping no state between calls. Colours,
 * labels, date text and progress each come from one function, and the two fade functions take the
 * same level, so a caller passes both the same v to keep colour and opacity in step.
 */
#include "boards/logic/card_face_rules.h"

#include <algorithm>
#include <cmath>

namespace tav::boards {

std::optional<QColor> priorityColor(const QString &priority)
{
    if (priority == QLatin1String("high"))
        return QColor::fromRgba(kPriorityHigh);
    if (priority == QLatin1String("medium"))
        return QColor::fromRgba(kPriorityMedium);
    if (priority == QLatin1String("low"))
        return QColor::fromRgba(kPriorityLow);
    return std::nullopt;
}

QList<model::Tag> cardLabels(const model::Task &task, const QList<model::Tag> &labels)
{
    QList<model::Tag> out;
    // The outer loop runs over the task's ids, so the task and not the label list sets the order.
    for (const QString &id : task.tags) {
        const auto found = std::find_if(
            labels.begin(), labels.end(), [&](const model::Tag &tag) { return tag.id == id; });
        if (found != labels.end())
            out.append(*found);
    }
    return out;
}

QString dueDateText(const DateTime &deadline)
{
    const DateTime::Fields f = deadline.toLocal().fields();
    return QStringLiteral("%1/%2").arg(f.month).arg(f.day);
}

ChecklistProgress checklistProgress(const QList<model::Checklist> &checklists)
{
    ChecklistProgress progress;
    for (const model::Checklist &checklist : checklists)
        for (const model::Subtask &item : checklist.items) {
            ++progress.total;
            if (item.isCompleted)
                ++progress.done;
        }
    return progress;
}

QColor doneFadeColor(const QColor &color, double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    // The weights add up to 1, so a grey keeps its value at any v. At v = 1 pure red becomes
    // 0.2126 in all three channels; at v = 0 the colour is unchanged.
    const double wr = 0.2126, wg = 0.7152, wb = 0.0722;
    const double red = (1 - v + wr * v) * r + wg * v * g + wb * v * b;
    const double green = wr * v * r + (1 - v + wg * v) * g + wb * v * b;
    const double blue = wr * v * r + wg * v * g + (1 - v + wb * v) * b;
    QColor out;
    out.setRgbF(float(std::clamp(red, 0.0, 1.0)), float(std::clamp(green, 0.0, 1.0)),
        float(std::clamp(blue, 0.0, 1.0)), color.alphaF());
    return out;
}

double doneFadeOpacity(double v)
{
    return 1 - 0.5 * std::clamp(v, 0.0, 1.0);
}

} // namespace tav::boards
