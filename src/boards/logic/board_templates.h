#pragma once

// The column templates of the new-board dialog.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::boards {

struct ColumnTemplate
{
    QString name;
    QStringList columns;
};

// The six templates in the order the dialog shows them: kanban, simple, sprint, content, bugs,
// empty.
const QList<ColumnTemplate> &columnTemplates();
// The template of that name; kanban for an unknown name.
const ColumnTemplate &columnTemplate(const QString &name);
// The preview under the chips: the column names joined with "  ·  ", or the hint of the empty
// template.
QString templatePreview(const ColumnTemplate &columnTemplate);
// The name a new board gets: the trimmed text, none while it is blank.
std::optional<QString> newBoardName(const QString &text);

} // namespace tav::boards
