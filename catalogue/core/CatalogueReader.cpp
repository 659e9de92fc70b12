/*
 * Parses a catalogue file's XML in place and passes its key/value list to a CatalogueSink.
 * readCatalogue detects the encoding from the first bytes and rewrites anything else into UTF-8.
 * readInPlace then sets aside the last byte as an end mark and writes NULs after it. Reader walks
 * the markup with one cursor, decoding text and references over bytes it has already read, so
 * every value given to the sink is a view into the buffer. A stack of Frames records each open
 * element's role, and nodeBegins and elementEnds turn child positions under the list into keys,
 * dates and eighteen-field records, stopping at the first fault.
 */
#include "catalogue/core/CatalogueReader.h"

#include "framework/Text.h"

#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace catalogue {

namespace {

// Bit flags combined in one table entry per byte, so a single lookup tests any mix of classes.
enum CharClass : uint8_t {
    kSpace = 1, // blanks between markup
    kStartSymbol = 2, // may begin a name
    kSymbol = 4, // may continue a name
    kTextStop = 8, // ends a run of plain text: '<', '&', CR, NUL
    kRawStop = 16, // ends a run inside a comment or CDATA: '-', ']', CR, NUL
};

// Built at compile time. Every byte at or above 0x80 counts as a name character, so UTF-8 letters
// in names pass without being decoded.
struct CharTable {
    uint8_t c[256] = {};
    constexpr CharTable()
    {
        for (int i = 0; i < 256; ++i) {
            const bool letter = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z');
            if (letter || i == '_' || i == ':' || i >= 0x80)
                c[i] |= kStartSymbol | kSymbol;
            if ((i >= '0' && i <= '9') || i == '-' || i == '.')
                c[i] |= kSymbol;
        }
        // CR is a blank, a text stop and a raw stop at once: scans halt on it so that line ends
        // can be folded.
        for (int i : {' ', '\t', '\r', '\n'})
            c[i] |= kSpace;
        for (int i : {'<', '&', '\r', '\0'})
            c[i] |= kTextStop;
        for (int i : {'-', ']', '\r', '\0'})
            c[i] |= kRawStop;
    }
};
constexpr CharTable kTable;

inline bool is(char ch, uint8_t cls) { return kTable.c[static_cast<unsigned char>(ch)] & cls; }

// Whether the bytes at p begin with the literal. It reads no byte after the first that differs,
// so it stops at the end marks: a whole-width compare would read past the data's end.
inline bool lookingAt(const char* p, const char* literal)
{
    for (; *literal; ++p, ++literal) {
        if (*p != *literal)
            return false;
    }
    return true;
}

// The first byte from p on of class cls, which must include NUL. Four at a time: the runs of
// text are most of a catalogue's bytes, and no byte after the stop is looked at.
template <typename Char> inline Char* scanTo(Char* p, uint8_t cls)
{
    // The loop has no bound of its own. It ends only at a byte of cls, so the NUL end marks that
    // readInPlace writes keep it inside the block.
    for (;;) {
        if (is(p[0], cls))
            return p;
        if (is(p[1], cls))
            return p + 1;
        if (is(p[2], cls))
            return p + 2;
        if (is(p[3], cls))
            return p + 3;
        p += 4;
    }
}

// The first '<', '&', CR or NUL from p on; sixteen bytes at a time while they lie before limit.
inline const char* scanText(const char* p, const char* limit)
{
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    // Only whole 16-byte loads that lie before limit are taken; the tail goes to scanTo. Example:
    // with 20 bytes left, one vector step is tried, then the last four bytes are scanned one at a
    // time.
    while (limit - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, nul)));
        // Each matching byte sets one bit of mask, and the lowest set bit is the first stop.
        // Example: mask 0b100000 has bit 5 as its lowest, giving p + 5.
        if (const int mask = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#else
    (void)limit;
#endif
    return scanTo(p, kTextStop);
}

// Writes a code point as the parser of the reference format does: up to four bytes, without
// checking its range.
char* putCodePoint(char* out, uint32_t ch)
{
    // Example: 0xE9 is below 0x800, so it takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
    // 0xA9.
    if (ch < 0x80) {
        *out++ = static_cast<char>(ch);
    } else if (ch < 0x800) {
        *out++ = static_cast<char>(0xC0 | (ch >> 6));
        *out++ = static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (ch >> 12));
        *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        *out++ = static_cast<char>(static_cast<uint8_t>(0xF0 | (ch >> 18)));
        *out++ = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (ch & 0x3F));
    }
    return out;
}

