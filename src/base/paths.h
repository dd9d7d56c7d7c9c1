#pragma once

#include <QString>

namespace tav {

// The directory that holds every file of the application: $TAVRINO_DATA_DIR when set and not
// empty, else $HOME/.tavrino_data, else /tmp/.tavrino_data. Computed at every call; nothing is
// created here.
QString dataDirectory();

// dataDirectory() + "/profiles/" + accountId, joined without any normalisation.
QString profileDirectory(const QString &accountId);

// Creates the directory and its missing parents; directories created here are readable by the
// user only (0700). Returns false when the directory does not exist afterwards.
bool ensurePrivateDirectory(const QString &path);

} // namespace tav
