/*
 * Keeps a fixed list of named column sets, finds one by name, describes it in a line of text and
 * turns typed text into a board name. The list is built on the first call and then shared, so the
 * lookup hands out references into it that outlast the caller.
 */
#include "boards/logic/board_templates.h"

namespace tav::boards {

const QList<ColumnTemplate> &columnTemplates()
{
    static const QList<ColumnTemplate> templates = {
        {QStringLiteral("kanban"),
            {QStringLiteral("todo"), QStringLiteral("in Progress"), QStringLiteral("done")}},
        {QStringLiteral("simple"), {QStringLiteral("todo"), QStringLiteral("done")}},
        {QStringLiteral("sprint"),
            {QStringLiteral("backlog"), QStringLiteral("todo"), QStringLiteral("in Progress"),
                QStringLiteral("review"), QStringLiteral("done")}},
        {QStringLiteral("content"),
            {QStringLiteral("idea"), QStringLiteral("draft"), QStringLiteral("review"),
                QStringLiteral("published")}},
        {QStringLiteral("bugs"),
            {QStringLiteral("reported"), QStringLiteral("confirmed"), QStringLiteral("fixing"),
                QStringLiteral("released")}},
        {QStringLiteral("empty"), {}},
    };
    return templates;
}

const ColumnTemplate &columnTemplate(const QString &name)
{
    for (const ColumnTemplate &t : columnTemplates())
        if (t.name == name)
            return t;
    // The fallback is whatever stands first, so "kanban" has to stay at the head of the list, and
    // the list must not become empty, since first() needs an element.
    return columnTemplates().first();
}

QString templatePreview(const ColumnTemplate &columnTemplate)
{
    if (columnTemplate.columns.isEmpty())
        return QStringLiteral("no columns \u2013 add them on the board");
    return columnTemplate.columns.join(QStringLiteral("  \u00B7  "));
}

std::optional<QString> newBoardName(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace tav::boards
