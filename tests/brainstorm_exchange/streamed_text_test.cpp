#include "base/errors.h"
#include "brainstorm/exchange/brainstorm_file.h"
#include "brainstorm/exchange/import_plan.h"
#include "brainstorm/exchange/json_limit_check.h"
#include "brainstorm/exchange/zip_archive.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"

#include <QRandomGenerator>

#include <gmock/gmock.h>
#include <zip.h>

namespace tav::brainstorm::exchange::testing {
namespace {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// An entry deflated piece by piece, switching between text and packed pictures, is a zip entry
// that libzip's own reader (with its consistency checks and CRC) and ours take back byte for
// byte; the packed part is Huffman-coded to about three quarters of its base64.
TEST(EntryDeflater, SwitchingModesKeepsEveryByte)
{
    const QByteArray text = QByteArray("{\"nodes\": [\"a\", \"b\"], ").repeated(2000);
    const QByteArray picture = randomBytes(300 * 1024 + 1, 7).toBase64();
    const struct
    {
        QByteArray bytes;
        bool packed;
    } pieces[] {
        {text, false},
        {"\"", false}, // too short to switch
        {picture.left(64 * 1024), true},
        {picture.mid(64 * 1024), true},
        {"\",\n", false},
        {text, false},
        {{}, true},
    };
    EntryDeflater deflater;
    QByteArray whole;
    for (const auto &piece : pieces) {
        deflater.add(view(piece.bytes), piece.packed);
        whole += piece.bytes;
    }
    const ZipEntry entry = deflater.finish(QStringLiteral("Big/b.json"));
    EXPECT_EQ(entry.size, whole.size());
    EXPECT_LT(entry.data.size(), qsizetype(picture.size() * 0.77));

    ZipEntry directory;
    directory.name = QStringLiteral("Big/");
    directory.directory = true;
    EntryDeflater small;
    small.add("{}");
    const QList<ZipEntry> entries {small.finish(QStringLiteral("manifest.json")), directory, entry};
    const QByteArray zipBytes = writeZip(entries, std::time_t(1'700'000'000));

    zip_error_t error;
    zip_source_t *source
        = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(zip_get_num_entries(zip, 0), 3);
    const QByteArray expected[] {"{}", {}, whole};
    for (zip_uint64_t i = 0; i < 3; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(zip, i, 0, &st), 0);
        SCOPED_TRACE(st.name);
        EXPECT_EQ(st.size, zip_uint64_t(expected[i].size()));
        EXPECT_EQ(st.mtime, std::time_t(1'700'000'000));
        if (expected[i].isEmpty())
            continue;
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        zip_file_t *file = zip_fopen_index(zip, i, 0);
        ASSERT_NE(file, nullptr);
        QByteArray read(qsizetype(st.size) + 1, '\0');
        EXPECT_EQ(zip_fread(file, read.data(), zip_uint64_t(read.size())), zip_int64_t(st.size));
        EXPECT_EQ(zip_fclose(file), 0); // the CRC is checked at the end
        read.chop(1);
        EXPECT_EQ(read, expected[i]);
    }
    zip_close(zip);

    const QList<ZipEntry> back = readZip(zipBytes);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].data, "{}");
    EXPECT_TRUE(back[1].directory);
    EXPECT_EQ(back[2].data, whole);
    EXPECT_NO_THROW(checkZip(zipBytes));
}

// The "images" member is written by hand after the rest of the document: whatever the pictures,
// the text is exactly the pretty dump of the whole document, and it reads back to the bytes.
TEST(BrainstormText, PicturesAreWrittenAsAPrettyDumpWouldWriteThem)
{
    model::Brainstorm b;
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("Bilder");
    const QByteArray big = randomBytes(100 * 1024 + 2, 3); // three slices, padded
    const struct
    {
        const char *label;
        QList<EmbeddedImage> images;
    } rows[] {
        {"none", {}},
        {"one", {{QStringLiteral("bild:a.png"), QByteArray("x")}}},
        {"several slices, a key to escape, a bitmap",
            {{QStringLiteral("/home/ü/\"a\"\\b.jpg"), big},
                {QStringLiteral("c.bmp"), QByteArray(70'000, 'c')},
                {QStringLiteral("bild:e.png"), {}}}},
        {"a key given twice keeps its place and its last bytes",
            {{QStringLiteral("a.png"), QByteArray("1")}, {QStringLiteral("b.png"), "2"},
                {QStringLiteral("a.png"), QByteArray("3")}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const std::string text
            = buildBrainstormJson(b, {}, row.images, DateTime::local(2026, 1, 1));
        const Json document = Json::parse(text);
        EXPECT_EQ(document.dump(2), text);
        const BrainstormFile file = parseBrainstormFile(text);
        QHash<QString, QByteArray> expected;
        for (const auto &[key, bytes] : row.images)
            expected.insert(key, bytes);
        EXPECT_EQ(file.images.size(), expected.size());
        for (const auto &[key, bytes] : file.images)
            EXPECT_EQ(bytes, expected.value(key)) << key.toStdString();
    }
}

// One pass builds what a parser builds, under the same limits and with the same texts as the
// check alone; a document is measured by the same rules as its text.
TEST(JsonLimits, OnePassParseAndDocumentCheckAgreeWithTheTextCheck)
{
    const JsonLimits small {4, 3, 4, 40, 10};
    const struct
    {
        const char *text;
        const char *error; // "" when within the limits
    } rows[] {
        {R"({"a":[1,-2,3.5],"b":{"c":"0123456789"},"a":null})", ""},
        {R"([true,false,null,"\u00fc\n"])", ""},
        {R"({"a":[[[[1]]]]})", "more than 4 levels of nesting"},
        {R"({"a":1,"b":2,"c":3,"d":4})", "more than 3 keys in one object"},
        {R"([1,2,3,4,5])", "more than 4 elements in one array"},
        {R"(["01234567890"])", "a string of more than 10 bytes"},
        {R"({"01234567890":1})", "a string of more than 10 bytes"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const std::string expected = row.error;
        const auto errorOf = [](const std::function<void()> &run) -> std::string {
            try {
                run();
                return {};
            } catch (const FormatError &e) {
                return e.what();
            }
        };
        const std::string checked = errorOf([&] { checkJsonLimits(row.text, small); });
        Json parsed;
        const std::string parsing = errorOf([&] { parsed = parseJsonWithLimits(row.text, small); });
        EXPECT_THAT(checked, ::testing::HasSubstr(expected));
        EXPECT_EQ(parsing, checked);
        const Json document = Json::parse(row.text);
        EXPECT_EQ(errorOf([&] { checkDocumentLimits(document, small); }).empty(), expected.empty());
        if (expected.empty()) {
            EXPECT_EQ(parsed, document);
        }
    }
    // Broken text and numbers past a double are refused like any parse error.
    for (const char *text : {R"({"a":)", "[1e400]", "[1] x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseJsonWithLimits(text), FormatError);
    }
}

// A picture too long is refused as soon as its text is read: nothing after it is looked at.
TEST(JsonLimits, AMemberTextCheckStopsTheParseWhereItStands)
{
    std::vector<std::pair<std::string, std::string>> seen;
    const MemberTextCheck check = [&](const std::string &member, const std::string &text) {
        seen.emplace_back(member, text);
        if (text == "stop")
            throw ImageError("refused");
    };
    EXPECT_NO_THROW(parseJsonWithLimits(
        R"({"a":"top","images":{"x":"1","y":["in an array"]},"b":{"z":"2","d":{"w":"deep"}}})",
        kBrainstormJsonLimits, check));
    EXPECT_EQ(
        seen, (std::vector<std::pair<std::string, std::string>> {{"images", "1"}, {"b", "2"}}));
    EXPECT_THAT(
        [&] {
            parseJsonWithLimits(R"({"images":{"x":"stop"}, broken)", kBrainstormJsonLimits, check);
        },
        ::testing::ThrowsMessage<ImageError>(::testing::StrEq("refused")));
}

// Pictures at the size limit: the largest one passes; one byte more is refused by the length of
// its text; a text made longer only by escapes ("\/") is judged by what it decodes to.
TEST(BrainstormText, PicturesAtTheSizeLimit)
{
    QByteArray largest(qsizetype(kMaxImageBytes), Qt::Uninitialized);
    QRandomGenerator(5).fillRange(
        reinterpret_cast<quint32 *>(largest.data()), largest.size() / qsizetype(sizeof(quint32)));
    const auto file = [](const QByteArray &base64) {
        return R"({"format":"tavrino.brainstorm","images":{"bild:a.png":")" + base64
            + R"("},"nodes":[]})";
    };
    const QByteArray exact = largest.toBase64();
    QByteArray escaped = exact;
    escaped.replace("/", "\\/");
    ASSERT_GT(escaped.size(), exact.size() + 1000);
    for (const QByteArray &base64 : {exact, escaped}) {
        const QByteArray text = file(base64);
        const BrainstormFile parsed = parseBrainstormFile(view(text));
        ASSERT_EQ(parsed.images.size(), 1);
        EXPECT_TRUE(parsed.images.first().second == largest);
    }
    const QByteArray over = file((largest + "x").toBase64());
    EXPECT_THAT([&] { parseBrainstormFile(view(over)); },
        ::testing::ThrowsMessage<ImageError>(::testing::StrEq(kImageTooLarge)));
}

// The quick decoder answers as Qt's strict one does, for good text and for bad.
TEST(ImportText, StrictBase64AgreesWithQt)
{
    QList<QByteArray> texts {"", "QQ", "QQ=", "QQ==", "QUI=", "QUJD", "QQ==QUJD", "QU JD", "QUJD\n",
        "QUJ*", "=QUJ", "QUJDQQ==", "QUJDQ", "QUJD===="};
    for (int length = 0; length < 10; ++length) {
        const QByteArray good = randomBytes(length * 37 + length, quint32(length)).toBase64();
        texts << good << good.chopped(qMin<qsizetype>(good.size(), 1));
        for (qsizetype at : {qsizetype(0), good.size() / 2, good.size() - 1}) {
            if (at < 0 || at >= good.size())
                continue;
            QByteArray bad = good;
            bad[at] = '-';
            texts << bad;
        }
    }
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto qt
            = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<QByteArray> ours = strictBase64(view(text));
        ASSERT_EQ(ours.has_value(), bool(qt));
        if (ours) {
            EXPECT_EQ(*ours, qt.decoded);
        }
    }
}

TEST(ImportText, StrictUtf8)
{
    const struct
    {
        QByteArray bytes;
        bool valid;
    } rows[] {
        {"", true}, {"plain ASCII longer than eight bytes", true},
        {"Id\xC3\xA9"
         "es \xE2\x82\xAC \xF0\x9F\x98\x80 and more ASCII after",
            true},
        {QByteArray(17, 'a') + "\xE9", false}, // Latin-1 after a run of ASCII words
        {"\xC0\xAF", false}, // overlong "/"
        {"\xE0\x80\xAF", false}, // overlong, three bytes
        {"\xED\xA0\x80", false}, // a surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF0\x9F\x98", false}, // cut short
        {"\x80", false}, // a continuation byte alone
        {"\xF8\x88\x80\x80\x80", false}, // five bytes
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.bytes.toHex().toStdString());
        if (row.valid)
            EXPECT_EQ(strictUtf8(row.bytes), view(row.bytes));
        else
            EXPECT_THROW(strictUtf8(row.bytes), FormatError);
    }
}

} // namespace
} // namespace tav::brainstorm::exchange::testing
