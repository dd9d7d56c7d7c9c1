#pragma once

#include <QByteArray>

namespace tav::update {

// The vendor's Ed25519 public key of this build (TAVRINO_UPDATE_PUBLIC_KEY, standard base64,
// as tavrino-server update-key prints it); empty when the build has none, and then no package
// verifies and every offer is fetched by hand.
QByteArray builtInUpdateKey();

} // namespace tav::update
