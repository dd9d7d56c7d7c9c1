/*
 * Checks how JSON text is written, parsed and read into typed values. The tests build values in
 * code or with parseJson, then pass them to dumpJson or to the typed readers such as jsonInteger
 * and jsonString. Two kinds of failure are kept apart: text that cannot be parsed throws
 * FormatError, while a parsed value of the wrong kind or range throws TypeError. The tests share
 * no state, so their order does not matter.
 */
#include "base/errors.h"
#include "base/json.h"

#include <QString>

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(JsonTest, KeepsKeyOrderAndRealsOnWrite)
{
    Json o;
    o["zeta"] = 1;
    o["alpha"] = 140.0;
    o["mid"] = "x";
    o["neg"] = -0.5;
    EXPECT_EQ(dumpJson(o), R"({"zeta":1,"alpha":140.0,"mid":"x","neg":-0.5})");
    // Text read in keeps its order and its kinds of numbers when written again.
    const char *text = R"({"b":2,"a":2.0,"c":[1,1.0,1e300]})";
    // The kind of number survives but its spelling does not: 1e300 is read as a double and written
    // back as 1e+300.
    EXPECT_EQ(dumpJson(parseJson(text)), R"({"b":2,"a":2.0,"c":[1,1.0,1e+300]})");
}

TEST(JsonTest, IntegersAndRealsStayDistinctOnRead)
{
    Json v = parseJson(R"({"i":140,"r":140.0})");
    EXPECT_TRUE(v["i"].is_number_integer());
    EXPECT_TRUE(v["r"].is_number_float());
    EXPECT_EQ(jsonInteger<int>(v["i"]), 140);
    // The value 140.0 is whole, yet it is refused because it was written as a real. The reverse is
    // allowed: jsonNumber widens the integer 140.
    EXPECT_THROW(jsonInteger<int>(v["r"]), TypeError);
    EXPECT_DOUBLE_EQ(jsonNumber(v["i"]), 140.0);
}

TEST(JsonTest, IntegerRangeIsChecked)
{
    struct Case
    {
        const char *text;
        bool fitsInt32;
        bool fitsInt64;
        bool fitsUint8;
    };
    // Limits stand beside neighbours one step outside, so a check that is off by one fails:
    // 2147483647 fits int32_t and 2147483648 does not. The last two rows exceed int64_t but still
    // fit an unsigned 64-bit integer, so a plain cast would turn them negative.
    const Case cases[] = {
        {"0", true, true, true},
        {"255", true, true, true},
        {"256", true, true, false},
        {"-1", true, true, false},
        {"2147483647", true, true, false},
        {"2147483648", false, true, false},
        {"-2147483648", true, true, false},
        {"-2147483649", false, true, false},
        {"9223372036854775807", false, true, false},
        {"9223372036854775808", false, false, false},
        {"18446744073709551615", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Json v = parseJson(c.text);
        if (c.fitsInt32)
            EXPECT_NO_THROW(jsonInteger<int32_t>(v));
        else
            EXPECT_THROW(jsonInteger<int32_t>(v), TypeError);
        if (c.fitsInt64)
            EXPECT_NO_THROW(jsonInteger<int64_t>(v));
        else
            EXPECT_THROW(jsonInteger<int64_t>(v), TypeError);
        if (c.fitsUint8)
            EXPECT_NO_THROW(jsonInteger<uint8_t>(v));
        else
            EXPECT_THROW(jsonInteger<uint8_t>(v), TypeError);
    }
    EXPECT_EQ(jsonInteger<int64_t>(parseJson("-9223372036854775808")), INT64_MIN);
}

TEST(JsonTest, WrongKindsAreTypeErrors)
{
    Json v = parseJson(R"({"s":"1","n":null,"b":true,"a":[]})");
    EXPECT_THROW(jsonInteger<int>(v["s"]), TypeError);
    EXPECT_THROW(jsonInteger<int>(v["n"]), TypeError);
    EXPECT_THROW(jsonNumber(v["b"]), TypeError);
    EXPECT_THROW(jsonString(v["a"]), TypeError);
    EXPECT_THROW(jsonBool(v["s"]), TypeError);
    EXPECT_EQ(jsonString(v["s"]), "1");
    EXPECT_TRUE(jsonBool(v["b"]));
    EXPECT_THROW(parseJson("{\"a\":"), FormatError);
}

TEST(JsonTest, TypeErrorsQuoteAtMostEightyCharactersOfTheValue)
{
    auto message = [](const Json &v) {
        try {
            jsonString(v, "name");
        } catch (const TypeError &e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(parseJson(R"({"a":[1,2.5,null],"b":"x"})")),
        R"(Expected name of another type, got object: {"a":[1,2.5,null],"b":"x"})");

    // Megabytes wide and millions deep: the message is short and nothing overflows the stack.
    Json wide = Json::array();
    for (int i = 0; i < 200'000; ++i)
        wide.push_back("ü" + std::to_string(i));
    Json deep = Json::array();
    // Each round wraps the nest so far in a new one-element array, and the move spares a copy of
    // the inner levels.
    for (int i = 0; i < 2'000'000; ++i)
        deep = Json::array({std::move(deep)});
    const std::string prefix = "Expected name of another type, got array: ";
    for (const Json *v : {&wide, &deep}) {
        const std::string text = message(*v);
        ASSERT_EQ(text.substr(0, prefix.size()), prefix);
        // QString counts UTF-16 units. In UTF-8 each ü takes two bytes, so the length of the
        // std::string would not be the number of characters.
        const QString quoted = QString::fromStdString(text.substr(prefix.size()));
        EXPECT_EQ(quoted.size(), 81); // 80 characters and the ellipsis
        EXPECT_TRUE(quoted.endsWith(QStringLiteral("…")));
    }
    EXPECT_EQ(message(deep).substr(prefix.size(), 4), "[[[[");
}

TEST(JsonTest, BadTextIsAFormatError)
{
    // Numbers beyond a double's range are bad input, not a failure of the reader.
    for (const char *text : {"{\"a\":", "1e400", "[-1e400]", "{\"x\":1E+99999}", "nul"})
        EXPECT_THROW(parseJson(text), FormatError) << text;
    EXPECT_EQ(parseJson("1e300").get<double>(), 1e300);
}

} // namespace
} // namespace tav
