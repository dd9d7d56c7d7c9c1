#pragma once

// The brainstorm file of an export: one JSON document with the brainstorm's own fields, its
// nodes in their JSON form and the bytes of the pictures they show, and what a reader takes
// from such a file.

#include "base/date_time.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tav::brainstorm::exchange {

// One picture of a brainstorm file: the imagePath text it is filed under and its bytes.
using EmbeddedImage = QPair<QString, QByteArray>;

struct BrainstormFile
{
    QString name;
    std::optional<QString> description;
    qint64 colorIndex = 0;
    QList<model::BrainstormNode> nodes;
    QList<EmbeddedImage> images; // decoded, in file order
};

// The text of "format" in every brainstorm file, and the error of a file without it.
inline constexpr char kBrainstormFormat[] = "tavrino.brainstorm";
inline constexpr char kNotABrainstormFile[] = "not a Tavrino brainstorm file";

// The brainstorm file of the brainstorm: `nodes` are its nodes in list order, `images` the
// pictures to embed under their imagePath texts. Pretty-printed with two spaces; a number
// that is not finite is written as 0.0.
std::string buildBrainstormJson(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const QList<EmbeddedImage> &images,
    const DateTime &exportedAt);

// Takes the text of a brainstorm file piece by piece. `packed` marks the base64 of a picture
// kept in a compressed format (its bytes look random to a compressor).
using BrainstormTextSink = std::function<void(std::string_view text, bool packed)>;

// The same text as buildBrainstormJson, handed over in pieces: the text up to the pictures,
// then each picture's base64 in slices, so that the whole text is never held at once. Before
// the first piece, the document is checked against the JSON limits of an import (throws
// FormatError naming the limit), so that no file is written that an import would refuse.
void writeBrainstormJson(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const QList<EmbeddedImage> &images,
    const DateTime &exportedAt, const BrainstormTextSink &sink);

// Reads a brainstorm file. The text is parsed once under the JSON limits; a picture whose
// base64 is longer than that of the largest image is refused as soon as it is read, before it
// is decoded; every other picture is decoded (strict base64) and checked against the image
// size limit. Throws FormatError, TypeError or ImageError with a text for the user.
BrainstormFile parseBrainstormFile(std::string_view text);

// Standard base64 with "=" padding, decoded strictly (any other character refuses the text);
// none when the text is not such base64. As Qt's strict decoder, with its groups of four decoded
// at memory speed.
std::optional<QByteArray> strictBase64(std::string_view text);

} // namespace tav::brainstorm::exchange
