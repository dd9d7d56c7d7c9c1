/*
 * Shows a person as a round picture, or as initials on a coloured disc while there is no picture.
 * Avatar derives one source from the person's avatar text and the resolved file. Hashes are handed
 * to a loader shared by all avatars, whose answer can come back through setResolvedFile; web
 * addresses go through a shared cache that joins simultaneous requests. Each load takes a new
 * generation number, so that a web answer overtaken by a later load is ignored.
 */
#include "ui/presence/avatar.h"

#include "ui/theme/typography.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tav::ui {
namespace {

Avatar::ImageLoader &imageLoader()
{
    static Avatar::ImageLoader loader;
    return loader;
}

// Cuts at a grapheme boundary, so a letter with combining marks or a joined emoji stays whole.
// Empty text has no next boundary and comes back empty.
QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size());
}

// Web pictures, fetched once per address for the run of the application.
class WebPictures : public QObject
{
public:
    using Done = std::function<void(const QImage &)>;

    static WebPictures &instance()
    {
        static auto *pictures = new WebPictures(QCoreApplication::instance());
        return *pictures;
    }

    // Calls back at once when the address is cached, otherwise after the download, so callers must
    // be ready for both. A failed download delivers a null image.
    void fetch(const QString &address, Done done)
    {
        const auto cached = m_cache.constFind(address);
        if (cached != m_cache.constEnd()) {
            done(*cached);
            return;
        }
        QList<Done> &waiting = m_waiting[address];
        waiting << std::move(done);
        // Only the first caller starts a download; later ones for the same address just join the
        // list.
        if (waiting.size() > 1)
            return;
        QNetworkRequest request {QUrl(address)};
        request.setTransferTimeout(15000);
        QNetworkReply *reply = m_network.get(request);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            // Aborting still emits finished, now with an error, so an oversized picture ends as a
            // null image and its callers are answered.
            if (received > kMaxBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
            reply->deleteLater();
            QImage image;
            if (reply->error() == QNetworkReply::NoError)
                image.loadFromData(reply->read(kMaxBytes));
            m_cache.insert(address, image); // a failure stays a failure for this run
            // The list is taken out and the cache filled before the callbacks run, so a callback
            // that fetches the same address again is served from the cache and cannot alter the
            // list being walked.
            const QList<Done> waiting = m_waiting.take(address);
            for (const Done &done : waiting)
                done(image);
        });
    }

private:
    static constexpr qint64 kMaxBytes = qint64 {8} * 1024 * 1024;
    explicit WebPictures(QObject *parent)
        : QObject(parent)
        , m_network(this)
    { }

    QNetworkAccessManager m_network;
    QHash<QString, QImage> m_cache;
    QHash<QString, QList<Done>> m_waiting;
};

} // namespace

