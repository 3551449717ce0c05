/*
 * Holds a replacement number stream to the behavior of std::istringstream when a double is read.
 * Both get the same text, and the failure flag and the bits of the value must agree, first for
 * every short text over a small alphabet, then for chosen edge values. The last tests go through
 * the JSON reader and value class, to see that numbers, parse errors and conversion errors come
 * out as expected.
 */
#include "cmake/jsoncpp/number_stream.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The value counts even when the read failed, because a failed read may still store something.
struct Outcome {
    bool failed;
    double value;
};

Outcome Standard(const std::string& text) {
    // The starting 7.0 shows whether the stream wrote at all: an empty text stops before the
    // conversion and leaves it, while a failed conversion stores 0.
    double value = 7.0;
    std::istringstream is(text);
    const bool failed = !(is >> value);
    return {failed, value};
}

Outcome Ours(const std::string& text) {
    double value = 7.0;
    brisol::JsonNumberStream is(text);
    const bool failed = !(is >> value);
    return {failed, value};
}

// A failed ASSERT returns from this helper only, so the calling loops go on to the next text.
void ExpectSameAsStandard(const std::string& text) {
    const Outcome standard = Standard(text), ours = Ours(text);
    ASSERT_EQ(ours.failed, standard.failed) << '"' << text << '"';
    // Bit for bit: a negative zero or the last digit of a rounding shows.
    ASSERT_EQ(std::memcmp(&ours.value, &standard.value, sizeof(double)), 0)
        << '"' << text << "\": " << ours.value << " against " << standard.value;
}

}  // namespace

TEST(JsonNumberStream, AnswersAsTheStandardStreamForEveryShortText) {
    // Every text of up to five characters from the number grammar's
    // characters, a blank and a stranger: the reader's tokens and more.
    static const char kAlphabet[] = "-+059.eE x";
    // Leaves out the terminating null: 10 characters, which makes 111111 texts from length 0 to 5.
    const size_t letters = sizeof(kAlphabet) - 1;
    std::vector<size_t> digits;
    for (size_t length = 0; length <= 5; ++length) {
        digits.assign(length, 0);
        for (;;) {
            std::string text;
            for (size_t d : digits) text += kAlphabet[d];
            ExpectSameAsStandard(text);
            size_t i = 0;
            while (i < length && ++digits[i] == letters) digits[i++] = 0;
            if (i == length) break;
        }
    }
}

TEST(JsonNumberStream, AnswersAsTheStandardStreamAtTheEdgesOfDouble) {
    // Neighbors straddle the rounding limits: 1.7976931348623158e308 still rounds to the largest
    // double and ...159e308 overflows; 2.4e-324 rounds to zero and 2.5e-324 to the smallest
    // denormal. 9007199254740993 is 2^53 + 1, a tie that goes to the even 2^53.
    const char* const cases[] = {
        "1e308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "1e309", "-1e309", "1e99999", "4.9406564584124654e-324", "2.4e-324", "2.5e-324", "1e-400",
        "-1e-400", "2.2250738585072011e-308", "0.1", "0.30000000000000004", "123456789012345678901234567890",
        "18446744073709551616", "-9223372036854775809", "0000000000000.5", "-0", "-0.0", "-0e5", "1.e5",
        ".5", "-.5e-2", "1.5e+07", "1E-3", "9007199254740993", "3.14159265358979323846264338327950288",
        "\t\n -2.5", "1.5x", "1,5", "0x1p3", "inf", "nan", "--1", "+-1", "1e+-5", "1..2", "1e5e5",
    };
    for (const char* text : cases) ExpectSameAsStandard(text);
}

TEST(JsonNumberStream, GivesTheReaderItsNumbersAndErrors) {
    Json::Reader reader;
    Json::Value value;
    ASSERT_TRUE(reader.parse("[1.5e3, -0.25, 18446744073709551616, 1E-2, 7]", value));
    EXPECT_EQ(value[0].asDouble(), 1500.0);
    EXPECT_EQ(value[1].asDouble(), -0.25);
    // 2^64 is one more than the largest unsigned 64-bit integer, so it is kept as a double, while
    // the 7 stays integral.
    EXPECT_TRUE(value[2].isDouble());
    EXPECT_EQ(value[2].asDouble(), 18446744073709551616.0);
    EXPECT_EQ(value[3].asDouble(), 0.01);
    EXPECT_TRUE(value[4].isIntegral());

    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"[1e400]", "'1e400' is not a number."},
        {"{\"a\": 2e}", "'2e' is not a number."},
        {"-e5", "'-e5' is not a number."},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(reader.parse(c.text, value)) << c.text;
        // Searches rather than compares, as the formatted message also carries the position of the
        // error.
        EXPECT_NE(reader.getFormattedErrorMessages().find(c.error), std::string::npos)
            << c.text << ": " << reader.getFormattedErrorMessages();
    }
}

TEST(JsonNumberStream, LeavesTheValueAssertionsTheirMessages) {
    Json::Value text("seven");
    try {
        text.asInt();
        // Reached only if asInt returns; an exception of another type would escape the catch and
        // fail the test as well.
        FAIL() << "a text converted to an integer";
    } catch (const Json::LogicError& error) {
        EXPECT_STREQ(error.what(), "Value is not convertible to Int.");
    }
}
