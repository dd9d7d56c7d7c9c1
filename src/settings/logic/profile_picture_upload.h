#pragma once

#include "services/sync/client/sync_http_client.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tav::settings {

// A text to show, or none for success.
using UploadDone = std::function<void(std::optional<QString>)>;

// Refreshes the space list from the server; completes with none or the failure's text.
using RefreshSpaces = std::function<void(UploadDone done)>;

// What sending a profile picture needs: a client of the sync server with the stored token (none
// without a token), and the refresh of the space list that brings the new picture to the page
// through the members' records (may be empty).
struct PictureUpload
{
    std::function<std::optional<sync::SyncHttpClient>()> client;
    RefreshSpaces refreshSpaces;
};

// "Not connected to the server." without a token; otherwise POST /me/avatar, whose reply must
// carry the picture's reference as text in "avatar", then the refresh of the space list. done
// runs once (at once without a token, else when the server has answered) with none or the
// failure's text (a server error's own message).
void sendProfilePicture(
    const PictureUpload &upload, const QByteArray &bytes, const QString &mimeType, UploadDone done);

// Reads the file, refuses it before sending when it is too large or no picture, else sends it
// with the MIME type of its name. done runs once, with none or the text to show (a read
// failure's own text included).
void uploadPictureFile(const PictureUpload &upload, const QString &path, UploadDone done);

} // namespace tav::settings
