/*
 * Prepares a fetched body for the page engine. It picks a kind from the MIME type or by sniffing,
 * settles the encoding of HTML and CSS in the Encoding standard's order, decodes the bytes, and
 * re-encodes them as UTF-8 behind a byte order mark. HTML is parsed with gumbo into a bounded
 * arena and rewritten by byte edits: the policy goes where the html element starts, frames past
 * kFramesPerPage are renamed, iframe srcdoc attributes are renamed, and tags are renamed where
 * gumbo and the engine would build different trees. A rewrite that reshapes the tree is parsed
 * again, and the frame count is threaded through the frames reference.
 */
#include "framework/PageDocument.h"

#include <QStringDecoder>

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace fw::page {
namespace {

// Only these five bytes are blanks; a vertical tab is not one.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Folds ASCII letters only; bytes above 0x7F pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// ASCII case folded, as every name in HTML and in the Encoding standard's table is compared.
bool namedAt(const QByteArray& text, qsizetype at, const char* name)
{
    // Only the text side is folded, so name must already be lower case; running off the end of
    // text fails the match.
    for (qsizetype i = 0; name[i]; ++i)
        if (at + i >= text.size() || lower(text[at + i]) != name[i])
            return false;
    return true;
}

// Strips blank bytes from both ends; an all-blank input gives an empty array.
QByteArray trimmed(const QByteArray& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isSpace(s[from]))
        ++from;
    while (to > from && isSpace(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

// The Encoding standard's labels, each with its encoding's name.
struct Label {
    const char* label;
    const char* encoding;
};
// encodingOfLabel searches this list linearly with a trimmed, lower-cased label; a label not
// listed names no encoding.
const Label kLabels[] = {
    {"unicode-1-1-utf-8", "utf-8"},
    {"unicode11utf8", "utf-8"},
    {"unicode20utf8", "utf-8"},
    {"utf-8", "utf-8"},
    {"utf8", "utf-8"},
    {"x-unicode20utf8", "utf-8"},
    {"866", "ibm866"},
    {"cp866", "ibm866"},
    {"csibm866", "ibm866"},
    {"ibm866", "ibm866"},
    {"csisolatin2", "iso-8859-2"},
    {"iso-8859-2", "iso-8859-2"},
    {"iso-ir-101", "iso-8859-2"},
    {"iso8859-2", "iso-8859-2"},
    {"iso88592", "iso-8859-2"},
    {"iso_8859-2", "iso-8859-2"},
    {"iso_8859-2:1987", "iso-8859-2"},
    {"l2", "iso-8859-2"},
    {"latin2", "iso-8859-2"},
    {"csisolatin3", "iso-8859-3"},
    {"iso-8859-3", "iso-8859-3"},
    {"iso-ir-109", "iso-8859-3"},
    {"iso8859-3", "iso-8859-3"},
    {"iso88593", "iso-8859-3"},
    {"iso_8859-3", "iso-8859-3"},
    {"iso_8859-3:1988", "iso-8859-3"},
    {"l3", "iso-8859-3"},
    {"latin3", "iso-8859-3"},
    {"csisolatin4", "iso-8859-4"},
    {"iso-8859-4", "iso-8859-4"},
    {"iso-ir-110", "iso-8859-4"},
    {"iso8859-4", "iso-8859-4"},
    {"iso88594", "iso-8859-4"},
    {"iso_8859-4", "iso-8859-4"},
    {"iso_8859-4:1988", "iso-8859-4"},
    {"l4", "iso-8859-4"},
    {"latin4", "iso-8859-4"},
    {"csisolatincyrillic", "iso-8859-5"},
    {"cyrillic", "iso-8859-5"},
    {"iso-8859-5", "iso-8859-5"},
    {"iso-ir-144", "iso-8859-5"},
    {"iso8859-5", "iso-8859-5"},
    {"iso88595", "iso-8859-5"},
    {"iso_8859-5", "iso-8859-5"},
    {"iso_8859-5:1988", "iso-8859-5"},
    {"arabic", "iso-8859-6"},
    {"asmo-708", "iso-8859-6"},
    {"csiso88596e", "iso-8859-6"},
    {"csiso88596i", "iso-8859-6"},
    {"csisolatinarabic", "iso-8859-6"},
    {"ecma-114", "iso-8859-6"},
    {"iso-8859-6", "iso-8859-6"},
    {"iso-8859-6-e", "iso-8859-6"},
    {"iso-8859-6-i", "iso-8859-6"},
    {"iso-ir-127", "iso-8859-6"},
    {"iso8859-6", "iso-8859-6"},
    {"iso88596", "iso-8859-6"},
    {"iso_8859-6", "iso-8859-6"},
    {"iso_8859-6:1987", "iso-8859-6"},
    {"csisolatingreek", "iso-8859-7"},
    {"ecma-118", "iso-8859-7"},
    {"elot_928", "iso-8859-7"},
    {"greek", "iso-8859-7"},
    {"greek8", "iso-8859-7"},
    {"iso-8859-7", "iso-8859-7"},
    {"iso-ir-126", "iso-8859-7"},
    {"iso8859-7", "iso-8859-7"},
    {"iso88597", "iso-8859-7"},
    {"iso_8859-7", "iso-8859-7"},
    {"iso_8859-7:1987", "iso-8859-7"},
    {"sun_eu_greek", "iso-8859-7"},
    {"csiso88598e", "iso-8859-8"},
    {"csisolatinhebrew", "iso-8859-8"},
    {"hebrew", "iso-8859-8"},
    {"iso-8859-8", "iso-8859-8"},
    {"iso-8859-8-e", "iso-8859-8"},
    {"iso-ir-138", "iso-8859-8"},
    {"iso8859-8", "iso-8859-8"},
    {"iso88598", "iso-8859-8"},
    {"iso_8859-8", "iso-8859-8"},
    {"iso_8859-8:1988", "iso-8859-8"},
    {"visual", "iso-8859-8"},
    {"csiso88598i", "iso-8859-8-i"},
    {"iso-8859-8-i", "iso-8859-8-i"},
    {"logical", "iso-8859-8-i"},
    {"csisolatin6", "iso-8859-10"},
    {"iso-8859-10", "iso-8859-10"},
    {"iso-ir-157", "iso-8859-10"},
    {"iso8859-10", "iso-8859-10"},
    {"iso885910", "iso-8859-10"},
    {"l6", "iso-8859-10"},
    {"latin6", "iso-8859-10"},
    {"iso-8859-13", "iso-8859-13"},
    {"iso8859-13", "iso-8859-13"},
    {"iso885913", "iso-8859-13"},
    {"iso-8859-14", "iso-8859-14"},
    {"iso8859-14", "iso-8859-14"},
    {"iso885914", "iso-8859-14"},
    {"csisolatin9", "iso-8859-15"},
    {"iso-8859-15", "iso-8859-15"},
    {"iso8859-15", "iso-8859-15"},
    {"iso885915", "iso-8859-15"},
    {"iso_8859-15", "iso-8859-15"},
    {"l9", "iso-8859-15"},
    {"iso-8859-16", "iso-8859-16"},
    {"cskoi8r", "koi8-r"},
    {"koi", "koi8-r"},
    {"koi8", "koi8-r"},
    {"koi8-r", "koi8-r"},
    {"koi8_r", "koi8-r"},
    {"koi8-ru", "koi8-u"},
    {"koi8-u", "koi8-u"},
    {"csmacintosh", "macintosh"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"windows-1256", "windows-1256"},
    {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"windows-1258", "windows-1258"},
    {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "gbk"},
    {"csgb2312", "gbk"},
    {"csiso58gb231280", "gbk"},
    {"gb2312", "gbk"},
    {"gb_2312", "gbk"},
    {"gb_2312-80", "gbk"},
    {"gbk", "gbk"},
    {"iso-ir-58", "gbk"},
    {"x-gbk", "gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5"},
    {"big5-hkscs", "big5"},
    {"cn-big5", "big5"},
    {"csbig5", "big5"},
    {"x-x-big5", "big5"},
    {"cseucpkdfmtjapanese", "euc-jp"},
    {"euc-jp", "euc-jp"},
    {"x-euc-jp", "euc-jp"},
    {"csiso2022jp", "iso-2022-jp"},
    {"iso-2022-jp", "iso-2022-jp"},
    {"csshiftjis", "shift_jis"},
    {"ms932", "shift_jis"},
    {"ms_kanji", "shift_jis"},
    {"shift-jis", "shift_jis"},
    {"shift_jis", "shift_jis"},
    {"sjis", "shift_jis"},
    {"windows-31j", "shift_jis"},
    {"x-sjis", "shift_jis"},
    {"cseuckr", "euc-kr"},
    {"csksc56011987", "euc-kr"},
    {"euc-kr", "euc-kr"},
    {"iso-ir-149", "euc-kr"},
    {"korean", "euc-kr"},
    {"ks_c_5601-1987", "euc-kr"},
    {"ks_c_5601-1989", "euc-kr"},
    {"ksc5601", "euc-kr"},
    {"ksc_5601", "euc-kr"},
    {"windows-949", "euc-kr"},
    {"csiso2022kr", "replacement"},
    {"hz-gb-2312", "replacement"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "utf-16be"},
    {"utf-16be", "utf-16be"},
    {"csunicode", "utf-16le"},
    {"iso-10646-ucs-2", "utf-16le"},
    {"ucs-2", "utf-16le"},
    {"unicode", "utf-16le"},
    {"unicodefeff", "utf-16le"},
    {"utf-16", "utf-16le"},
    {"utf-16le", "utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

// The encoding named by a byte order mark, and the mark's length.
std::optional<std::pair<QByteArray, int>> byOrderMark(const QByteArray& bytes)
{
    // A body starting with a mark is decided by it alone in htmlEncoding and cssEncoding, and
    // decode uses the length to strip it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return std::pair<QByteArray, int>{"utf-8", 3};
    if (bytes.startsWith("\xFE\xFF"))
        return std::pair<QByteArray, int>{"utf-16be", 2};
    if (bytes.startsWith("\xFF\xFE"))
        return std::pair<QByteArray, int>{"utf-16le", 2};
    return std::nullopt;
}

// The standard's "extracting a character encoding from a meta element" (a content attribute).
std::optional<QByteArray> encodingInContent(const QByteArray& s)
{
    // Example: for `text/html; charset = "latin1"` the search finds charset, skips the blanks and
    // the =, and maps the quoted label through encodingOfLabel to windows-1252. A charset with no
    // = after it is passed over and the search resumes past it; an unclosed quote gives nothing.
    qsizetype at = 0;
    for (;;) {
        qsizetype found = -1;
        for (qsizetype i = at; i + 7 <= s.size(); ++i)
            if (namedAt(s, i, "charset")) {
                found = i;
                break;
            }
        if (found < 0)
            return std::nullopt;
        at = found + 7;
        while (at < s.size() && isSpace(s[at]))
            ++at;
        if (at >= s.size() || s[at] != '=')
            continue;
        ++at;
        while (at < s.size() && isSpace(s[at]))
            ++at;
        if (at >= s.size())
            return std::nullopt;
        if (s[at] == '"' || s[at] == '\'') {
            // Searching for the opening quote itself means ' closes only ' and " closes only ".
            const qsizetype end = s.indexOf(s[at], at + 1);
            if (end < 0)
                return std::nullopt;
            return encodingOfLabel(s.mid(at + 1, end - at - 1));
        }
        // An unquoted label runs to a blank, a semicolon or the end.
        qsizetype end = at;
        while (end < s.size() && !isSpace(s[end]) && s[end] != ';')
            ++end;
        return encodingOfLabel(s.mid(at, end - at));
    }
}

// The pre-scan's "get an attribute": false when there is none left.
bool nextAttribute(const QByteArray& b, qsizetype& at, QByteArray& name, QByteArray& value)
{
    // at is advanced past what was read and left where the next call starts; name and value come
    // back lower-cased.
    name.clear();
    value.clear();
    // Leading blanks and slashes are skipped, so a self-closing / never starts a name.
    while (at < b.size() && (isSpace(b[at]) || b[at] == '/'))
        ++at;
    if (at >= b.size() || b[at] == '>')
        return false;
    for (;; ++at) {
        if (at >= b.size())
            return false;
        const char c = b[at];
        // An = as the very first character becomes part of the name rather than ending it.
        if (c == '=' && !name.isEmpty()) {
            ++at;
            break;
        }
        // After blanks, an = still leads to a value; anything else ends a valueless attribute and
        // leaves at on that byte.
        if (isSpace(c)) {
            while (at < b.size() && isSpace(b[at]))
                ++at;
            if (at >= b.size())
                return false;
            if (b[at] != '=')
                return true;
            ++at;
            break;
        }
        // A / or > ends a valueless attribute without being consumed, so the next call sees it.
        if (c == '/' || c == '>')
            return true;
        name += lower(c);
    }
    while (at < b.size() && isSpace(b[at]))
        ++at;
    if (at >= b.size())
        return false;
    // A quoted value may hold blanks and >; an unclosed quote returns false, as if no attribute
    // were left.
    if (b[at] == '"' || b[at] == '\'') {
        const char quote = b[at];
        for (++at; at < b.size(); ++at) {
            if (b[at] == quote) {
                ++at;
                return true;
            }
            value += lower(b[at]);
        }
        return false;
    }
    // An = followed straight by > gives an empty value.
    if (b[at] == '>')
        return true;
    // An unquoted value ends at a blank or >, which is left for the next call; reaching the end
    // returns false.
    for (; at < b.size(); ++at) {
        if (isSpace(b[at]) || b[at] == '>')
            return true;
        value += lower(b[at]);
    }
    return false;
}

// The standard's "prescan a byte stream to determine its encoding", over the first 1024 bytes.
std::optional<QByteArray> prescan(const QByteArray& bytes)
{
    // Only the first 1024 bytes are read; a construct cut off at that edge ends the scan without a
    // result.
    const QByteArray b = bytes.left(1024);
    qsizetype at = 0;
    while (at < b.size()) {
        // The search for --> starts at at + 2, so `<!-->` counts as closed, its --> overlapping
        // the opening.
        if (b.mid(at, 4) == "<!--") {
            const qsizetype end = b.indexOf("-->", at + 2);
            if (end < 0)
                return std::nullopt;
            at = end + 3;
            continue;
        }
        // A blank or / must follow <meta, so <metadata is not taken for one.
        if (namedAt(b, at, "<meta") && at + 5 < b.size() && (isSpace(b[at + 5]) || b[at + 5] == '/')) {
            at += 6;
            // Only the first attribute of each name counts; later duplicates are skipped.
            std::vector<QByteArray> seen;
            bool gotPragma = false;
            // Empty until a content or charset attribute names an encoding: true when it came from
            // content, which then needs http-equiv=content-type, and false when it came from
            // charset.
            std::optional<bool> needPragma;
            std::optional<QByteArray> charset;
            QByteArray name;
            QByteArray value;
            while (nextAttribute(b, at, name, value)) {
                if (std::find(seen.begin(), seen.end(), name) != seen.end())
                    continue;
                seen.push_back(name);
                if (name == "http-equiv") {
                    if (value == "content-type")
                        gotPragma = true;
                } else if (name == "content") {
                    const std::optional<QByteArray> named = encodingInContent(value);
                    // A content charset is taken only while none is set; a charset attribute still
                    // replaces it below, even with an unknown label, which leaves no encoding and
                    // the meta passed over.
                    if (named && !charset) {
                        charset = named;
                        needPragma = true;
                    }
                } else if (name == "charset") {
                    charset = encodingOfLabel(value);
                    needPragma = false;
                }
            }
            // A meta that settles nothing is passed over, and the scan goes on after its
            // attributes.
            if (!needPragma || (*needPragma && !gotPragma) || !charset)
                continue;
            // A meta naming UTF-16 is read as utf-8, and one naming x-user-defined as
            // windows-1252.
            if (*charset == "utf-16be" || *charset == "utf-16le")
                return QByteArray("utf-8");
            if (*charset == "x-user-defined")
                return QByteArray("windows-1252");
            return charset;
        }
        // Any other tag, start or end, has its name skipped and its attributes consumed, so a >
        // inside a quoted value does not end it early.
        const qsizetype letter = b.mid(at, 2) == "</" ? at + 2 : at + 1;
        const bool letterAfter =
            letter < b.size() && ((b[letter] >= 'a' && b[letter] <= 'z') || (b[letter] >= 'A' && b[letter] <= 'Z'));
        if (b[at] == '<' && letterAfter) {
            while (at < b.size() && !isSpace(b[at]) && b[at] != '>')
                ++at;
            QByteArray name;
            QByteArray value;
            while (nextAttribute(b, at, name, value)) { }
            continue;
        }
        // A doctype, a </ without a letter, or <? runs to the next >; with no > left, the scan
        // ends.
        if (b.mid(at, 2) == "<!" || b.mid(at, 2) == "</" || b.mid(at, 2) == "<?") {
            const qsizetype end = b.indexOf('>', at + 2);
            if (end < 0)
                return std::nullopt;
            at = end + 1;
            continue;
        }
        // Text and any other byte is stepped over one at a time.
        ++at;
    }
    return std::nullopt;
}

// The name this system's decoders know each encoding by, where it differs: the standard's
// gbk, big5, shift_jis and euc-kr are the supersets that browsers read under those labels.
const char* decoderName(const QByteArray& encoding)
{
    if (encoding == "gbk")
        return "GB18030";
    if (encoding == "big5")
        return "Big5-HKSCS";
    if (encoding == "shift_jis")
        return "windows-31j";
    if (encoding == "euc-kr")
        return "windows-949";
    if (encoding == "iso-8859-8-i")
        return "ISO-8859-8";
    // Every other encoding keeps the standard's spelling; decode reports failure when no system
    // decoder knows that name.
    return encoding.constData();
}

// The parse tree, held in one arena that goes whole: a page of many elements would spend
// most of its time freeing them one by one. The arena and the processor time it costs are
// bounded; past either, the parse is left.
struct Arena {
    // Every block comes from malloc and is freed only by the destructor; release does nothing, so
    // memory gumbo frees stays until the arena goes.
    std::vector<char*> blocks;
    // used and room describe only the last block; a fresh block abandons whatever room the one
    // before had left.
    std::size_t used = 0;
    std::size_t room = 0;
    // Counts every rounded request, freed ones included, against kArenaBytes.
    std::size_t total = 0;
    // The clock is read only on every 256th allocation, to keep the time check cheap.
    unsigned calls = 0;
    timespec start{};
    // The caller's optional flag; once it is set, the next allocation leaves the parse.
    const std::atomic<bool>* stop = nullptr;
    // parse sets this before gumbo runs; every exit from allocate other than a normal return jumps
    // here.
    std::jmp_buf leave;
    ~Arena()
    {
        for (char* b : blocks)
            std::free(b);
    }
};

// 128 MiB of rounded requests; kParseMs is processor time of this thread, so time spent waiting
// does not count.
constexpr std::size_t kArenaBytes = 128u << 20;
constexpr long kParseMs = 1500;

long msSince(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Example: a start at 1 s 900 ms and a reading at 3 s 100 ms give 2000 + (100 − 900) = 1200
    // ms.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void* allocate(void* userdata, std::size_t size)
{
    auto* arena = static_cast<Arena*>(userdata);
    // Rounds up to a multiple of 16 so every piece keeps its alignment: 1 becomes 16 and 17
    // becomes 32.
    size = (size + 15) & ~std::size_t(15);
    arena->total += size;
    // The bounds are checked before any memory is taken; the stop flag is checked on every call.
    if (arena->total > kArenaBytes || (arena->stop && arena->stop->load(std::memory_order_relaxed)) ||
        ((++arena->calls & 255) == 0 && msSince(arena->start) > kParseMs))
        std::longjmp(arena->leave, 1);
    if (arena->used + size > arena->room) {
        // A new block holds at least 1 MiB, or the whole request when it is larger.
        const std::size_t block = std::max<std::size_t>(size, 1u << 20);
        char* memory = static_cast<char*>(std::malloc(block));
        if (!memory)
            std::longjmp(arena->leave, 1);
        arena->blocks.push_back(memory);
        arena->used = 0;
        arena->room = block;
    }
    void* p = arena->blocks.back() + arena->used;
    arena->used += size;
    return p;
}

// Freeing is left to the arena's destructor.
void release(void*, void*) { }

// Nothing in this frame has a destructor: the arena leaves the parse by a jump back here.
GumboOutput* parse(Arena& arena, const GumboOptions& options, const QByteArray& html)
{
    // setjmp returns nonzero only when allocate jumps back; gumbo's half-built state is dropped,
    // and its memory goes with the arena.
    if (setjmp(arena.leave) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, html.constData(), std::size_t(html.size()));
}

// A splice into the source bytes: removed bytes at offset at are replaced by inserted.
struct Edit {
    qsizetype at;
    qsizetype removed;
    QByteArray inserted;
};

// Where each srcdoc attribute of a start tag begins, read by the tokenizer's attribute states
// (duplicates included: renaming the first would make the next one count).
std::vector<qsizetype> srcdocsIn(const char* tag, qsizetype size)
{
    // Offsets count from the tag's <; the tag name is skipped from index 1. Example: in `<iframe
    // srcdoc=x>` the attribute is found at 8, and an x- inserted there gives `<iframe
    // x-srcdoc=x>`.
    std::vector<qsizetype> found;
    qsizetype at = 1;
    while (at < size && !isSpace(tag[at]) && tag[at] != '/' && tag[at] != '>')
        ++at;
    for (;;) {
        while (at < size && (isSpace(tag[at]) || tag[at] == '/'))
            ++at;
        if (at >= size || tag[at] == '>')
            return found;
        const qsizetype name = at;
        ++at; // a name may begin with '='
        while (at < size && !isSpace(tag[at]) && tag[at] != '/' && tag[at] != '>' && tag[at] != '=')
            ++at;
        // Only a name of exactly six bytes that folds to srcdoc counts, so srcdocx and data-srcdoc
        // do not.
        if (at - name == 6 && namedAt(QByteArray::fromRawData(tag + name, 6), 0, "srcdoc"))
            found.push_back(name);
        while (at < size && isSpace(tag[at]))
            ++at;
        if (at >= size || tag[at] != '=')
            continue;
        ++at;
        while (at < size && isSpace(tag[at]))
            ++at;
        // A quoted value is skipped to its closing quote; an unclosed one pushes at past size,
        // which ends the scan.
        if (at < size && (tag[at] == '"' || tag[at] == '\'')) {
            const char quote = tag[at];
            ++at;
            while (at < size && tag[at] != quote)
                ++at;
            ++at;
        } else {
            while (at < size && !isSpace(tag[at]) && tag[at] != '>')
                ++at;
        }
    }
}

// Where the tokens of a drawing or a formula are read by the rules of HTML again.
bool integrationPoint(const GumboElement& e)
{
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG)
        return e.tag == GUMBO_TAG_FOREIGNOBJECT || e.tag == GUMBO_TAG_DESC || e.tag == GUMBO_TAG_TITLE;
    // An element outside SVG and MathML, HTML included, always counts, so only foreign parents are
    // ever refused.
    if (e.tag_namespace != GUMBO_NAMESPACE_MATHML)
        return true;
    // annotation-xml counts only when its encoding is text/html or application/xhtml+xml, in any
    // case; without the attribute it does not.
    if (e.tag == GUMBO_TAG_ANNOTATION_XML) {
        const GumboAttribute* encoding = gumbo_get_attribute(&e.attributes, "encoding");
        if (!encoding)
            return false;
        const QByteArray value = QByteArray(encoding->value).toLower();
        return value == "text/html" || value == "application/xhtml+xml";
    }
    return e.tag == GUMBO_TAG_MI || e.tag == GUMBO_TAG_MO || e.tag == GUMBO_TAG_MN || e.tag == GUMBO_TAG_MS ||
        e.tag == GUMBO_TAG_MTEXT;
}

// tag includes its < and matches as a folded prefix, so <frameset also matches <framesetx.
bool holdsTag(const QByteArray& text, const char* tag)
{
    for (qsizetype at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1))
        if (namedAt(text, at, tag))
            return true;
    return false;
}

// Finds </ followed by name as a folded prefix; writeOnce uses it to check that an iframe's
// content holds no end tag of the name it would take.
bool holdsEndTag(const QByteArray& text, const char* name)
{
    for (qsizetype at = text.indexOf("</"); at >= 0; at = text.indexOf("</", at + 2))
        if (namedAt(text, at + 2, name))
            return true;
    return false;
}

} // namespace

// Takes the type before any parameter, trimmed and lower-cased: " Text/HTML ; charset=x" gives
// text/html.
QByteArray essenceOf(const QByteArray& mimeType)
{
    const qsizetype semicolon = mimeType.indexOf(';');
    return trimmed(semicolon < 0 ? mimeType : mimeType.left(semicolon)).toLower();
}

std::optional<QByteArray> charsetOf(const QByteArray& mimeType)
{
    // Walks the parameters between semicolons and returns the first charset value, trimmed and
    // with one pair of surrounding double quotes removed: `text/html; Charset="UTF-8"` gives
    // UTF-8, still unfolded.
    qsizetype at = mimeType.indexOf(';');
    while (at >= 0) {
        const qsizetype next = mimeType.indexOf(';', at + 1);
        const QByteArray parameter = mimeType.mid(at + 1, next < 0 ? -1 : next - at - 1);
        const qsizetype equals = parameter.indexOf('=');
        // equals > 0 skips a parameter that has nothing before its =.
        if (equals > 0 && trimmed(parameter.left(equals)).toLower() == "charset") {
            QByteArray value = trimmed(parameter.mid(equals + 1));
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
        at = next;
    }
    return std::nullopt;
}

std::optional<QByteArray> encodingOfLabel(const QByteArray& label)
{
    // Unknown and empty labels give nothing; " Latin1 " trims and folds to latin1, which gives
    // windows-1252.
    const QByteArray name = trimmed(label).toLower();
    for (const Label& l : kLabels)
        if (name == l.label)
            return QByteArray(l.encoding);
    return std::nullopt;
}

QByteArray htmlEncoding(const QByteArray& mimeType, const QByteArray& html)
{
    // The order is a byte order mark, then the transport's charset, then a meta in the first 1024
    // bytes, then the guess below; a charset label that names no known encoding falls through
    // rather than failing.
    if (const auto mark = byOrderMark(html))
        return mark->first;
    if (const auto label = charsetOf(mimeType))
        if (const auto named = encodingOfLabel(*label))
            return *named;
    if (const auto meta = prescan(html))
        return *meta;
    // the standard leaves room to guess before the default: text that reads whole as UTF-8 is
    // taken so, as the viewer always read an unlabelled page (windows-1252 text with accents
    // hardly ever does)
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Stateless decoding flags any invalid sequence, including one cut short at the end, so only a
    // body valid as UTF-8 throughout is taken as utf-8; an empty body counts as utf-8.
    const QString text = utf8.decode(html);
    return utf8.hasError() ? "windows-1252" : "utf-8";
}

QByteArray cssEncoding(const QByteArray& mimeType, const QByteArray& css)
{
    if (const auto mark = byOrderMark(css))
        return mark->first;
    if (const auto label = charsetOf(mimeType))
        if (const auto named = encodingOfLabel(*label))
            return *named;
    // exactly `@charset "label";` at the very start
    if (css.startsWith("@charset \"")) {
        const qsizetype end = css.indexOf("\";", 10);
        // The label must end before byte 1024. Example: `@charset "latin1";` ends at 16 and gives
        // windows-1252; a rule naming UTF-16 is read as utf-8.
        if (end > 0 && end < 1024)
            if (const auto named = encodingOfLabel(css.mid(10, end - 10)))
                return *named == "utf-16be" || *named == "utf-16le" ? QByteArray("utf-8") : *named;
    }
    // With no mark, no known charset and no such rule, CSS is read as utf-8.
    return "utf-8";
}

std::optional<QString> decode(const QByteArray& encoding, const QByteArray& bytes)
{
    // The mark is stripped only when it names the chosen encoding; a mark of another encoding
    // stays in the bytes.
    QByteArray body = bytes;
    if (const auto mark = byOrderMark(bytes); mark && mark->first == encoding)
        body = bytes.mid(mark->second);
    // replacement turns any non-empty body into a single U+FFFD, and an empty one into empty text.
    if (encoding == "replacement")
        return body.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
    if (encoding == "x-user-defined") {
        QString text(body.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i) {
            const auto b = static_cast<unsigned char>(body[i]);
            // ASCII stays as it is; bytes from 0x80 map into U+F780..U+F7FF, so 0x80 gives U+F780
            // and 0xFF gives U+F7FF.
            text[i] = QChar(b < 0x80 ? char16_t(b) : char16_t(0xF780 + b - 0x80));
        }
        return text;
    }
    // a byte order mark past the first is a character; a character cut short at the end is one
    const QStringConverter::Flags flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder = encoding == "utf-8" ? QStringDecoder(QStringConverter::Utf8, flags)
        : encoding == "utf-16le"                 ? QStringDecoder(QStringConverter::Utf16LE, flags)
        : encoding == "utf-16be"                 ? QStringDecoder(QStringConverter::Utf16BE, flags)
                                                 : QStringDecoder(decoderName(encoding), flags);
    // An encoding that no system decoder knows gives nothing, and forEngine then refuses the body.
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(body));
}

Kind kindOf(const QByteArray& mimeType, const QByteArray& body)
{
    // A stated type other than HTML or CSS is refused outright; only a missing type is sniffed.
    const QByteArray essence = essenceOf(mimeType);
    if (essence == "text/html")
        return Kind::Html;
    if (essence == "text/css")
        return Kind::Css;
    if (!essence.isEmpty())
        return Kind::Refused;
    // no type: the MIME sniffing standard's HTML patterns, after leading blanks
    qsizetype at = 0;
    while (at < body.size() && isSpace(body[at]))
        ++at;
    // Each pattern must be followed by a space or >, except <!--, whose third byte is - and which
    // matches alone. So <b> and <br> match, but <blockquote> does not, and neither does a pattern
    // at the very end of the body.
    for (const char* tag : {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table",
                            "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--"}) {
        const qsizetype end = at + qsizetype(std::strlen(tag));
        if (namedAt(body, at, tag) && (tag[2] == '-' || (end < body.size() && (body[end] == ' ' || body[end] == '>'))))
            return Kind::Html;
    }
    // Otherwise a control byte in the first 1445 bytes refuses the body; tab, line feed, form
    // feed, carriage return and 0x1B are allowed, and the rest is treated as CSS.
    for (qsizetype i = 0; i < std::min<qsizetype>(body.size(), 1445); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
            return Kind::Refused;
    }
    return Kind::Css;
}

namespace {

// One reading of a document, and whether a tag was renamed where the engine's parser builds
// another tree from the new name than gumbo built from the old one.
struct Written {
    QByteArray html;
    // When true, rewriteHtml parses the output again, since the renamed tags change the tree and
    // with it which elements are frames.
    bool reshaped = false;
};

std::optional<Written> writeOnce(const QByteArray& utf8, const QByteArray& policy, int& frames,
                                 const std::atomic<bool>* stop, const timespec& start)
{
    // All that gumbo returns lives in arena and dies with it on return, so everything needed later
    // is copied into edits and written.
    Arena arena;
    arena.stop = stop;
    arena.start = start;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = allocate;
    options.deallocator = release;
    options.userdata = &arena;
    // each error keeps a copy of the open elements: a page of many would cost their square
    options.max_errors = 0;
    // nullptr when the size, time or stop bound cut the parse short.
    const GumboOutput* output = parse(arena, options, utf8);
    if (!output)
        return std::nullopt;

    std::vector<Edit> edits;
    Written written;
    bool renamedFrame = false;
    // the policy goes where the parser makes the html element: past the doctype and the
    // comments that lead, or just inside an <html> tag written
    const GumboVector& top = output->document->v.document.children;
    // Only the first element child of the document gets the policy; an empty policy inserts
    // nothing.
    for (unsigned i = 0; i < top.length; ++i) {
        const auto* node = static_cast<const GumboNode*>(top.data[i]);
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement& html = node->v.element;
        // With a written <html> tag, at is just past it; with an implied one, original_tag is
        // empty and at is the element's start. min keeps the offset within the text.
        const qsizetype at = qsizetype(html.start_pos.offset) + qsizetype(html.original_tag.length);
        edits.push_back({std::min(at, utf8.size()), 0, policy});
        break;
    }

    // the frame elements, in the order of their tags
    std::vector<const GumboElement*> found;
    // A depth-first walk with an explicit stack: children are pushed last first so they pop in
    // document order, and template contents are walked like elements.
    std::vector<const GumboNode*> stack{output->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& e = node->v.element;
            children = &e.children;
            // Only HTML iframe and frame elements written as tags count; ones gumbo made with an
            // empty original_tag are skipped.
            if (e.tag_namespace == GUMBO_NAMESPACE_HTML && (e.tag == GUMBO_TAG_IFRAME || e.tag == GUMBO_TAG_FRAME) &&
                e.original_tag.length > 0)
                found.push_back(&e);
            // a </p> or </br> in a drawing or a formula ends it for the engine, and its next
            // tags are HTML; gumbo makes an element in it instead and stays in it. Renamed, it
            // is a tag both parsers ignore
            if (e.tag_namespace == GUMBO_NAMESPACE_HTML && (e.tag == GUMBO_TAG_P || e.tag == GUMBO_TAG_BR) &&
                e.original_tag.length == 0 && namedAt(utf8, qsizetype(e.start_pos.offset), "</") && node->parent &&
                node->parent->type == GUMBO_NODE_ELEMENT && !integrationPoint(node->parent->v.element)) {
                // Inserting x- after </ turns </p> into </x-p>.
                edits.push_back({qsizetype(e.start_pos.offset) + 2, 0, "x-"});
                written.reshaped = true;
            }
            // gumbo still builds a form of an <isindex>, and its rule (no frame set after it);
            // the engine reads it as an element of no kind, as gumbo reads it renamed
            const qsizetype at = qsizetype(e.start_pos.offset);
            if (e.tag == GUMBO_TAG_FORM && e.original_tag.length == 0 && namedAt(utf8, at, "<isindex")) {
                // Turns <isindex into <x-isindex.
                edits.push_back({at + 1, 0, "x-"});
                written.reshaped = true;
            }
        }
        if (children)
            for (unsigned i = children->length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    // Sorting by start offset puts the frames in source order, which decides which of them fall
    // past kFramesPerPage.
    std::sort(found.begin(), found.end(),
              [](const GumboElement* a, const GumboElement* b) { return a->start_pos.offset < b->start_pos.offset; });
    for (const GumboElement* e : found) {
        const qsizetype at = qsizetype(e->start_pos.offset);
        const qsizetype length = qsizetype(e->original_tag.length);
        const bool iframe = e->tag == GUMBO_TAG_IFRAME;
        // frames arrives with the count so far, and each frame found here raises it; only frames
        // past the kFramesPerPage-th are changed.
        if (++frames > kFramesPerPage) {
            if (!iframe) {
                // a frame tag holds nothing: one of no kind is ignored where a frame is made
                edits.push_back({at + 1, 0, "x-"});
                continue;
            }
            // an iframe's content is text up to its end tag: it becomes an element that holds
            // text as far, and shows nothing, with an end tag of its own
            const qsizetype end = e->original_end_tag.length > 0 ? qsizetype(e->end_pos.offset) : utf8.size();
            const QByteArray content = utf8.mid(at + length, end - at - length);
            // Takes the first of noembed and noframes whose end tag does not appear in the
            // content, so the content cannot close the new element early; if both appear, the
            // rewrite fails.
            const char* name = !holdsEndTag(content, "noembed") ? "noembed"
                : !holdsEndTag(content, "noframes")             ? "noframes"
                                                                : nullptr;
            if (!name)
                return std::nullopt;
            // Replaces the 6 bytes of the name after <, in any case: <IFRAME src=a> becomes
            // <noembed src=a>.
            edits.push_back({at + 1, 6, name});
            // unlike an iframe, it leaves room for a frame set after it
            renamedFrame = true;
            if (e->original_end_tag.length > 0)
                edits.push_back({end + 2, 6, name});
        }
        // Each srcdoc attribute of every iframe, kept or renamed, gets x- before it.
        if (iframe)
            for (const qsizetype srcdoc : srcdocsIn(e->original_tag.data, length))
                edits.push_back({at + srcdoc, 0, "x-"});
    }

    // Because a renamed iframe no longer stops a later frameset, any <frameset in the text means
    // the tree may differ and needs another pass.
    written.reshaped = written.reshaped || (renamedFrame && holdsTag(utf8, "<frameset"));
    // The sort is stable, so edits at one offset apply in the order they were made.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    QByteArray out;
    // The reserve allows a guess of 8 bytes per edit; append grows past it when needed.
    out.reserve(utf8.size() + policy.size() + qsizetype(edits.size()) * 8);
    qsizetype from = 0;
    for (const Edit& edit : edits) {
        // Copies the text up to the edit, then the insertion, then skips the removed bytes.
        out.append(utf8.constData() + from, edit.at - from);
        out.append(edit.inserted);
        from = edit.at + edit.removed;
    }
    out.append(utf8.constData() + from, utf8.size() - from);
    written.html = out;
    return written;
}

} // namespace

std::optional<QByteArray> rewriteHtml(const QByteArray& utf8, const QByteArray& policy, int& frames,
                                      const std::atomic<bool>* stop)
{
    // One processor-time start serves every pass, so kParseMs bounds the whole rewrite rather than
    // each parse.
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    // counted leaves the first pass raised by every frame it found; the caller's frames is changed
    // only on success.
    int counted = frames;
    std::optional<Written> written = writeOnce(utf8, policy, counted, stop, start);
    if (!written)
        return std::nullopt;
    // what comes out is read again as the engine will read it, until no frame it holds is past
    // the bound; the policy is in it already, and the frames kept are counted once
    const int kept = std::clamp(kFramesPerPage - frames, 0, counted - frames);
    int seen = counted;
    // Each later pass rereads the previous output with no policy, counting again from the caller's
    // frames; needing a fourth reread fails the rewrite.
    for (int pass = 1; written->reshaped; ++pass) {
        if (pass == 4)
            return std::nullopt;
        int again = frames;
        written = writeOnce(written->html, QByteArray(), again, stop, start);
        if (!written)
            return std::nullopt;
        // again − frames is what the reread found, kept frames included; subtracting kept adds
        // only frames the reshaping brought out. For example, 10 − 7 − 3 = 0 when the reread finds
        // just the 3 kept.
        seen += again - frames - kept;
    }
    // frames leaves as the first pass's count plus any frames the later passes brought out.
    frames = seen;
    return written->html;
}

std::optional<ForEngine> forEngine(const QByteArray& mimeType, const QByteArray& body, const QByteArray& policy,
                                   int& frames, const std::atomic<bool>* stop)
{
    // HTML and CSS are re-encoded to UTF-8, and the listed image types pass through unchanged; any
    // other type, and any failure to decode or rewrite, gives nothing.
    const QByteArray essence = essenceOf(mimeType);
    if (essence == "text/html") {
        const std::optional<QString> text = decode(htmlEncoding(mimeType, body), body);
        if (!text)
            return std::nullopt;
        // frames is updated only when the rewrite succeeds.
        std::optional<QByteArray> html = rewriteHtml(text->toUtf8(), policy, frames, stop);
        if (!html)
            return std::nullopt;
        // a byte order mark settles the encoding whatever the document says of itself
        return ForEngine{"text/html;charset=utf-8", "\xEF\xBB\xBF" + *html};
    }
    if (essence == "text/css") {
        const std::optional<QString> text = decode(cssEncoding(mimeType, body), body);
        if (!text)
            return std::nullopt;
        // CSS gets no parse and no policy, only the new encoding.
        return ForEngine{"text/css;charset=utf-8", "\xEF\xBB\xBF" + text->toUtf8()};
    }
    // A picture keeps its bytes and is labelled with the essence alone, its parameters dropped.
    for (const char* picture : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/ico"})
        if (essence == picture)
            return ForEngine{essence, body};
    return std::nullopt;
}

} // namespace fw::page
