#include "settings/logic/profile_picture_upload.h"

#include "base/picture_kind.h"
#include "services/sync/sync_error.h"
#include "settings/logic/profile_rules.h"

#include <QFile>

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        done(file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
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
