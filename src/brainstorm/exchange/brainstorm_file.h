#pragma once

// The brainstorm file of an export: one JSON document with the brainstorm's own fields, its
// nodes in their JSON form and the bytes of the pictures they show, and what a reader takes
// from such a file.

#include "base/date_time.h"
#include "model/brainstorm.h"
#include "model/brainstorm_node.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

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

// Reads a brainstorm file. The text is checked against the JSON limits before it is parsed;
// every picture is decoded (strict base64) and checked against the image size limit. Throws
// FormatError, TypeError or ImageError with a text for the user.
BrainstormFile parseBrainstormFile(std::string_view text);

} // namespace tav::brainstorm::exchange