// Decodes the reference at r (r[0] == '&') into out. Returns where reading goes on; an
// unknown or unfinished reference is kept as it stands.
const char* decodeReference(const char* r, char*& out, bool& wroteNul)
{
    // p is the byte after the '&'. literal copies from the '&' up to a given point unchanged, so
    // an unreadable reference is kept byte for byte.
    const char* p = r + 1;
    auto literal = [&](const char* upTo) {
        const std::size_t n = static_cast<std::size_t>(upTo - r);
        // memmove, not memcpy: out trails r in the same buffer, and the two ranges may overlap
        // once earlier references have shortened the text.
        std::memmove(out, r, n);
        out += n;
        return upTo;
    };
    // Compares the rest of a name from p. At the first byte that differs, the text up to it is
    // kept as it stands and reading resumes there. Example: "&amx" keeps "&am" and goes on at 'x'.
    auto named = [&](const char* rest, char value) -> const char* {
        const char* q = p;
        for (; *rest; ++rest, ++q) {
            if (*q != *rest)
                return literal(q);
        }
        *out++ = value;
        return q;
    };
    switch (*p) {
    case 'a':
        if (p[1] == 'm')
            return named("amp;", '&');
        if (p[1] == 'p')
            return named("apos;", '\'');
        // "&a" followed by neither 'm' nor 'p' keeps just "&a".
        return literal(p + 1);
    case 'g':
        return named("gt;", '>');
    case 'l':
        return named("lt;", '<');
    case 'q':
        return named("quot;", '"');
    case '#': {
        uint32_t code = 0;
        const char* q;
        if (p[1] == 'x') {
            q = p + 2;
            // "&#x;" has no digits and is kept as text; the decimal branch treats "&#;" the same
            // way.
            if (*q == ';')
                return literal(q);
            for (;; ++q) {
                const unsigned char ch = static_cast<unsigned char>(*q);
                if (ch >= '0' && ch <= '9')
                    code = 16 * code + (ch - '0');
                else if (((ch | ' ') >= 'a') && ((ch | ' ') <= 'f'))
                    code = 16 * code + ((ch | ' ') - 'a' + 10);
                else if (ch == ';')
                    break;
                else
                    return literal(q);
            }
        } else {
            q = p + 1;
            if (*q == ';')
                return literal(q);
            for (;; ++q) {
                const unsigned char ch = static_cast<unsigned char>(*q);
                if (ch >= '0' && ch <= '9')
                    code = 10 * code + (ch - '0');
                else if (ch == ';')
                    break;
                else
                    return literal(q);
            }
        }
        // A decoded NUL is written like any other character; wroteNul tells cutAtNul to end the
        // value there afterwards.
        if (code == 0)
            wroteNul = true;
        out = putCodePoint(out, code);
        return q + 1;
    }
    default:
        // Any other byte after the '&', including the NUL at the data's end, keeps only the '&'.
        return literal(p);
    }
}

// A text read as the reference format's C strings are: it ends at a NUL written by a reference.
std::string_view cutAtNul(char* begin, char* end, bool wroteNul)
{
    // The search runs only when a reference wrote a NUL, so ordinary text is not scanned twice.
    // Example: "a&#0;b" decodes to 'a', NUL, 'b' and yields "a".
    if (wroteNul) {
        if (const void* z = std::memchr(begin, 0, static_cast<std::size_t>(end - begin)))
            end = static_cast<char*>(const_cast<void*>(z));
    }
    return {begin, static_cast<std::size_t>(end - begin)};
}

// Which part of the catalogue an open element is.
enum class Role : uint8_t { Other, Root, List, Key, DateValue, RecordValue, Field };

// name points at the start tag's name inside the buffer; endTag compares the closing name against
// it. role and field are fixed once, from the parent, when the element opens.
struct Frame {
    Frame(const char* n, uint32_t length, Role r, uint8_t f)
        : name(n)
        , nameLength(length)
        , role(r)
        , field(f)
        , children(0)
    { }

    const char* name;
    uint32_t nameLength;
    Role role;
    uint8_t field; // for Field: which of the eighteen
    uint32_t children; // nodes so far, every kind counted
};

enum class NodeKind { Element, Text, Comment, Pi };

// Each of the eighteen pairs takes two children of a record value, and the field's element sits at
// the odd position. So a record needs 36 children.
constexpr int kPairs = 18;
constexpr uint32_t kRecordChildren = 2 * kPairs;
// The twelfth field is carried by the file and never read: it may hold anything, or nothing.
constexpr uint32_t kIgnoredField = 2 * 11 + 1;
// Bits 0 to 17 are set, except bit 23 / 2 = 11. A record is passed on only when m_fieldsRead
// equals this mask.
constexpr uint32_t kFieldsRead = ((1u << kPairs) - 1) & ~(1u << (kIgnoredField / 2));

// Text with bytes beyond ASCII is left to fw::textEquals. Otherwise the bytes are compared
// directly, with A–Z lowered.
bool equalsIgnoringCase(std::string_view text, const char* lowerAscii)
{
    bool ascii = true;
    for (char ch : text)
        ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (!ascii)
        return fw::textEquals(fw::String(text), lowerAscii);
    const std::size_t n = std::strlen(lowerAscii);
    if (text.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char ch = text[i];
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch | ' ');
        if (ch != lowerAscii[i])
            return false;
    }
    return true;
}

