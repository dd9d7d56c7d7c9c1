#include "brainstorm/exchange/brainstorm_file.h"

#include "base/errors.h"
#include "base/json.h"
#include "brainstorm/exchange/json_limit_check.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"
#include "model/forms/record_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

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

size_t base64Length(qsizetype bytes)
{
    return (size_t(bytes) + 2) / 3 * 4;
}

// Base64 of the largest picture, padding included.
constexpr size_t kMaxEncodedImage = (size_t(kMaxImageBytes) + 2) / 3 * 4;

// Pictures kept in these formats are compressed already: their bytes look random.
bool isPackedPicture(const std::string &path)
{
    const QString extension
        = pathExtension(QString::fromStdString(path)).value_or(QString()).toLower();
    for (const char *packed : {"png", "jpg", "jpeg", "gif", "webp", "heic", "heif"}) {
        if (extension == QLatin1String(packed))
            return true;
    }
    return false;
}

// True when a picture of the brainstorm file (a text directly in the top-level "images"
// object) is longer than `longest` bytes without a single escape in it, i.e. surely too large.
// A walk over the text's structure that crosses each text with memchr, so that a long text is
// passed at memory speed instead of character by character. It only looks: the parser judges
// the text afterwards, whatever this walk makes of it.
bool hasOversizePicture(std::string_view text, size_t longest)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    std::vector<char> open; // '{' or '[' for each open container
    bool keyNext = false; // in an object, before its next key
    bool imagesKey = false; // the top-level key just read is "images"
    bool inImages = false; // inside the top-level "images" object
    while (p < end) {
        switch (*p) {
        case '"': {
            const char *close = p + 1;
            for (;;) {
                close = static_cast<const char *>(std::memchr(close, '"', size_t(end - close)));
                if (!close)
                    return false; // cut short: the parser says so
                const char *run = close;
                while (run > p + 1 && run[-1] == '\\')
                    --run;
                if ((close - run) % 2 == 0)
                    break;
                ++close;
            }
            const std::string_view inner(p + 1, size_t(close - p - 1));
            if (open.size() == 1 && open[0] == '{' && keyNext)
                imagesKey = inner == "images";
            else if (inImages && open.size() == 2 && !keyNext && inner.size() > longest
                && std::memchr(inner.data(), '\\', inner.size()) == nullptr)
                return true;
            p = close + 1;
            continue;
        }
        case '{':
        case '[':
            if (open.size() >= size_t(kBrainstormJsonLimits.maxDepth))
                return false; // the parser refuses it
            open.push_back(*p);
            keyNext = *p == '{';
            inImages = inImages || (open.size() == 2 && open[0] == '{' && *p == '{' && imagesKey);
            break;
        case '}':
        case ']':
            if (open.empty())
                return false;
            open.pop_back();
            if (open.size() < 2)
                inImages = false;
            imagesKey = false;
            break;
        case ':':
            keyNext = false;
            break;
        case ',':
            keyNext = !open.empty() && open.back() == '{';
            break;
        default:
            break;
        }
        ++p;
    }
    return false;
}

} // namespace

std::optional<QByteArray> strictBase64(std::string_view text)
{
    // Each alphabet character's six bits; 0x80 for everything else ("=" included).
    static constexpr auto kBits = [] {
        std::array<unsigned char, 256> bits {};
        bits.fill(0x80);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i)
            bits[static_cast<unsigned char>(alphabet[i])] = i;
        return bits;
    }();
    QByteArray out(qsizetype(text.size() / 4 * 3), Qt::Uninitialized);
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    const auto *from = reinterpret_cast<const unsigned char *>(text.data());
    // Whole groups of four alphabet characters, three bytes each.
    size_t at = 0;
    for (; at + 4 <= text.size(); at += 4) {
        const unsigned a = kBits[from[at]], b = kBits[from[at + 1]], c = kBits[from[at + 2]],
                       d = kBits[from[at + 3]];
        if ((a | b | c | d) & 0x80)
            break;
        const unsigned group = (a << 18) | (b << 12) | (c << 6) | d;
        *to++ = static_cast<unsigned char>(group >> 16);
        *to++ = static_cast<unsigned char>(group >> 8);
        *to++ = static_cast<unsigned char>(group);
    }
    out.resize(qsizetype(to - reinterpret_cast<unsigned char *>(out.data())));
    // The rest starts at a group's boundary: the padded end, a short tail, or a character that
    // is not in the alphabet. Qt's strict decoder decides on it.
    if (at < text.size()) {
        const auto rest = QByteArray::fromBase64Encoding(
            QByteArray::fromRawData(text.data() + at, qsizetype(text.size() - at)),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!rest)
            return std::nullopt;
        out += rest.decoded;
    }
    return out;
}

