/*
 * Turns a four-character code into UTF-8 text, high byte first. Bytes below 0x80 stay ASCII, so
 * 0x54455854 gives "TEXT"; higher bytes map through kMacRomanHigh, and appendUtf8 encodes the
 * result.
 */
#include "carbon/FourCharCode.h"

namespace carbon {

namespace {

// Writes one to three bytes, enough for code points below 0x10000 only.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string fourCCText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>(code >> shift);
        appendUtf8(text, byte < 0x80 ? char32_t(byte) : char32_t(detail::kMacRomanHigh[byte - 0x80]));
    }
    return text;
}

} // namespace carbon