class Reader {
public:
    // limit: the end of the memory that may be read, past the end marks
    Reader(char* begin, const char* limit, char endch, CatalogueSink& sink)
        : m_s(begin)
        , m_limit(limit)
        , m_endch(endch)
        , m_sink(sink)
    {
        // Reserved up front, so ordinary nesting pushes frames without reallocating.
        m_stack.reserve(32);
    }

    ReaderOutcome run()
    {
        ReaderOutcome outcome;
        // A final byte of '<' means a tag began that was never read. The document also needs a
        // clean parse to the end, no element left open, and at least one element.
        if (!parse() || !m_stack.empty() || m_endch == '<' || !m_sawElement)
            return outcome;
        outcome.wellFormed = true;
        // a top element without children has no list to read
        outcome.faulty = m_faulty || !m_sawList;
        return outcome;
    }

private:
    // True for e itself, or for the NUL end mark when the byte set aside was e. Example: a file
    // ending in "/>" has '>' as endch, so data[length-1] is 0 and endsWith(0, '>') holds.
    bool endsWith(char c, char e) const { return c == e || (c == 0 && m_endch == e); }

    // The walk over the list, fed with every node as it begins.
    void nodeBegins(NodeKind kind, std::string_view value, Role* childRole, uint8_t* childField)
    {
        if (childRole)
            *childRole = Role::Other;
        if (m_stack.empty()) {
            if (kind == NodeKind::Element && !m_sawElement) {
                m_sawElement = true;
                *childRole = Role::Root;
            }
            return;
        }
        Frame& parent = m_stack.back();
        // The position is counted before m_stopped is checked, so children are still numbered
        // after the walk stops.
        const uint32_t index = parent.children++;
        if (m_stopped)
            return;
        switch (parent.role) {
        case Role::Other:
            return;
        case Role::Root:
            // Only the root's first child is looked at. If it is a comment or text, the list
            // counts as seen but gets no role, and no record is read.
            if (index == 0) {
                m_sawList = true;
                if (kind == NodeKind::Element)
                    *childRole = Role::List;
            }
            return;
        case Role::List:
            // Example: children 0, 2 and 4 are keys, and 1, 3 and 5 are their values. A
            // non-element at an even position faults, and so does a value whose key held nothing.
            if (index % 2 == 0) {
                m_keyRead = false;
                if (kind == NodeKind::Element)
                    *childRole = Role::Key;
                else
                    fault();
            } else if (!m_keyRead || kind != NodeKind::Element) {
                fault();
            } else {
                m_fieldsRead = 0;
                m_dateRead = false;
                m_valueHasElement = false;
                // "date" may still name a record: what its value holds tells, at its end
                *childRole = equalsIgnoringCase(m_key, "date") ? Role::DateValue : Role::RecordValue;
            }
            return;
        case Role::Key:
            // A key's first child gives its name. If that child is an element, the name is empty.
            if (index == 0) {
                m_keyRead = true;
                m_key = value;
            }
            return;
        case Role::DateValue:
            // The first child is kept as the date in case the value proves to be text. The
            // fallthrough also assigns its fields, so it can still end as a record.
            if (index == 0) {
                m_dateRead = true;
                m_date = value;
            }
            m_valueHasElement = m_valueHasElement || kind == NodeKind::Element;
            [[fallthrough]];
        case Role::RecordValue:
            // index / 2 names the field: position 7 fills field 3.
            if (index % 2 == 1 && index < kRecordChildren && index != kIgnoredField && kind == NodeKind::Element) {
                *childRole = Role::Field;
                *childField = static_cast<uint8_t>(index / 2);
            }
            return;
        case Role::Field:
            // A field's first child, of whatever kind, is its value, and later children are
            // ignored. A field element with no children leaves its bit unset, and the record then
            // faults.
            if (index == 0) {
                m_fieldsRead |= 1u << parent.field;
                m_fields[parent.field] = value;
            }
            return;
        }
    }

    // Called once per closed element, after all its children. It reports to the sink only at the
    // end of a value, once its children are all counted.
    void elementEnds(const Frame& f)
    {
        if (m_stopped)
            return;
        switch (f.role) {
        case Role::List:
            // a key without its value
            if (f.children % 2 == 1)
                fault();
            // The list's end stops the walk, so nothing after it in the root is read.
            m_stopped = true;
            return;
        case Role::Key:
            if (!m_keyRead)
                fault();
            return;
        case Role::DateValue:
            // the date is a text; a value that holds elements is a record's
            if (!m_valueHasElement) {
                if (!m_dateRead)
                    return fault();
                m_sink.onDate(m_date);
                return;
            }
            [[fallthrough]];
        case Role::RecordValue:
            // A value with at least 36 children passes if every field read is set. m_fields[11] is
            // never written, so the sink always sees it empty.
            if (f.children < kRecordChildren || m_fieldsRead != kFieldsRead)
                return fault();
            m_sink.onRecord(m_key, m_fields);
            return;
        default:
            return;
        }
    }

