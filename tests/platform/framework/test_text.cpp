/*
 * Checks the framework's text helpers against tables of inputs: comparisons and searches that
 * ignore case, accented letters included, slices that count characters rather than bytes,
 * conversions between line-end styles, and number conversions that round, clamp or read a leading
 * number.
 */
#include "framework/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fw;

TEST(Text, ComparisonsIgnoreCaseAndNeverTrim)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"English", "english", true},
        {"ENGLISH", "English", true},
        {"English ", "English", false},
        {" date", "date", false},
        {"Musiques & Vidéos", "Musiques & vidéos", true},
        {"ÉCHO", "écho", true},
        {"", "", true},
        {"Français", "French", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_LT(textCompare("2026-11-30", "2026-12-01"), 0);
    EXPECT_EQ(textCompare("ABC", "abc"), 0);
}

TEST(Text, InStrCountsCharactersAndIgnoresCase)
{
    // Positions start at 1: "VEL" matches at the fifth character of "Lunavelt", and 0 means not
    // found.
    EXPECT_EQ(textInStr("Lunavelt", "VEL"), 5);
    // É counts as one character, though it takes two bytes in UTF-8, so "notes" starts at 6.
    EXPECT_EQ(textInStr("Écho Notes", "notes"), 6);
    EXPECT_EQ(textInStr("abc", "x"), 0);
    // An empty string is found at position 1.
    EXPECT_EQ(textInStr("abc", ""), 1);
    EXPECT_TRUE(textContains("GIMP", "im"));
}

TEST(Text, SlicesAndLineEnds)
{
    EXPECT_EQ(textRight("http://x/file.dmg", 4), ".dmg");
    EXPECT_EQ(textRight("ab", 4), "ab");
    EXPECT_EQ(textRight("aé", 1), "é");
    // Both CR LF and LF become CR here; the reverse turns CR and CR LF into LF.
    EXPECT_EQ(textFromLines("a\r\nb\nc"), "a\rb\rc");
    EXPECT_EQ(textToLines("a\rb\r\nc"), "a\nb\nc");
    // never splits a character in two
    EXPECT_EQ(textTruncateBytes("aé", 2), "a");
    EXPECT_EQ(textTruncateBytes("aé", 3), "aé");
}

TEST(Text, DoubleToInt32)
{
    struct Case {
        double in;
        int32_t out;
    };
    // Halves round away from zero (0.5 to 1, -0.5 to -1), NaN gives 0, and values beyond the int32
    // range clamp to its ends.
    const Case cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {1.49, 1},
        {31.25, 31},
        {std::nan(""), 0},
        {1e12, std::numeric_limits<int32_t>::max()},
        {-1e12, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toInt32(c.in), c.out) << c.in;
}

TEST(Text, ValReadsTheLeadingNumber)
{
    struct Case {
        const char* in;
        double out;
    };
    // Leading spaces are skipped and reading stops at the first character that cannot continue a
    // number, so "4/5" gives 4 and "." gives 0.
    const Case cases[] = {{"4", 4}, {"4/5", 4}, {"4.7", 4.7}, {"trois", 0}, {"", 0}, {" 3", 3}, {"-2x", -2}, {".", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Val(c.in), c.out) << c.in;
}
