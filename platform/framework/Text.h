#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts are UTF-8 std::strings. Every comparison the program makes ignores
// letter case and never trims; these helpers are the only place that decides how.
namespace fw {

using String = std::string;

bool textEquals(const String& a, const String& b);
// <0, 0, >0 like strcmp, case folded.
int textCompare(const String& a, const String& b);
// Position (1-based, in characters) of needle in haystack, 0 when absent; "" is found at 1.
int textInStr(const String& haystack, const String& needle);
inline bool textContains(const String& haystack, const String& needle) { return textInStr(haystack, needle) > 0; }

// One text compared with many (a filter over a list): decides as textEquals and
// textContains do, with the text prepared once.
class TextMatch {
public:
    explicit TextMatch(const String& text);
    bool equals(std::string_view s) const; // textEquals(s, text)
    bool within(std::string_view s) const; // textContains(s, text)

private:
    String m_text;
    String m_lower; // ASCII letters folded; used when the text is plain ASCII
    std::u16string m_utf16;
    bool m_ascii;
    // some character folds to no ASCII one: no ASCII text can match
    bool m_beyondAscii = false;
};

String textLowercase(const String& s);
// Length and slices in characters (code points), as the framework counts them.
int textLen(const String& s);
String textRight(const String& s, int count);
String textLeft(const String& s, int count);
// Program texts use CR between lines; these convert at the widget boundary.
String textFromLines(const String& s); // LF / CRLF -> CR
String textToLines(const String& s); // CR / CRLF -> LF
// Text cut to at most maxBytes bytes without splitting a UTF-8 character.
String textTruncateBytes(const String& s, std::size_t maxBytes);

// The one Double -> Int32 conversion: half away from zero, clamped, NaN -> 0.
int32_t toInt32(double value);
// Leading decimal number of a text (Val); 0 when it does not begin with one.
double Val(const String& s);
String Str(int64_t value);

} // namespace fw
