/*
 * Holds the direct JSON writer JsonText to the output of the document writer dumpJson(), byte for
 * byte. The first tests write single values and nested structures both ways and compare the texts.
 * The last one stores records with difficult values and checks replies by parsing them and dumping
 * them again: the text must come back unchanged, so a difference in escaping, number format or
 * spacing shows up.
 */
#include "api_fixture.h"

#include "services/api/json_text.h"

#include <cmath>
#include <limits>

namespace tav::api {
namespace {

// Each call gets a new writer, so no comma or nesting state carries over from one value to the
// next. The text is copied because the writer ends with the function.
std::string textOf(const std::function<void(JsonText &)> &write)
{
    JsonText out;
    write(out);
    return std::string(out.text());
}

// Every value is written exactly as the document's writer writes it.
TEST(JsonTextTest, ValuesAreWrittenAsTheDocumentWriterDoes)
{
    // Covers short escapes, other control characters and malformed UTF-8: stray bytes, cut
    // sequences, encoded surrogates, overlong forms and a code point past the last one. The text
    // with a zero byte is put together as std::string because a plain literal would end at that
    // byte.
    const std::string strings[] = {
        "",
        "plain",
        "quote \" and back\\slash / slash",
        "\b\f\n\r\t",
        std::string("\x01\x1f\x7f nul:") + '\0' + "end",
        "ünïcödé ✓ 😀",
        "\xff\xfe",
        "cut \xc3",
        "\xed\xa0\x80 surrogate",
        "\xc0\xaf overlong",
        "\xe0\x80\xaf overlong",
        "\xf4\x90\x80\x80 past U+10FFFF",
        "\xf0\x9f\x98",
    };
    for (const std::string &s : strings) {
        SCOPED_TRACE(s);
        EXPECT_EQ(
            textOf([&](JsonText &out) { out.value(std::string_view(s)); }), dumpJson(Json(s)));
    }
    // Text of the toolkit: a lone surrogate is no valid UTF-8 either way.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(textOf([&](JsonText &out) { out.value(lone); }),
        dumpJson(Json(lone.toUtf8().toStdString())));

    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero has to keep its sign, and the values around 1e15 and at the limits try the
    // change between plain and exponent form. JSON has no number for NaN or infinity, so there the
    // document writer's choice is the rule.
    const double reals[] = {0.0, -0.0, 1.0, -3.0, 0.5, 0.1, 1e-7, 123456789012345.0,
        -999999999999999.0, 1e15, 2.5e15, 1e300, -1e-300, std::nan(""), inf, -inf,
        std::numeric_limits<double>::min(), std::numeric_limits<double>::max()};
    for (const double d : reals) {
        SCOPED_TRACE(d);
        EXPECT_EQ(textOf([&](JsonText &out) { out.value(d); }), dumpJson(Json(d)));
    }
    // The largest value, 9223372036854775807, has no exact double, so a detour through a real
    // number would change its digits.
    const qint64 integers[]
        = {0, -1, 42, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    for (const qint64 i : integers)
        EXPECT_EQ(textOf([&](JsonText &out) { out.value(i); }), dumpJson(Json(i)));
}

// Commas and brackets of nested lists and objects, empty ones among them.
TEST(JsonTextTest, NestingAsTheDocumentWriterDoes)
{
    // Empty lists and objects stand first, between and after other values, because a comma depends
    // on whether something came before at the same level and not on what it contained.
    const std::string written = textOf([](JsonText &out) {
        out.beginObject();
        out.key("empty").beginArray().endArray();
        out.key("none").beginObject().endObject();
        out.key("list").beginArray();
        out.value(qint64(1)).null().value(true).value(false);
        out.beginObject().key("a").value("x").key("b").beginArray().endArray().endObject();
        out.beginArray().beginArray().endArray().value("y").endArray();
        out.beginObject().endObject();
        out.endArray();
        // An empty optional is written as null, so the key is still there; a set one is written as
        // its value.
        out.key("optional")
            .value(std::optional<QString>())
            .key("set")
            .value(std::optional<QString>(QStringLiteral("z")));
        out.endObject();
    });
    // The texts are compared, so the keys have to be added in the order in which they were written
    // above.
    Json expected = Json::object();
    expected["empty"] = Json::array();
    expected["none"] = Json::object();
    Json inner = Json::object();
    inner["a"] = "x";
    inner["b"] = Json::array();
    expected["list"] = Json::array(
        {1, nullptr, true, false, inner, Json::array({Json::array(), "y"}), Json::object()});
    expected["optional"] = nullptr;
    expected["set"] = "z";
    EXPECT_EQ(written, dumpJson(expected));
}

class ListRepliesTest : public testing::ApiFixture
{
};

// The list replies (kept and written as text) and the replies of one record carry the values
// stored, in the document writer's own text.
TEST_F(ListRepliesTest, RecordsWithAwkwardValues)
{
    const QString name = QStringLiteral("Plan \"A\" \\ B\nnext\tline 😀 ünï");
    const double orders[] = {0.5, -0.0, 1e20, 3.0};
    // The index picks the variant: brainstorms 0 and 2 have a description with a control
    // character, only brainstorm 1 has a folder id, and board 0 has no columns.
    for (int i = 0; i < 4; ++i) {
        model::Brainstorm b;
        b.id = QStringLiteral("b%1").arg(i);
        b.name = name + QString::number(i);
        if (i % 2 == 0)
            b.description = QStringLiteral("d\x01");
        b.folderId = i == 1 ? std::optional<QString>(QStringLiteral("f\"")) : std::nullopt;
        b.order = orders[i];
        b.colorIndex = -7 + i;
        // Steps of 1001 microseconds give fractions such as 1.001 ms, which whole milliseconds
        // cannot hold.
        b.createdAt = DateTime::local(2026, 3, 4, 5, 6, 7).addMicroseconds(i * 1001);
        b.spaceId = QStringLiteral("personal");
        stores().brainstormRepository().put(b);

        model::Folder f;
        f.id = QStringLiteral("f%1").arg(i);
        f.name = name + QString::number(i);
        // Too large for 32 bits. The cast comes before the shift because shifting a plain int by
        // 40 is undefined.
        f.colorIndex = qint64(1) << 40;
        f.createdAt = DateTime::local(2026, 3, 4, 5, 6, 7);
        f.spaceId = QStringLiteral("personal");
        stores().folderRepository().put(f);

        model::Board board;
        board.id = QStringLiteral("k%1").arg(i);
        board.name = name;
        if (i > 0)
            board.columns = {model::BoardColumn {"c\"1", name, -3, 0, -1},
                model::BoardColumn {"c2", "", qint64(1) << 50, 0, -1}};
        board.spaceId = QStringLiteral("personal");
        stores().boardRepository().put(board);
    }
    // One reload after the loop is enough, since nothing reads the lists before.
    stores().brainstorms().reloadBrainstorms();
    stores().folders().reloadFolders();
    stores().boards().reloadBoards();

    for (const char *path : {"/brainstorms", "/folders", "/boards"}) {
        SCOPED_TRACE(path);
        const auto answer = call("GET", path);
        ASSERT_EQ(answer.status, 200);
        const Json json = answer.json();
        EXPECT_EQ(dumpJson(json), answer.body);
        // The reply has one member, the list, so it is reached without its name, which differs
        // from path to path.
        EXPECT_EQ(json.begin().value().size(), 4u);
    }
    const Json brainstorms = call("GET", "/brainstorms").json()["brainstorms"];
    for (const Json &b : brainstorms) {
        // The number comes from the id, b2 giving 2, so the check does not rely on the order of
        // the list.
        const int i = std::stoi(b["id"].get<std::string>().substr(1));
        EXPECT_EQ(b["name"], (name + QString::number(i)).toStdString());
        EXPECT_EQ(b["order"].get<double>(), orders[i]);
        // Negative zero equals zero in a comparison, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(b["order"].get<double>()), std::signbit(orders[i]));
        EXPECT_EQ(b["description"], i % 2 == 0 ? Json("d\x01") : Json(nullptr));
        EXPECT_EQ(b["colorIndex"], -7 + i);
    }
    const Json boards = call("GET", "/boards").json()["boards"];
    // Board 1 is the first with columns. Its order of 2 to the power of 50 must arrive as an exact
    // integer.
    EXPECT_EQ(boards[1]["columns"][0]["id"], "c\"1");
    EXPECT_EQ(boards[1]["columns"][1]["order"], qint64(1) << 50);
    EXPECT_EQ(call("GET", "/folders").json()["folders"][0]["colorIndex"], qint64(1) << 40);

    // One record's reply: the same text as the record in the list.
    const auto made = call("POST", "/brainstorms", R"({"name":"x\"\n😀","description":"\u0001"})");
    EXPECT_EQ(dumpJson(made.json()), made.body);
    EXPECT_EQ(made.json()["brainstorm"]["name"], "x\"\n😀");
    const auto copy = call("POST", "/brainstorms/b1/duplicate");
    EXPECT_EQ(dumpJson(copy.json()), copy.body);
    const auto folder = call("POST", "/folders", R"({"name":"\\\t"})");
    EXPECT_EQ(dumpJson(folder.json()), folder.body);
}

} // namespace
} // namespace tav::api
