#pragma once

// The pictures of the canvas's image nodes, one entry per imagePath for every view that shows
// it: the picture decoded (no larger than the canvas needs), or what shows instead while it
// loads, when it cannot be decoded, or when it is not here. Decoded pictures are kept up to a
// budget of bytes; past it the picture asked for least recently is let go and decoded again
// when it is next shown. The picture of a valid reference
// that is not on this computer is fetched once (from the team space's server); its arrival is
// announced for the views to redraw. Anything else that is not here stays so, without a request.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace tav::brainstorm {

// What the image view of a node shows.
struct NodeImageLook
{
    enum class State {
        loading, // an empty box while the picture is looked for
        picture,
        broken, // a file that cannot be decoded
        missing, // no file here
    };
    State state = State::loading;
    QImage picture;
};

class NodeImages : public QObject
{
    Q_OBJECT
public:
    // The existing local file an imagePath shows, or none.
    using Resolve = std::function<std::optional<QString>(const QString &imagePath)>;
    // Fetches the picture of a reference that is not here; done gets its file or none.
    using Fetch = std::function<void(
        const QString &imagePath, std::function<void(std::optional<QString>)> done)>;

    // Pictures are kept at most this many pixels on their longer side: sharp on a node at full
    // zoom, without holding a photo's every pixel per image node.
    static constexpr int kLongestSide = 1024;

    // What the decoded pictures may take together (a picture of 1024 x 1024 takes 4 MiB).
    static constexpr qint64 kPictureBudgetBytes = qint64 {256} << 20;

    explicit NodeImages(QObject *parent = nullptr);

    void setPictureBudget(qint64 bytes);
    // The bytes of the decoded pictures kept now.
    qint64 pictureBytes() const { return m_pictureBytes; }

    void setSources(Resolve resolve, Fetch fetch);
    bool hasSources() const { return bool(m_resolve); }

    // What the views of the path show now. The first ask looks for the local file and decodes
    // it; a picture that is not here starts its fetch (on the next turn) and shows loading.
    NodeImageLook look(const QString &imagePath);
    // Looks again at the next ask (a picture stored since, a brainstorm shown anew).
    void forget(const QString &imagePath);
    void forgetMissing();

    // The pixel size of the picture in a file as shown (turned as its metadata says); none when
    // the file cannot be decoded.
    static std::optional<QSizeF> pictureSize(const QString &file);
    // The picture of a file, turned as its metadata says and scaled to at most longestSide;
    // a null image when it cannot be decoded.
    static QImage decode(const QString &file, int longestSide = kLongestSide);

signals:
    // The look of the path changed (its fetch ended).
    void changed(const QString &imagePath);

private:
    struct Entry
    {
        NodeImageLook look;
        quint64 lastAsked = 0;
    };

    NodeImageLook lookOfFile(const std::optional<QString> &file) const;
    void startFetch(const QString &imagePath);
    // Keeps the look of the path as the one asked for last, then lets the pictures asked for
    // least recently go until the rest fit the budget (the path's own stays).
    void keep(const QString &imagePath, const NodeImageLook &look);
    void erase(QHash<QString, Entry>::iterator it);

    Resolve m_resolve;
    Fetch m_fetch;
    QHash<QString, Entry> m_looks;
    qint64 m_budget = kPictureBudgetBytes;
    qint64 m_pictureBytes = 0;
    quint64 m_asks = 0;
};

} // namespace tav::brainstorm
