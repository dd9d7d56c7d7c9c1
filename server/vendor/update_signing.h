#pragma once

// The vendor's side of signed updates: making the Ed25519 key pair and signing a package
// (the whole file), for the administration commands update-key and sign-update.

#include <QString>
#include <QTextStream>

namespace tav::server {

// Writes a new secret key (standard base64) to `keyFile`, which must not exist yet (made 0600),
// and prints the public key the application is built with. Throws std::runtime_error.
void makeUpdateKey(const QString &keyFile, QTextStream &out);

// Prints the "groesse" and "ed25519" members of the package's entry in the version file.
// Throws std::runtime_error.
void signUpdate(const QString &keyFile, const QString &package, QTextStream &out);

// True for a name an update package may be served under: letters, digits, ".", "_", "-",
// not starting with a dot, at most 100 characters.
bool isUpdatePackageName(const QString &name);

} // namespace tav::server
