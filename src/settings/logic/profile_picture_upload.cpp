#include "settings/logic/profile_picture_upload.h"

#include "base/picture_kind.h"
#include "services/sync/client/sync_error.h"
#include "settings/logic/profile_rules.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace tav::settings {

void sendProfilePicture(
    const PictureUpload &upload, const QByteArray &bytes, const QString &mimeType, UploadDone done)
{
    const std::optional<sync::SyncHttpClient> client
        = upload.client ? upload.client() : std::nullopt;
    if (!client || !client->token()) {
        done(QStringLiteral("Not connected to the server."));
        return;
    }
    client->postJson(QStringLiteral("/me/avatar"), avatarUploadBody(bytes, mimeType),
        [refresh = upload.refreshSpaces, done = std::move(done)](sync::JsonResult result) {
            try {
                const Json &reply = result.get();
                const auto avatar = reply.find("avatar");
                if (avatar == reply.end() || !avatar->is_string())
                    throw sync::SyncError(
                        QStringLiteral("The server did not take the picture."), false);
            } catch (...) {
                done(sync::failureText(std::current_exception()));
                return;
            }
            if (!refresh) {
                done(std::nullopt);
                return;
            }
            refresh(done);
        });
}

void uploadPictureFile(const PictureUpload &upload, const QString &path, UploadDone done)
{
    // Looked at before anything is read: a file of several gigabytes is never read on the
    // interface's thread, and a pipe or a device never holds it up.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        done(QStringLiteral("This file is not a picture."));
        return;
    }
    if (info.size() > kMaxPictureBytes) {
        done(QStringLiteral("Pictures can be at most 5 MB."));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        done(file.errorString());
        return;
    }
    // A file that grew since is read no further than what tells that it is too large.
    const QByteArray bytes = file.read(kMaxPictureBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        done(file.errorString());
        return;
    }
    if (const std::optional<QString> refusal = pictureRefusal(bytes)) {
        done(*refusal);
        return;
    }
    // The type the bytes are, whatever the file's name says.
    sendProfilePicture(upload, bytes, pictureKind(bytes), std::move(done));
}

} // namespace tav::settings