    // A fault stops the walk but not the parse. The rest of the document is still checked for
    // form, and records already passed stay with the sink.
    void fault()
    {
        m_faulty = true;
        m_stopped = true;
    }

    void openElement(const char* name, std::size_t length)
    {
        Role role;
        uint8_t field = 0;
        nodeBegins(NodeKind::Element, {}, &role, &field);
        // built in place: a frame assembled beside the stack and copied in stalls on its parts
        m_stack.emplace_back(name, static_cast<uint32_t>(length), role, field);
    }

    void closeElement()
    {
        // Copied, because the frame must outlive the pop for elementEnds.
        const Frame f = m_stack.back();
        m_stack.pop_back();
        elementEnds(f);
    }

    void leaf(NodeKind kind, std::string_view value) { nodeBegins(kind, value, nullptr, nullptr); }

    void skipSpace()
    {
        while (is(*m_s, kSpace))
            ++m_s;
    }

    // Plain text up to the next '<' or the end, entities and line ends decoded in place.
    std::string_view text(char*& stop)
    {
        // Decoding works over the bytes already read. out starts at the first stop, and each later
        // run is slid back by the bytes that references and CR LF pairs have saved. Example:
        // "a&amp;b<" writes '&' where the first '&' stood and moves "b" back four bytes, giving
        // "a&b".
        char* begin = m_s;
        const char* r = scanText(m_s, m_limit);
        char* out = const_cast<char*>(r);
        bool wroteNul = false;
        while (*r != '<' && *r != 0) {
            if (*r == '&') {
                r = decodeReference(r, out, wroteNul);
            } else if (*r == '\r') {
                *out++ = '\n';
                // A lone CR or a CR LF pair becomes one LF.
                r += r[1] == '\n' ? 2 : 1;
            } else {
                *out++ = *r++;
            }
            const char* run = r;
            r = scanText(r, m_limit);
            if (out != run)
                std::memmove(out, run, static_cast<std::size_t>(r - run));
            out += r - run;
        }
        // Parsing resumes at the '<' or the NUL that ended the text.
        stop = const_cast<char*>(r);
        return cutAtNul(begin, out, wroteNul);
    }

    // A comment's or a CDATA section's content, line ends decoded, up to its closing mark `c c '>'`.
    bool raw(char c, std::string_view& value)
    {
        // Line ends are compacted in place as text() does. A '-' or ']' that does not open the
        // closing mark is copied, and the scan goes on. Example: "a-b-->" gives "a-b".
        char* begin = m_s;
        char* out = m_s;
        const char* r = m_s;
        for (;;) {
            const char* run = r;
            r = scanTo(r, kRawStop);
            if (out != run)
                std::memmove(out, run, static_cast<std::size_t>(r - run));
            out += r - run;
            // A NUL here is the end of the data, so an unclosed comment or CDATA section fails the
            // parse.
            if (*r == 0)
                return false;
            if (*r == '\r') {
                *out++ = '\n';
                r += r[1] == '\n' ? 2 : 1;
            } else if (r[0] == c && r[1] == c && endsWith(r[2], '>')) {
                value = {begin, static_cast<std::size_t>(out - begin)};
                // Skips three bytes, or two when the '>' is the byte set aside at the end.
                m_s = const_cast<char*>(r) + (r[2] == '>' ? 3 : 2);
                return true;
            } else {
                *out++ = *r++;
            }
        }
    }

    // Attributes are checked for form and skipped, never kept. After a quoted value, a second name
    // needs a blank before it. "/>" closes the element here, while '>' leaves it open for its
    // children.
    bool attributes()
    {
        for (;;) {
            skipSpace();
            if (is(*m_s, kStartSymbol)) {
                while (is(*m_s, kSymbol))
                    ++m_s;
                char ch = *m_s++;
                if (is(ch, kSpace)) {
                    skipSpace();
                    ch = *m_s++;
                }
                if (ch != '=')
                    return false;
                skipSpace();
                if (*m_s != '"' && *m_s != '\'')
                    return false;
                const char quote = *m_s++;
                // A value runs to the quote that opened it, so it may hold the other quote or '>'.
                while (*m_s != quote) {
                    if (*m_s == 0)
                        return false;
                    ++m_s;
                }
                ++m_s;
                if (is(*m_s, kStartSymbol))
                    return false;
            } else if (*m_s == '/') {
                ++m_s;
                if (*m_s == '>') {
                    ++m_s;
                    closeElement();
                    return true;
                }
                if (*m_s == 0 && m_endch == '>') {
                    closeElement();
                    return true;
                }
                return false;
            } else if (*m_s == '>') {
                ++m_s;
                return true;
            } else {
                return *m_s == 0 && m_endch == '>';
            }
        }
    }

