#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tav::ui {

// One or two upper-case initials: from the name, or the e-mail when the name is blank, split at
// runs of white space, "@", ".", "_" and "-"; the first user-perceived character of the first
// and second part. "?" when nothing is left.
QString avatarInitials(const QString &name, const QString &email);

// True for exactly 64 lower-case hexadecimal digits: the key of a stored image.
bool isImageHash(const QString &text);

// Where an avatar's picture comes from.
struct AvatarSource
{
    enum class Kind { none, file, web };
    Kind kind = Kind::none;
    QString location; // a file path or an https address

    friend bool operator==(const AvatarSource &, const AvatarSource &) = default;
};

// The picture source: the cached file of an image key when one was handed over; otherwise an
// https address; otherwise, only for the signed-in user's own avatar, a local file path.
// Anything else (a co-worker's path, a plain http address) gives none: the initials show.
AvatarSource avatarImageSource(const std::optional<QString> &avatar,
    const std::optional<QString> &resolvedFile, bool ownAvatar);

// The initials' font size as a fraction of the diameter.
double avatarInitialsScale(const QString &initials);

// The round picture of a person, or their initials on a coloured disc.
class Avatar : public QWidget
{
    Q_OBJECT
public:
    struct Person
    {
        QString name {};
        QString email {};
        std::optional<QString> avatar {}; // image key, https address or (own avatar) file path
        std::optional<QString> userId {}; // needed to fetch an image key's picture
        bool ownAvatar = false; // the signed-in user's own avatar
    };

    Avatar(const Person &person, const QColor &background, const QColor &foreground, double size,
        QWidget *parent = nullptr);

    // A new avatar text or user id drops the resolved file and asks the loader again; other
    // changes keep it.
    void setPerson(const Person &person);
    void setColors(const QColor &background, const QColor &foreground);
    void setDiameter(double size);

    // Called by the image loader with the cached picture file of the image key; a file of a key
    // the avatar no longer shows (a download that ended after the person changed) is ignored.
    void setResolvedFile(const QString &imageKey, const QString &path);
    std::optional<QString> resolvedFile() const { return m_resolvedFile; }

    // What is shown: the picture when one is loaded, else the initials.
    bool showsPicture() const { return !m_picture.isNull(); }
    QString initials() const;
    AvatarSource source() const;

    QSize sizeHint() const override;

    // The loader of image keys (the image store installs it): asked with the avatar, the key
    // and the user id; it may later call setResolvedFile on the avatar if it still exists.
    using ImageLoader
        = std::function<void(Avatar *avatar, const QString &imageKey, const QString &userId)>;
    static void setImageLoader(ImageLoader loader);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void askLoader();
    void loadPicture();

    Person m_person;
    QColor m_background;
    QColor m_foreground;
    double m_size;
    std::optional<QString> m_resolvedFile;
    AvatarSource m_loadedSource;
    QImage m_picture;
    quint64 m_loadGeneration = 0;
};

} // namespace tav::ui
