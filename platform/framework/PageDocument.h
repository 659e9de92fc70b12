#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

// A document on its way to the web engine: what type it may go as, the text it holds (decoded
// by the HTML standard's rules), and the page written again for the engine (a policy of its own,
// few frames). Nothing here needs the engine: the engine gets only what comes out.
namespace fw::page {

// Frames one page may hold, from any source; past them a frame's tag is renamed.
constexpr int kFramesPerPage = 16;

// What a fetched body may reach the engine as.
enum class Kind { Html, Css, Refused };

// By the type the server gave: HTML and styles only. A body that came with no type is taken as
// the engine would take it as a frame when it reads as HTML, else as a style (a frame then shows
// it as text); a body of binary bytes is refused.
Kind kindOf(const QByteArray& mimeType, const QByteArray& body);

// The type's essence (lower case, no parameters) and its charset parameter, as written.
QByteArray essenceOf(const QByteArray& mimeType);
std::optional<QByteArray> charsetOf(const QByteArray& mimeType);

// The encoding a label names in the Encoding standard's table ("utf-8", "windows-1252", ...),
// none for a label the table does not hold.
std::optional<QByteArray> encodingOfLabel(const QByteArray& label);

// The encoding of an HTML document: its byte order mark, else the type's label, else its
// <meta> (the standard's pre-scan of the first 1024 bytes), else UTF-8 when it reads whole as
// UTF-8, else windows-1252.
QByteArray htmlEncoding(const QByteArray& mimeType, const QByteArray& html);
// A style sheet's: its byte order mark, else the type's label, else its @charset rule, else
// UTF-8 (the encoding of the document that names it, as the engine gets every document).
QByteArray cssEncoding(const QByteArray& mimeType, const QByteArray& css);

// The bytes in that encoding as text; none when the encoding is one this system cannot decode.
std::optional<QString> decode(const QByteArray& encoding, const QByteArray& bytes);

// An HTML document in UTF-8 written again for the engine: `policy` (a <meta> element) where the
// parser puts it first in the head, after the doctype and the comments that lead, so that the
// document keeps its mode; every srcdoc attribute of a frame renamed (a document written in a
// tag never comes through here, and its frames would be counted nowhere); and past
// `frames` frames counted over the page's documents, each frame's tag renamed, so that the
// parser makes no frame of it. Tags, attributes and text are found as the HTML tokenizer finds
// them (gumbo). None when the document is too costly to read, or `stop` was set meanwhile.
std::optional<QByteArray> rewriteHtml(const QByteArray& utf8, const QByteArray& policy, int& frames,
                                      const std::atomic<bool>* stop = nullptr);

// What the engine is given for a document of that type: HTML and styles decoded to UTF-8 and
// labelled so, HTML rewritten as above; the pictures the views draw as they are. None for any
// other type, or a document that cannot be decoded.
struct ForEngine {
    QByteArray mimeType;
    QByteArray body;
};
std::optional<ForEngine> forEngine(const QByteArray& mimeType, const QByteArray& body, const QByteArray& policy,
                                   int& frames, const std::atomic<bool>* stop = nullptr);

} // namespace fw::page