    // The closing name must equal the innermost open element's name byte for byte. Example: with
    // <ab> open, </a> fails because i < nameLength, and </abc> fails because i >= nameLength.
    bool endTag()
    {
        ++m_s;
        if (m_stack.empty())
            return false;
        const Frame& f = m_stack.back();
        uint32_t i = 0;
        while (is(*m_s, kSymbol)) {
            if (i >= f.nameLength || *m_s != f.name[i])
                return false;
            ++m_s;
            ++i;
        }
        if (i < f.nameLength)
            return false;
        closeElement();
        skipSpace();
        // After trailing blanks, the closing '>' may be the byte set aside.
        if (*m_s == 0)
            return m_endch == '>';
        if (*m_s != '>')
            return false;
        ++m_s;
        return true;
    }

    // After "<?", a target of exactly three letters spelling xml in any case is the declaration
    // and is skipped without a node. Any other target becomes a Pi leaf, which takes a position
    // like any node. Example: "<?xml-stylesheet ...?>" has a longer target, so it is a node.
    bool question()
    {
        ++m_s;
        const char* target = m_s;
        if (!is(*m_s, kStartSymbol))
            return false;
        while (is(*m_s, kSymbol))
            ++m_s;
        if (*m_s == 0)
            return false;
        const bool declaration =
            m_s - target == 3 && (target[0] | ' ') == 'x' && (target[1] | ' ') == 'm' && (target[2] | ' ') == 'l';
        if (declaration) {
            // the declaration is no node: skipped wherever it stands
            while (*m_s != 0 && !(m_s[0] == '?' && endsWith(m_s[1], '>')))
                ++m_s;
            if (*m_s == 0)
                return false;
            m_s += m_s[1] == '>' ? 2 : 1;
            return true;
        }
        const char ch = *m_s++;
        // "<?name?>" with no content gives an empty Pi.
        if (ch == '?') {
            if (!endsWith(*m_s, '>'))
                return false;
            m_s += *m_s == '>';
            leaf(NodeKind::Pi, {});
            return true;
        }
        // The target must be followed by '?' or a blank.
        if (!is(ch, kSpace))
            return false;
        skipSpace();
        const char* value = m_s;
        while (*m_s != 0 && !(m_s[0] == '?' && endsWith(m_s[1], '>')))
            ++m_s;
        if (*m_s == 0)
            return false;
        leaf(NodeKind::Pi, {value, static_cast<std::size_t>(m_s - value)});
        ++m_s;
        m_s += *m_s == '>';
        return true;
    }

    // Skips one quoted literal, processing instruction or comment inside a DOCTYPE, so a '>'
    // within it does not end the declaration.
    bool doctypePrimitive()
    {
        if (*m_s == '"' || *m_s == '\'') {
            const char quote = *m_s++;
            while (*m_s != 0 && *m_s != quote)
                ++m_s;
            if (*m_s == 0)
                return false;
            ++m_s;
        } else if (m_s[0] == '<' && m_s[1] == '?') {
            m_s += 2;
            while (*m_s != 0 && !(m_s[0] == '?' && m_s[1] == '>'))
                ++m_s;
            if (*m_s == 0)
                return false;
            m_s += 2;
        } else if (m_s[0] == '<' && m_s[1] == '!' && m_s[2] == '-' && m_s[3] == '-') {
            m_s += 4;
            while (*m_s != 0 && !(m_s[0] == '-' && m_s[1] == '-' && m_s[2] == '>'))
                ++m_s;
            if (*m_s == 0)
                return false;
            m_s += 3;
        } else {
            return false;
        }
        return true;
    }

    // Skips a "<![" section up to its matching "]]>", counting nested ones. Example: "<![ a <![ b
    // ]]> c ]]>" ends after the second "]]>".
    bool doctypeIgnore()
    {
        std::size_t depth = 0;
        m_s += 3;
        while (*m_s) {
            if (m_s[0] == '<' && m_s[1] == '!' && m_s[2] == '[') {
                m_s += 3;
                ++depth;
            } else if (m_s[0] == ']' && m_s[1] == ']' && m_s[2] == '>') {
                m_s += 3;
                if (depth == 0)
                    return true;
                --depth;
            } else {
                ++m_s;
            }
        }
        return false;
    }

    // exclamation has moved m_s back to the '<'. Inner declarations such as "<!ELEMENT" raise
    // depth and their '>' lowers it; only a '>' at depth zero ends the DOCTYPE.
    bool doctype()
    {
        std::size_t depth = 0;
        m_s += 2;
        while (*m_s) {
            if (m_s[0] == '<' && m_s[1] == '!' && m_s[2] != '-') {
                if (m_s[2] == '[') {
                    if (!doctypeIgnore())
                        return false;
                } else {
                    m_s += 2;
                    ++depth;
                }
            } else if (m_s[0] == '<' || m_s[0] == '"' || m_s[0] == '\'') {
                if (!doctypePrimitive())
                    return false;
            } else if (*m_s == '>') {
                if (depth == 0) {
                    ++m_s;
                    return true;
                }
                --depth;
                ++m_s;
            } else {
                ++m_s;
            }
        }
        // Running out of data with no inner declaration open is accepted only when the byte set
        // aside is '>'.
        return depth == 0 && m_endch == '>';
    }

