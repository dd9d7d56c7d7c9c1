/*
 * Builds the English sentence that names records too large to sync. Each record is described by
 * its kind and, where its JSON text gives one, its name; unsyncedRecordsNotice puts these
 * descriptions together and chooses the singular or plural wording. The helpers share no state,
 * and a record whose text cannot be parsed costs the sentence only that name.
 */
#include "services/sync/exchange/unsynced_notice.h"

#include "base/json.h"

#include <QLocale>
#include <QStringList>

namespace tav::sync {

namespace {

constexpr qsizetype kLongestName = 40;
constexpr qsizetype kNamedRecords = 3;

const char *kindOf(Collection collection)
{
    switch (collection) {
    case Collection::boards:
        return "board";
    case Collection::tasks:
        return "task";
    case Collection::brainstorms:
        return "brainstorm";
    case Collection::folders:
        return "folder";
    case Collection::events:
        return "event";
    case Collection::nodes:
        return "node";
    case Collection::labels:
        return "label";
    case Collection::categories:
        return "category";
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new collection is not handled above.
    return "record";
}

const char *nameKeyOf(Collection collection)
{
    // The default covers boards, brainstorms, folders, labels and categories.
    switch (collection) {
    case Collection::tasks:
    case Collection::events:
        return "title";
    case Collection::nodes:
        return "label";
    default:
        return "name";
    }
}

// The record's name, on one line; empty when it has none or the text cannot be read.
QString nameOf(const UnsyncedRecord &record)
{
    try {
        const Json json = Json::parse(record.text.toStdString());
        const auto it = json.find(nameKeyOf(record.collection));
        if (it == json.end() || !it->is_string())
            return {};
        QString name = QString::fromStdString(it->get<std::string>()).simplified();
        // Trimmed after the cut, so that no space stands before the ellipsis; a shortened name has
        // at most 41 characters with it.
        if (name.size() > kLongestName)
            name = name.left(kLongestName).trimmed() + QChar(0x2026);
        return name;
    } catch (const std::exception &) {
        return {};
    }
}

QString capitalised(QString text)
{
    // Only the first letter of the sentence changes: 'task "plan"' becomes 'Task "plan"'.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// 'task "Plan"', or 'a node' without a name.
QString describe(const UnsyncedRecord &record)
{
    const QString kind = QString::fromLatin1(kindOf(record.collection));
    const QString name = nameOf(record);
    if (name.isEmpty())
        return QStringLiteral("a ") + kind;
    return kind + QStringLiteral(" \"") + name + u'"';
}

QString megabytes(size_t bytes)
{
    // The C locale keeps the decimal point whatever the system's language; 5452595 bytes give "5.2
    // MB".
    return QLocale::c().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

QString unsyncedRecordsNotice(const QList<UnsyncedRecord> &records)
{
    if (records.isEmpty())
        return {};
    if (records.size() == 1) {
        const UnsyncedRecord &record = records.first();
        return capitalised(describe(record)) + QStringLiteral(" is too large to sync (")
            + megabytes(record.bytes)
            + QStringLiteral("). It stays on this computer: your co-workers do not see it.");
    }
    QStringList named;
    for (qsizetype i = 0; i < records.size() && i < kNamedRecords; ++i)
        named.append(describe(records[i]));
    QString list;
    const qsizetype more = records.size() - named.size();
    // Five records give three descriptions and "and 2 more". Otherwise two or three records are
    // left, since none and one returned above, so last() has an element and the part before "and"
    // is not empty.
    if (more > 0)
        list = named.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(more);
    else
        list = named.mid(0, named.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + named.last();
    return capitalised(list)
        + QStringLiteral(
            " are too large to sync. They stay on this computer: your co-workers do not see them.");
}

} // namespace tav::sync