// Takes the first grapheme of the first two parts: "red.blue green" splits into three parts and
// gives "RB". The email serves only when the name is blank, and a source made up of separators
// alone gives "?".
QString avatarInitials(const QString &name, const QString &email)
{
    static const QRegularExpression separators(
        QStringLiteral("[\\s@._-]+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString source = name.trimmed().isEmpty() ? email : name;
    const QStringList parts = source.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    QString initials = firstGrapheme(parts.at(0));
    if (parts.size() > 1)
        initials += firstGrapheme(parts.at(1));
    return initials.toUpper();
}

bool isImageHash(const QString &text)
{
    static const QRegularExpression hash(QStringLiteral("^[0-9a-f]{64}$"));
    return hash.match(text).hasMatch();
}

// The order of the tests sets the priority. A resolved file beats everything; a hash on its own
// yields no picture, as it is a key for the loader and not a location. Of the rest, https
// addresses are fetched, and other text counts as a file path only for the own avatar and when it
// does not start with "http".
AvatarSource avatarImageSource(const std::optional<QString> &avatar,
    const std::optional<QString> &resolvedFile, bool ownAvatar)
{
    if (resolvedFile)
        return {AvatarSource::Kind::file, *resolvedFile};
    if (!avatar || avatar->isEmpty() || isImageHash(*avatar))
        return {};
    if (avatar->startsWith(QLatin1String("https://")))
        return {AvatarSource::Kind::web, *avatar};
    if (ownAvatar && !avatar->startsWith(QLatin1String("http")))
        return {AvatarSource::Kind::file, *avatar};
    return {};
}

double avatarInitialsScale(const QString &initials)
{
    // At a diameter of 40 a single letter is set at 16.4 and two letters at 14.4.
    return initials.size() == 1 ? 0.41 : 0.36;
}

Avatar::Avatar(const Person &person, const QColor &background, const QColor &foreground,
    double size, QWidget *parent)
    : QWidget(parent)
    , m_person(person)
    , m_background(background)
    , m_foreground(foreground)
    , m_size(size)
{
    setFixedSize(Avatar::sizeHint());
    askLoader();
    loadPicture();
}

void Avatar::setPerson(const Person &person)
{
    // Compare before m_person is overwritten. The user id counts as part of the key because the
    // loader is asked with both.
    const bool keyChanged = person.avatar != m_person.avatar || person.userId != m_person.userId;
    const bool ownChanged = person.ownAvatar != m_person.ownAvatar;
    m_person = person;
    if (keyChanged) {
        // Drop the old file before asking: the loader may answer within the call, and a later
        // reset would wipe out its answer.
        m_resolvedFile.reset();
        askLoader();
    }
    if (keyChanged || ownChanged)
        loadPicture();
    update();
}

void Avatar::setColors(const QColor &background, const QColor &foreground)
{
    m_background = background;
    m_foreground = foreground;
    update();
}

void Avatar::setDiameter(double size)
{
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

void Avatar::setResolvedFile(const QString &imageKey, const QString &path)
{
    // An answer for a key the person no longer has arrives too late and is dropped.
    if (m_person.avatar != imageKey)
        return;
    m_resolvedFile = path;
    loadPicture();
}

QString Avatar::initials() const
{
    return avatarInitials(m_person.name, m_person.email);
}

AvatarSource Avatar::source() const
{
    return avatarImageSource(m_person.avatar, m_resolvedFile, m_person.ownAvatar);
}

QSize Avatar::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return QSize(side, side);
}

void Avatar::setImageLoader(ImageLoader loader)
{
    imageLoader() = std::move(loader);
}

// Asks only when a loader is set, the avatar is a hash and the user id is not empty; otherwise the
// source is decided without it.
void Avatar::askLoader()
{
    if (!imageLoader() || !m_person.avatar || !isImageHash(*m_person.avatar) || !m_person.userId
        || m_person.userId->isEmpty())
        return;
    imageLoader()(this, *m_person.avatar, *m_person.userId);
}

void Avatar::loadPicture()
{
    const AvatarSource wanted = source();
    // An unchanged source is loaded again only if it should have a picture but has none, for
    // instance after a file could not be read.
    if (wanted == m_loadedSource
        && (!m_picture.isNull() || wanted.kind == AvatarSource::Kind::none))
        return;
    // Both fields must be set before fetch, which may call back immediately and compares the
    // generation.
    const quint64 generation = ++m_loadGeneration;
    m_loadedSource = wanted;
    switch (wanted.kind) {
    case AvatarSource::Kind::none:
        m_picture = QImage();
        break;
    case AvatarSource::Kind::file:
        m_picture = QImage(wanted.location); // a failure shows the initials
        break;
    case AvatarSource::Kind::web: {
        // The previous picture stays until the new one is ready.
        QPointer<Avatar> self(this);
        WebPictures::instance().fetch(wanted.location, [self, generation](const QImage &image) {
            // The widget may be gone, or may have begun another load, by the time the picture
            // arrives.
            if (!self || self->m_loadGeneration != generation)
                return;
            self->m_picture = image;
            self->update();
        });
        break;
    }
    }
    update();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addEllipse(disc);
    painter.setClipPath(clip);
    painter.fillRect(disc, m_background);
    if (!m_picture.isNull()) {
        // Cover the disc, centred.
        const QSizeF image = m_picture.size();
        // The larger ratio fills the disc and lets the clip cut the excess: a 200 x 100 picture in
        // a disc of 40 has ratios 0.2 and 0.4, is drawn 80 x 40 and starts at x = -20.
        const double scale = std::max(m_size / image.width(), m_size / image.height());
        const QSizeF shown = image * scale;
        painter.drawImage(
            QRectF(QPointF((m_size - shown.width()) / 2, (m_size - shown.height()) / 2), shown),
            m_picture);
        return;
    }
    const QString text = initials();
    QFont font = bodyFont(m_size * avatarInitialsScale(text), 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter.setFont(font);
    painter.setPen(m_foreground);
    painter.drawText(disc, Qt::AlignCenter, text);
}

} // namespace tav::ui
