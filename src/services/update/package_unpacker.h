#pragma once

// Unpacking a verified update package (a zip holding the folder Tavrino/) into the workshop,
// and checking what came out before anything is swapped.

#include "services/update/update_limits.h"

#include <QString>

#include <optional>

namespace tav::update {

struct UnpackResult
{
    std::optional<QString> folder; // <workshop>/Tavrino when all went well
    QString error;
};

// Unpacks every entry below `workshop`, which must exist and be empty. The whole archive is
// checked first: an entry with an absolute path, a ".." segment, a link, a device or any other
// special file, an entry outside the top folder Tavrino/, or contents that unpack to more than
// 1 GiB refuse the package before anything is written. Permissions keep only the owner's
// execute bit (0755 or 0644).
UnpackResult unpackPackage(
    const QString &packagePath, const QString &workshop, qint64 maxBytes = kMaxUnpackedBytes);

// What must hold of an unpacked folder before it may replace the installed one: its manifest
// names `version` (the offer's; the package is signed, so an older folder offered as new is
// refused) and bin/tavrino is an executable file. The reason, or none when it holds.
std::optional<QString> checkUnpackedFolder(const QString &folder, const QString &version);

} // namespace tav::update
