/*
 * Implements the program's text rules on UTF-8 strings: comparisons and searches ignore case, and
 * lengths and slices count code points. Plain ASCII inputs take byte-by-byte fast paths, and
 * anything else is converted to QString and decided by Qt's case folding. TextMatch prepares a
 * lowered ASCII copy and a UTF-16 copy of one text once, for many comparisons. The file also
 * converts CR and LF line endings, cuts bytes at character boundaries and converts numbers.
 */
#include "framework/Text.h"

#include <QList>
#include <QString>

#include <cmath>
#include <limits>

namespace fw {

namespace {
// Every Qt path goes through these two conversions between UTF-8 String and QString.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
String u(const QString& s) { return s.toUtf8().toStdString(); }
} // namespace

namespace {
bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

bool textEquals(const String& a, const String& b)
{
    // Identical bytes answer at once without any folding.
    if (a.size() == b.size() && a == b)
        return true;
    // plain ASCII folds byte by byte; anything else goes through Qt's folding
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lowerAscii(a[i]) != lowerAscii(b[i]))
                return false;
        return true;
    }
    // Non-ASCII on either side is decided by Qt's case-insensitive compare on UTF-16.
    return QString::compare(q(a), q(b), Qt::CaseInsensitive) == 0;
}

TextMatch::TextMatch(const String& text)
    : m_text(text)
    , m_ascii(isAscii(text))
{
    // m_lower is only filled for ASCII text; the ASCII fast paths of equals and within are the
    // only readers.
    if (m_ascii) {
        m_lower = text;
        for (char& c : m_lower)
            c = lowerAscii(c);
    }
    m_utf16 = q(text).toStdU16String();
    // If any character is a surrogate or case-folds to a non-ASCII one, no all-ASCII string can
    // match, which lets equals and within answer false without calling Qt.
    for (char16_t c : m_utf16)
        if (QChar(c).isSurrogate() || QChar(c).toCaseFolded().unicode() >= 0x80)
            m_beyondAscii = true;
}

bool TextMatch::equals(std::string_view s) const
{
    if (s == m_text)
        return true;
    if (m_ascii && isAscii(s)) {
        if (s.size() != m_lower.size())
            return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (lowerAscii(s[i]) != m_lower[i])
                return false;
        return true;
    }
    // Only reached when m_ascii is false or s has non-ASCII bytes.
    if (m_beyondAscii && isAscii(s))
        return false;
    // a few non-ASCII letters fold to ASCII ones: Qt decides those
    return QString::compare(q(s), QStringView(m_utf16), Qt::CaseInsensitive) == 0;
}

bool TextMatch::within(std::string_view s) const
{
    // An empty text is within every string, just as textInStr finds "" at 1.
    if (m_text.empty())
        return true;
    if (m_ascii && isAscii(s)) {
        if (s.size() < m_lower.size())
            return false;
        // The last start where the text still fits: with s of 5 bytes and a text of 3, starts run
        // from 0 to 2.
        const std::size_t last = s.size() - m_lower.size();
        const char first = m_lower[0];
        for (std::size_t at = 0; at <= last; ++at) {
            if (lowerAscii(s[at]) != first)
                continue;
            std::size_t k = 1;
            while (k < m_lower.size() && lowerAscii(s[at + k]) == m_lower[k])
                ++k;
            if (k == m_lower.size())
                return true;
        }
        return false;
    }
    if (m_beyondAscii && isAscii(s))
        return false;
    return q(s).indexOf(QStringView(m_utf16), 0, Qt::CaseInsensitive) >= 0;
}

int textCompare(const String& a, const String& b) { return QString::compare(q(a), q(b), Qt::CaseInsensitive); }

int textInStr(const String& haystack, const String& needle)
{
    if (needle.empty())
        return 1;
    const QString h = q(haystack);
    const qsizetype at = h.indexOf(q(needle), 0, Qt::CaseInsensitive);
    // Qt's index counts UTF-16 units, so the prefix is recounted in code points: needle "llo" in
    // "héllo" is found at unit 2, the prefix "hé" has 2 code points, and the result is 3.
    if (at < 0)
        return 0;
    // characters, not UTF-16 units
    return static_cast<int>(h.left(at).toUcs4().size()) + 1;
}

String textLowercase(const String& s) { return u(q(s).toLower()); }

// Code points: "é" counts 1 although it is 2 bytes, and a character beyond the BMP counts 1
// although it is 2 UTF-16 units.
int textLen(const String& s) { return static_cast<int>(q(s).toUcs4().size()); }

namespace {
// The first or the last count characters of s (code points, not UTF-16 units).
String textEnd(const String& s, int count, bool last)
{
    if (count <= 0)
        return String();
    const QList<uint> cps = q(s).toUcs4();
    // A count at or past the length returns s unchanged, and a count of zero or less returns "".
    if (count >= cps.size())
        return s;
    const QList<uint> slice = last ? cps.mid(cps.size() - count) : cps.mid(0, count);
    return u(QString::fromUcs4(reinterpret_cast<const char32_t*>(slice.constData()), slice.size()));
}
} // namespace

String textRight(const String& s, int count) { return textEnd(s, count, true); }

String textLeft(const String& s, int count) { return textEnd(s, count, false); }

String textFromLines(const String& s)
{
    String out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // CRLF collapses to one CR and a lone LF becomes CR: "a\r\nb\n" gives "a\rb\r".
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        out += (s[i] == '\n') ? '\r' : s[i];
    }
    return out;
}

String textToLines(const String& s)
{
    String out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "a\r\nb\r" gives "a\nb\n", and a lone LF is kept.
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

String textTruncateBytes(const String& s, std::size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    // For "aé" (bytes 61 C3 A9) with maxBytes 2, s[2] is a continuation byte, so cut backs up to 1
    // and the result is "a".
    std::size_t cut = maxBytes;
    // back up over continuation bytes so no character is split
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

int32_t toInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // 2.5 gives 3 and -2.5 gives -3; 3e9 clamps to INT32_MAX.
    const double r = std::round(value); // half away from zero
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

double Val(const String& s)
{
    // Leading blanks are skipped, then an optional sign, digits, optional fraction.
    std::size_t i = 0;
    // For "  -3.5x", start is 2 and scanning stops at 'x', so strtod reads "-3.5"; exponents are
    // never scanned.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // A sign or a lone "." with no digit, such as " -." or "", gives 0.
    if (digits == 0)
        return 0.0;
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
}

String Str(int64_t value) { return std::to_string(value); }

} // namespace fw
