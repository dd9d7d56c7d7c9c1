#include "brainstorm/exchange/brainstorm_file.h"

#include "base/errors.h"
#include "base/json.h"
#include "brainstorm/exchange/json_limit_check.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"
#include "model/record_json.h"

#include <cmath>

namespace tav::brainstorm::exchange {
namespace {

// A real that is not finite would be written as null, which no reader takes back.
void finiteNumbers(Json &object)
{
    for (auto &[key, value] : object.items()) {
        if (value.is_number_float() && !std::isfinite(value.get<double>()))
            value = 0.0;
    }
}

std::string text(const QString &s)
{
    return s.toStdString();
}

[[noreturn]] void typeError(const std::string &what, const Json &value)
{
    throw TypeError(what + " is " + jsonKindName(value) + ", not the expected kind");
}

} // namespace

std::string buildBrainstormJson(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const QList<EmbeddedImage> &images,
    const DateTime &exportedAt)
{
    Json file = Json::object();
    file["format"] = kBrainstormFormat;
    file["version"] = 1;
    file["exportedAt"] = exportedAt.toIsoString();
    Json meta = Json::object();
    meta["name"] = text(brainstorm.name);
    meta["description"] = brainstorm.description ? Json(text(*brainstorm.description)) : Json();
    meta["colorIndex"] = brainstorm.colorIndex;
    file["brainstorm"] = std::move(meta);
    Json list = Json::array();
    for (const model::BrainstormNode &node : nodes) {
        Json j = model::nodeToJson(node);
        finiteNumbers(j);
        list.push_back(std::move(j));
    }
    file["nodes"] = std::move(list);
    Json embedded = Json::object();
    for (const auto &[key, bytes] : images)
        embedded[text(key)] = bytes.toBase64().toStdString();
    file["images"] = std::move(embedded);
    return file.dump(2, ' ', false, Json::error_handler_t::replace);
}

BrainstormFile parseBrainstormFile(std::string_view textIn)
{
    checkJsonLimits(textIn);
    const Json root = parseJson(textIn);
    if (!root.is_object() || !root.contains("format") || root["format"] != kBrainstormFormat)
        throw FormatError(kNotABrainstormFile);

    BrainstormFile file;
    const Json none;
    const auto member = [&none](const Json &object, const char *key) -> const Json & {
        const auto it = object.find(key);
        return it == object.end() ? none : *it;
    };

    const Json &meta = member(root, "brainstorm");
    if (!meta.is_null() && !meta.is_object())
        typeError("brainstorm", meta);
    const Json emptyObject = Json::object();
    const Json &b = meta.is_object() ? meta : emptyObject;

    const Json &name = member(b, "name");
    if (!name.is_null() && !name.is_string())
        typeError("brainstorm name", name);
    const QString nameText
        = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
    file.name = nameText.trimmed().isEmpty() ? QStringLiteral("Import") : nameText;

    const Json &description = member(b, "description");
    if (!description.is_null() && !description.is_string())
        typeError("brainstorm description", description);
    if (description.is_string())
        file.description = QString::fromStdString(description.get<std::string>());

    const Json &color = member(b, "colorIndex");
    if (!color.is_null() && !color.is_number())
        typeError("brainstorm colorIndex", color);
    if (color.is_number()) {
        const double c = std::trunc(color.get<double>());
        // Out of range or not finite reads as no colour at all.
        file.colorIndex = std::isfinite(c) && std::fabs(c) < 9.0e15 ? qint64(c) : 0;
    }

    const Json &nodes = member(root, "nodes");
    if (!nodes.is_null() && !nodes.is_array())
        typeError("nodes", nodes);
    if (nodes.is_array()) {
        file.nodes.reserve(qsizetype(nodes.size()));
        size_t index = 0;
        for (const Json &node : nodes) {
            if (!node.is_object())
                typeError("node " + std::to_string(index), node);
            file.nodes.append(model::nodeFromJson(node));
            ++index;
        }
    }

    const Json &images = member(root, "images");
    if (!images.is_null() && !images.is_object())
        typeError("images", images);
    if (images.is_object()) {
        // Base64 of the largest picture, padding included.
        constexpr size_t maxEncoded = (size_t(kMaxImageBytes) + 2) / 3 * 4;
        for (const auto &[key, value] : images.items()) {
            if (!value.is_string())
                typeError("image " + quoteText(key), value);
            const std::string &encoded = value.get_ref<const std::string &>();
            if (encoded.size() > maxEncoded)
                throw ImageError(kImageTooLarge);
            auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromRawData(encoded.data(), qsizetype(encoded.size())),
                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw FormatError("image " + quoteText(key) + " is not base64");
            if (decoded.decoded.size() > kMaxImageBytes)
                throw ImageError(kImageTooLarge);
            file.images.append({QString::fromStdString(key), std::move(decoded.decoded)});
        }
    }
    return file;
}

} // namespace tav::brainstorm::exchange