std::string buildBrainstormJson(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const QList<EmbeddedImage> &images,
    const DateTime &exportedAt)
{
    std::string out;
    writeBrainstormJson(brainstorm, nodes, images, exportedAt,
        [&out](std::string_view piece, bool) { out.append(piece); });
    return out;
}

void writeBrainstormJson(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const QList<EmbeddedImage> &images,
    const DateTime &exportedAt, const BrainstormTextSink &sink)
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

    // The pictures by their key text, in the order of first appearance (a key given twice keeps
    // its place and its last bytes).
    std::vector<std::pair<std::string, const QByteArray *>> pictures;
    std::unordered_map<std::string, size_t> places;
    Json embedded = Json::object();
    for (const auto &[path, bytes] : images) {
        std::string key = text(path);
        const auto [place, added] = places.try_emplace(key, pictures.size());
        if (added)
            pictures.emplace_back(key, &bytes);
        else
            pictures[place->second].second = &bytes;
        embedded[std::move(key)] = std::string();
    }
    // The shape is checked with the pictures' texts left empty, their lengths by themselves.
    file["images"] = std::move(embedded);
    checkDocumentLimits(file);
    for (const auto &picture : pictures) {
        if (base64Length(picture.second->size()) > kBrainstormJsonLimits.maxStringBytes)
            throw FormatError("the JSON text has a string of more than "
                + std::to_string(kBrainstormJsonLimits.maxStringBytes) + " bytes");
    }

    // The text without the pictures ends with "\n}"; the "images" member follows as a pretty
    // dump writes it, each picture's base64 made slice by slice.
    file.erase("images");
    std::string head = file.dump(2, ' ', false, Json::error_handler_t::replace);
    head.resize(head.size() - 2);
    head += ",\n  \"images\": {";
    if (pictures.empty()) {
        head += "}\n}";
        sink(head, false);
        return;
    }
    sink(head, false);
    bool first = true;
    for (const auto &[key, bytes] : pictures) {
        const std::string lead = (first ? "\n    " : ",\n    ")
            + Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + ": \"";
        first = false;
        sink(lead, false);
        const bool packed = isPackedPicture(key);
        // Slices of a multiple of three bytes, so that only the last one is padded.
        constexpr qsizetype kSlice = 48 * 1024;
        for (qsizetype at = 0; at < bytes->size(); at += kSlice) {
            const QByteArray base64 = QByteArray::fromRawData(
                bytes->constData() + at, std::min(kSlice, bytes->size() - at))
                                          .toBase64();
            sink(std::string_view(base64.constData(), size_t(base64.size())), packed);
        }
        sink("\"", false);
    }
    sink("\n  }\n}", false);
}

BrainstormFile parseBrainstormFile(std::string_view textIn)
{
    // A picture too large is refused by the length of its text, before it is decoded and
    // before the rest of the file is read: found by a quick walk when its text has no escape,
    // else by the parser as soon as the text is read.
    if (textIn.size() > kMaxEncodedImage && hasOversizePicture(textIn, kMaxEncodedImage))
        throw ImageError(kImageTooLarge);
    const Json root = parseJsonWithLimits(
        textIn, kBrainstormJsonLimits, [](const std::string &member, const std::string &value) {
            if (member == "images" && value.size() > kMaxEncodedImage)
                throw ImageError(kImageTooLarge);
        });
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
        for (const auto &[key, value] : images.items()) {
            if (!value.is_string())
                typeError("image " + quoteText(key), value);
            const std::string &encoded = value.get_ref<const std::string &>();
            if (encoded.size() > kMaxEncodedImage)
                throw ImageError(kImageTooLarge);
            std::optional<QByteArray> decoded = strictBase64(encoded);
            if (!decoded)
                throw FormatError("image " + quoteText(key) + " is not base64");
            if (decoded->size() > kMaxImageBytes)
                throw ImageError(kImageTooLarge);
            file.images.append({QString::fromStdString(key), std::move(*decoded)});
        }
    }
    return file;
}

} // namespace tav::brainstorm::exchange
