/*
 * Converts accounts to and from their JSON records. Reading is strict about the fields an account
 * cannot do without and lenient about the later ones. The two directions are not symmetric:
 * serverVerified is read here but not written, so code that builds a record from accountJson sets
 * that field itself.
 */
#include "accounts/account.h"

#include "base/errors.h"

namespace tav::accounts {

namespace {

// Throws a TypeError naming the key when the field is absent, so a damaged record is reported
// instead of becoming an account with an empty id.
QString requiredText(const Json &record, const char *key)
{
    auto it = record.find(key);
    if (it == record.end())
        throw TypeError(std::string("account record without ") + key);
    return QString::fromStdString(jsonString(*it, key));
}

} // namespace

Json accountJson(const Account &account)
{
    Json json = Json::object();
    json["id"] = account.id.toStdString();
    json["name"] = account.name.toStdString();
    json["email"] = account.email.toStdString();
    json["createdAt"] = account.createdAt.toLocal().toIsoString();
    json["emailConfirmed"] = account.emailConfirmed;
    return json;
}

Account accountFromRecord(const Json &record)
{
    if (!record.is_object())
        throw TypeError("account record is a " + jsonKindName(record) + ", not an object");
    Account account;
    account.id = requiredText(record, "id");
    account.name = requiredText(record, "name");
    account.createdAt = DateTime::parse(requiredText(record, "createdAt").toStdString());
    if (auto it = record.find("email"); it != record.end() && !it->is_null())
        account.email = QString::fromStdString(jsonString(*it, "email"));
    if (auto it = record.find("emailConfirmed"); it != record.end() && !it->is_null())
        account.emailConfirmed = jsonBool(*it, "emailConfirmed");
    // A value that is not a boolean is ignored and leaves the default false, which keeps the
    // account open to a local password check.
    if (auto it = record.find("serverVerified"); it != record.end() && it->is_boolean())
        account.serverVerified = it->get<bool>();
    return account;
}

} // namespace tav::accounts
