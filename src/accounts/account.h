#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QString>

namespace tav::accounts {

// A person's local account. Its id (the creation time in microseconds, as decimal text) names
// the profile directory.
struct Account
{
    QString id;
    QString name; // trimmed when the account is made
    QString email; // trimmed and lower-cased when made; empty when the record has none
    DateTime createdAt;
    bool emailConfirmed = true;
    // The sync server has accepted this account (a server sign-in, or connecting it): from then
    // on only the server's password check opens it. Kept in accounts.json as "serverVerified".
    bool serverVerified = false;

    friend bool operator==(const Account &, const Account &) = default;
};

// The JSON form: id, name, email, createdAt (local ISO time), emailConfirmed, in this order.
Json accountJson(const Account &account);

// Reads a record of accounts.json. id, name and createdAt must be texts (else TypeError or
// FormatError); a missing or null email is empty; a missing or null emailConfirmed is true.
Account accountFromRecord(const Json &record);

} // namespace tav::accounts
