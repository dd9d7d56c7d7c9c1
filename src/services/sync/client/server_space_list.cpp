/*
 * Turns the server's JSON for spaces and members into model values and compares member lists.
 * Structure is strict and member fields are lenient: a wrong container kind or a space without an
 * id throws TypeError and discards the whole list, while a missing member field gets a default.
 * readServerSpaces passes the members of each entry through readSpaceMembers.
 */
#include "services/sync/client/server_space_list.h"

#include "base/errors.h"

namespace tav::sync {

namespace {

// A value of another kind, such as null or the number 5, counts as missing, so the caller's
// default applies to it too.
std::optional<QString> textAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QList<model::SpaceMember> readSpaceMembers(const Json &members)
{
    QList<model::SpaceMember> out;
    if (members.is_null())
        return out;
    if (!members.is_array())
        throw TypeError("a member list must be an array, not " + jsonKindName(members));
    for (const Json &member : members) {
        if (!member.is_object())
            throw TypeError("a member must be an object, not " + jsonKindName(member));
        model::SpaceMember m;
        m.id = textAt(member, "userId").value_or(QString());
        m.name = textAt(member, "name").value_or(QString());
        m.email = textAt(member, "email").value_or(QString());
        m.role = textAt(member, "role").value_or(QStringLiteral("editor"));
        m.pending = false;
        m.avatar = textAt(member, "avatar");
        out.append(std::move(m));
    }
    return out;
}

QList<ServerSpace> readServerSpaces(const Json &reply)
{
    const auto spaces = reply.is_object() ? reply.find("spaces") : reply.end();
    if (!reply.is_object() || spaces == reply.end() || !spaces->is_array())
        throw TypeError("the server's space list has no spaces array");
    QList<ServerSpace> out;
    for (const Json &space : *spaces) {
        const std::optional<QString> id
            = space.is_object() ? textAt(space, "id") : std::optional<QString>();
        if (!id || id->isEmpty())
            throw TypeError("a space of the server's list has no id");
        // Only an object gets this far, as the id check above has thrown otherwise. A missing list
        // becomes a null Json, which readSpaceMembers reads as empty.
        const auto members = space.find("members");
        out.append({*id, readSpaceMembers(members == space.end() ? Json() : *members)});
    }
    return out;
}

bool sameMembersAndRoles(
    const QList<model::SpaceMember> &local, const QList<model::SpaceMember> &server)
{
    if (local.size() != server.size())
        return false;
    // Order matters: the same two members in swapped places do not match.
    for (qsizetype i = 0; i < local.size(); ++i)
        if (local[i].id != server[i].id || local[i].role != server[i].role)
            return false;
    return true;
}

} // namespace tav::sync
