/*
 * Exercises parse_json at two borders where input could be either accepted or called damaged:
 * escaped surrogates without a partner, and containers nested up to and past MAX_JSON_DEPTH.
 * Accepted values are read back through from_std or dump_json, and refusal shows as a result that
 * tests false.
 */
#include "core/json_text.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

using namespace voskel;

namespace {

// The depth is that of the arrays alone: nested(2) gives [[1]].
QByteArray nested(int depth, const QByteArray& inside = "1")
{
    return QByteArray(depth, '[') + inside + QByteArray(depth, ']');
}

}  // namespace

TEST(ParseJson, EscapedLoneSurrogatesReadAsReplacementCharacters)
{
    const QString fffd(QChar(0xFFFD));
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* json;  // a JSON string literal
        QString expected;
    };
    // A high surrogate followed by another one is replaced alone, and the second can still pair
    // with the low one after it. In the row with two backslashes the first escapes the second, so
    // ud83d is plain text there.
    const std::vector<Case> cases = {
        {R"("x\ud83d")", "x" + fffd},      {R"("\udc00y")", fffd + "y"},
        {R"("\uD83D\uDE00")", grin},       {R"("\ud83d\ud83d\ude00")", fffd + grin},
        {R"("\ud83d\u0041")", fffd + "A"}, {R"("\ude00\ud83d")", fffd + fffd},
        {R"("\\ud83d")", R"(\ud83d)"},     {R"("a\"\ud83d")", "a\"" + fffd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = parse_json(QByteArray(c.json));
        ASSERT_TRUE(value && value->is_string());
        EXPECT_EQ(from_std(value->get<std::string>()), c.expected);
    }
    // Keys take the same replacement as values.
    const auto object = parse_json(QByteArray(R"({"\ud800": ["\udfff"]})"));
    ASSERT_TRUE(object);
    EXPECT_EQ(dump_json(*object), "{\n  \"\xEF\xBF\xBD\": [\n    \"\xEF\xBF\xBD\"\n  ]\n}");
    // A broken escape stays damaged JSON.
    EXPECT_FALSE(parse_json(QByteArray(R"("\ud83")")));
    // Here the escape is complete but the closing quote is absent.
    EXPECT_FALSE(parse_json(QByteArray(R"("\ud83d)")));
}

TEST(ParseJson, NestingDeeperThanTheLimitIsDamaged)
{
    EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH)));
    EXPECT_FALSE(parse_json(nested(MAX_JSON_DEPTH + 1)));
    QByteArray objects = "1";
    // The loop runs MAX_JSON_DEPTH + 1 times, so objects are held to the same limit as arrays.
    for (int i = 0; i <= MAX_JSON_DEPTH; ++i)
        objects = "{\"a\": " + objects + "}";
    EXPECT_FALSE(parse_json(objects));
    // Depth counts containers side by side once each, and brackets in texts not at all.
    EXPECT_TRUE(parse_json("[" + nested(MAX_JSON_DEPTH - 1) + "," + nested(MAX_JSON_DEPTH - 1) + "]"));
    // The text also holds an escaped quote followed by a brace; taking that quote for the end of
    // the text would make the brace count as a container.
    EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH, "\"" + QByteArray(4096, '[') + "\\\"{\"")));
    // The shape that took gigabytes: brackets alone, a million deep.
    EXPECT_FALSE(parse_json(QByteArray(1 << 20, '[') + QByteArray(1 << 20, ']')));
}