    bool exclamation()
    {
        ++m_s;
        // "<!-" must be followed by a second '-'. raw with '-' ends the comment only at "-->".
        if (*m_s == '-') {
            ++m_s;
            if (*m_s != '-')
                return false;
            ++m_s;
            std::string_view value;
            if (!raw('-', value))
                return false;
            leaf(NodeKind::Comment, value);
            return true;
        }
        if (*m_s == '[') {
            // CDATA content becomes a Text node with its line ends folded but no references
            // decoded.
            if (!lookingAt(m_s + 1, "CDATA["))
                return false;
            m_s += 7;
            std::string_view value;
            if (!raw(']', value))
                return false;
            leaf(NodeKind::Text, value);
            return true;
        }
        // The keyword must be upper case, and a DOCTYPE is refused once any element is open.
        if (m_s[0] == 'D' && m_s[1] == 'O' && m_s[2] == 'C' && m_s[3] == 'T' && m_s[4] == 'Y' && m_s[5] == 'P' &&
            endsWith(m_s[6], 'E')) {
            m_s -= 2;
            if (!m_stack.empty())
                return false;
            return doctype();
        }
        return false;
    }

    // After a '<'.
    bool tag()
    {
        // After a name, only '>', a blank or '/' may follow. A self-closing tag opens and closes
        // at once, so it still takes its position and role.
        if (is(*m_s, kStartSymbol)) {
            const char* name = m_s;
            while (is(*m_s, kSymbol))
                ++m_s;
            const std::size_t length = static_cast<std::size_t>(m_s - name);
            const char ch = *m_s++;
            if (ch == '>') {
                openElement(name, length);
                return true;
            }
            if (is(ch, kSpace)) {
                openElement(name, length);
                return attributes();
            }
            if (ch == '/') {
                if (!endsWith(*m_s, '>'))
                    return false;
                openElement(name, length);
                closeElement();
                m_s += *m_s == '>';
                return true;
            }
            return false;
        }
        if (*m_s == '/')
            return endTag();
        if (*m_s == '?')
            return question();
        if (*m_s == '!')
            return exclamation();
        return false;
    }

    // The main loop: each '<' goes to tag, and anything else is a run of text.
    bool parse()
    {
        while (*m_s != 0) {
            if (*m_s == '<') {
                ++m_s;
                if (!tag())
                    return false;
                continue;
            }
            char* mark = m_s;
            skipSpace();
            // Example: in "<a>  </a>" the two blanks are a's text. Blanks between "</k>" and "<v>"
            // are dropped and take no position, which keeps keys at even positions.
            if (*m_s == '<' || *m_s == 0) {
                // blanks are a text only as the whole content of an element
                if (!(m_s[0] == '<' && m_s[1] == '/' && !m_stack.empty() && m_stack.back().children == 0))
                    continue;
            }
            m_s = mark;
            // Text outside every element is skipped and not reported.
            if (m_stack.empty()) {
                while (*m_s != 0 && *m_s != '<')
                    ++m_s;
                continue;
            }
            char* stop = nullptr;
            const std::string_view value = text(stop);
            leaf(NodeKind::Text, value);
            m_s = stop;
        }
        return true;
    }

    // The read cursor. Decoding writes only at or behind it.
    char* m_s;
    const char* const m_limit;
    const char m_endch;
    CatalogueSink& m_sink;
    std::vector<Frame> m_stack;

    // m_sawList records that the root had a first child. m_stopped ends the walk after the list or
    // a fault.
    bool m_sawElement = false;
    bool m_sawList = false;
    bool m_faulty = false;
    bool m_stopped = false;
    bool m_keyRead = false;
    bool m_dateRead = false;
    bool m_valueHasElement = false;
    std::string_view m_key, m_date;
    uint32_t m_fieldsRead = 0;
    std::array<std::string_view, kPairs> m_fields;
};

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1 };

