#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tav::store {
class Zell;
}

namespace tav::model {

// The boxes of a profile, in the order they are opened. "ai_config" and "ui_state" hold any
// value; every other box holds one record type.
const QStringList &profileBoxNames();

// Opens and closes the storage of one profile at a time: the thirteen boxes in the profile's
// directory (dataDirectory()/profiles/<account id>). Box files of the older layout, which lay
// directly in the data directory, are moved into the first profile that has none of its own.
class ProfileStorage
{
public:
    explicit ProfileStorage(store::Zell &engine);

    // Opens the profile's boxes; does nothing when that profile is already open, and closes
    // another open profile first. The account id must be digits only (it becomes a path); any
    // other id throws std::invalid_argument before anything is touched. Any other failure is
    // passed on after every box this call opened has been closed again, so no profile is open
    // afterwards.
    void open(const QString &accountId);
    // Closes every open box; the open profile id becomes none.
    void close();
    // The account whose storage is open, or none.
    const std::optional<QString> &openProfileId() const { return m_openProfileId; }

    // Moves legacy box files (".zell" and ".lock" files directly in the data directory, except
    // "tavrino.lock") into the profile directory, unless it already holds a box file.
    static void adoptLegacyBoxFiles(const QString &dataDirectory, const QString &profileDirectory);

private:
    store::Zell &m_engine;
    std::optional<QString> m_openProfileId;
};

// True when the id is usable as a profile directory name: one or more ASCII digits.
bool isValidAccountId(const QString &accountId);

} // namespace tav::model
