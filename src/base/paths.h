#pragma once

#include <QString>

#include <optional>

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

// Makes the data directory ready at start, before anything is written to it: a missing one is
// created readable by its user only. Other users' rights on an existing default directory are
// taken away; a directory chosen through TAVRINO_DATA_DIR keeps its rights, and when others
// have any, the returned text is the warning to log. Returns none when there is nothing to say.
std::optional<QString> secureDataDirectory();

// The rule of secureDataDirectory() for one path; chosenByUser: it came from TAVRINO_DATA_DIR.
std::optional<QString> secureDataDirectory(const QString &path, bool chosenByUser);

} // namespace tav