// The first "en" after "<?xml " and a blank must begin "encoding", and a '?' before it gives
// false. The quoted value, made of name characters, must name iso-8859-1 or latin1.
bool declaresLatin1(std::string_view b)
{
    auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const std::size_t size = b.size();
    if (size < 6 || b.compare(0, 5, "<?xml") != 0 || !space(static_cast<unsigned char>(b[5])))
        return false;
    for (std::size_t i = 6; i + 1 < size; ++i) {
        if (b[i] == '?')
            return false;
        if (b[i] != 'e' || b[i + 1] != 'n')
            continue;
        std::size_t at = i;
        if (b.compare(at, 8, "encoding") != 0)
            return false;
        at += 8;
        while (at < size && space(static_cast<unsigned char>(b[at])))
            ++at;
        if (at >= size || b[at] != '=')
            return false;
        ++at;
        while (at < size && space(static_cast<unsigned char>(b[at])))
            ++at;
        // The opening quote decides the closing one: a value opened with '"' must end with '"'.
        const char quote = (at < size && b[at] == '"') ? '"' : '\'';
        if (at >= size || b[at] != quote)
            return false;
        ++at;
        const std::size_t start = at;
        while (at < size && is(b[at], kSymbol))
            ++at;
        const std::string_view enc(b.data() + start, at - start);
        if (at >= size || b[at] != quote)
            return false;
        auto lowerIs = [&enc](const char* want) {
            if (enc.size() != std::strlen(want))
                return false;
            for (std::size_t k = 0; k < enc.size(); ++k) {
                const char w = want[k];
                const bool letter = w >= 'a' && w <= 'z';
                // Only the letters of want are compared without case; digits and '-' must match
                // exactly.
                if ((letter ? (enc[k] | ' ') : enc[k]) != w)
                    return false;
            }
            return true;
        };
        return lowerIs("iso-8859-1") || lowerIs("latin1");
    }
    return false;
}

// Byte-order marks are checked first, the four-byte ones before the two-byte ones, since the
// UTF-32LE mark begins with the UTF-16LE one. Without a mark, the zero bytes around the first
// characters tell the width. Data under four bytes, or with no known pattern, is read as UTF-8.
Encoding detect(std::string_view b)
{
    if (b.size() < 4)
        return Encoding::Utf8;
    const auto d0 = static_cast<unsigned char>(b[0]), d1 = static_cast<unsigned char>(b[1]),
               d2 = static_cast<unsigned char>(b[2]), d3 = static_cast<unsigned char>(b[3]);
    if (d0 == 0 && d1 == 0 && d2 == 0xfe && d3 == 0xff)
        return Encoding::Utf32BE;
    if (d0 == 0xff && d1 == 0xfe && d2 == 0 && d3 == 0)
        return Encoding::Utf32LE;
    if (d0 == 0xfe && d1 == 0xff)
        return Encoding::Utf16BE;
    if (d0 == 0xff && d1 == 0xfe)
        return Encoding::Utf16LE;
    if (d0 == 0xef && d1 == 0xbb && d2 == 0xbf)
        return Encoding::Utf8;
    if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == 0x3c)
        return Encoding::Utf32BE;
    if (d0 == 0x3c && d1 == 0 && d2 == 0 && d3 == 0)
        return Encoding::Utf32LE;
    if (d0 == 0 && d1 == 0x3c && d2 == 0 && d3 == 0x3f)
        return Encoding::Utf16BE;
    if (d0 == 0x3c && d1 == 0 && d2 == 0x3f && d3 == 0)
        return Encoding::Utf16LE;
    // A start in one-byte text is Latin-1 only when declaresLatin1 finds it named in the
    // declaration.
    if (d0 == 0x3c && d1 == 0x3f && d2 == 0x78 && d3 == 0x6d && declaresLatin1(b))
        return Encoding::Latin1;
    if (d0 == 0 && d1 == 0x3c)
        return Encoding::Utf16BE;
    if (d0 == 0x3c && d1 == 0)
        return Encoding::Utf16LE;
    return Encoding::Utf8;
}

// Each unit becomes one code point written by putCodePoint. A byte-order mark is converted like
// any character: 0xFEFF gives 0xEF 0xBB 0xBF, which readInPlace then skips.
std::string toUtf8(std::string_view b, Encoding e)
{
    std::string out;
    out.reserve(b.size() * 2);
    char buf[4];
    auto put = [&](uint32_t ch) { out.append(buf, static_cast<std::size_t>(putCodePoint(buf, ch) - buf)); };
    const auto* d = reinterpret_cast<const unsigned char*>(b.data());
    const std::size_t n = b.size();
    switch (e) {
    case Encoding::Latin1:
        for (std::size_t i = 0; i < n; ++i)
            put(d[i]);
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = e == Encoding::Utf16LE;
        auto unit = [&](std::size_t i) -> uint32_t {
            return le ? (d[2 * i] | (d[2 * i + 1] << 8)) : ((d[2 * i] << 8) | d[2 * i + 1]);
        };
        // An odd trailing byte is dropped.
        const std::size_t units = n / 2;
        for (std::size_t i = 0; i < units; ++i) {
            const uint32_t u = unit(i);
            if (u < 0xD800 || u > 0xDFFF) {
                put(u);
            } else if (u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
                // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                put(0x10000 + ((u & 0x3FF) << 10) + (unit(i + 1) & 0x3FF));
                ++i;
            }
            // a lone surrogate is dropped
        }
        break;
    }
    case Encoding::Utf32LE:
    case Encoding::Utf32BE: {
        const bool le = e == Encoding::Utf32LE;
        // Trailing bytes short of four are dropped, and values are written without a range check.
        for (std::size_t i = 0; i + 4 <= n; i += 4) {
            const uint32_t u = le
                ? (d[i] | (d[i + 1] << 8) | (d[i + 2] << 16) | (static_cast<uint32_t>(d[i + 3]) << 24))
                : ((static_cast<uint32_t>(d[i]) << 24) | (d[i + 1] << 16) | (d[i + 2] << 8) | d[i + 3]);
            put(u);
        }
        break;
    }
    case Encoding::Utf8:
        return std::string(b);
    }
    return out;
}

// Reads the UTF-8 bytes at data, which has room for the end marks after its length.
ReaderOutcome readInPlace(char* data, std::size_t length, CatalogueSink& sink)
{
    // Empty data returns the default outcome, the same one run gives for a failed parse.
    if (length == 0)
        return {};
    // The last byte stands aside as the end mark: a document may end on it without its
    // closing '>' being read, as the reference parser allows. Two NULs follow for look-ahead.
    const char endch = data[length - 1];
    data[length - 1] = 0;
    data[length] = 0;
    data[length + 1] = 0;
    char* begin = data;
    // A UTF-8 byte-order mark, whether from the file or from toUtf8, is skipped before parsing.
    if (length >= 3 && static_cast<unsigned char>(begin[0]) == 0xef && static_cast<unsigned char>(begin[1]) == 0xbb &&
        static_cast<unsigned char>(begin[2]) == 0xbf)
        begin += 3;
    // limit lies past the end marks, so the 16-byte scan reads no byte beyond the block.
    Reader reader(begin, data + length + ByteBlock::kEndRoom, endch, sink);
    return reader.run();
}

} // namespace

// Only grows. A block with enough capacity is reused as it is, and only m_size changes. When it
// must grow, the old contents are dropped, not copied.
char* ByteBlock::resize(std::size_t n)
{
    if (n + kEndRoom > m_capacity) {
        // the old block goes first, so the two are never held together
        release();
        const std::size_t bytes = n + kEndRoom;
#ifdef __linux__
        // A large file goes into memory of large pages where the system lends them on request:
        // the read then faults once per 2 MiB instead of once per 4 KiB, which on a virtual
        // machine costs more than the parse.
        constexpr std::size_t kLarge = std::size_t(2) << 20;
        if (bytes >= kLarge) {
            // length is rounded up to a multiple of 2 MiB. One extra 2 MiB is mapped so that an
            // aligned start fits. Example: if p lies 1 MiB past a boundary, head is 1 MiB and the
            // last 1 MiB past start + length is unmapped.
            const std::size_t length = (bytes + kLarge - 1) & ~(kLarge - 1);
            void* p = mmap(nullptr, length + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                const auto at = reinterpret_cast<std::uintptr_t>(p);
                const std::uintptr_t start = (at + kLarge - 1) & ~std::uintptr_t(kLarge - 1);
                const std::size_t head = start - at;
                if (head)
                    munmap(p, head);
                munmap(reinterpret_cast<char*>(start) + length, kLarge - head);
                // Only a hint: its result is not checked, and the memory works either way.
                madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
                m_data = reinterpret_cast<char*>(start);
                m_capacity = length;
                m_mapped = true;
            }
        }
#endif
        // Also taken when mmap fails or the block is small. If new throws std::bad_alloc, the
        // block is left released and empty, and Catalogue's loaders catch the exception.
        if (!m_data) {
            m_data = new char[bytes];
            m_capacity = bytes;
        }
    }
    m_size = n;
    return m_data;
}

// resize(0) keeps the capacity, so an empty assign frees nothing.
void ByteBlock::assign(std::string_view bytes)
{
    if (!bytes.empty())
        std::memcpy(resize(bytes.size()), bytes.data(), bytes.size());
    else
        resize(0);
}

void ByteBlock::release()
{
#ifdef __linux__
    // A mapping is released with the length kept after trimming, which is what remains mapped.
    if (m_mapped)
        munmap(m_data, m_capacity);
    else
#endif
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_mapped = false;
}

void ByteBlock::swap(ByteBlock& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_mapped, other.m_mapped);
}

// Converting replaces the contents through assign, which may move them to a new allocation. The
// views the sink receives point into the block as it is after that.
ReaderOutcome readCatalogue(ByteBlock& bytes, CatalogueSink& sink)
{
    const Encoding e = detect({bytes.data(), bytes.size()});
    if (e != Encoding::Utf8)
        bytes.assign(toUtf8({bytes.data(), bytes.size()}, e));
    return readInPlace(bytes.data(), bytes.size(), sink);
}

// The NULs appended here give readInPlace room for its end marks. The views the sink receives
// point into the string's buffer and stay valid only while it is neither changed nor freed.
ReaderOutcome readCatalogue(std::string& bytes, CatalogueSink& sink)
{
    const Encoding e = detect(bytes);
    if (e != Encoding::Utf8)
        bytes = toUtf8(bytes, e);
    const std::size_t length = bytes.size();
    bytes.append(ByteBlock::kEndRoom, '\0');
    return readInPlace(bytes.data(), length, sink);
}

} // namespace catalogue
