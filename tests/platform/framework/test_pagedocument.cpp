/*
 * Tests how a fetched page is prepared for the engine, through four functions. page::htmlEncoding
 * picks a document's encoding from a byte order mark, the charset label in its type, a <meta>
 * pre-scan or a default. page::forEngine uses that choice to re-encode HTML and CSS bodies as
 * UTF-8 for the engine and refuses other kinds. page::kindOf sorts types, and untyped bodies, into
 * HTML, CSS or refused. page::rewriteHtml inserts a policy tag and neutralises frame markup,
 * updating a frame counter that the caller keeps between documents.
 */
#include "framework/PageDocument.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <string>

using namespace fw;

namespace {

// The policy markup passed to forEngine and rewriteHtml; the rewrite tests spell the same literal
// out so their expected text can hold it.
const QByteArray kPolicy = "<meta P>";

// Encodes text as UTF-16 little-endian with no byte order mark, so the Utf16WithoutAMark case
// leaves the charset label in its type as the only clue.
std::string utf16le(const QString& text)
{
    QStringEncoder encode(QStringConverter::Utf16LE);
    return QByteArray(encode(text)).toStdString();
}

// The encoding a document is read in, by its mark, its type's label, its <meta>, or the default.
struct EncodingCase {
    // Becomes the test name's suffix through the instantiation's name generator.
    const char* name;
    // The Content-Type value, parameters and all, as a server would send it.
    QByteArray type;
    std::string bytes;
    // Expected encoding name, written in lowercase.
    const char* encoding;
};

class PageEncoding : public ::testing::TestWithParam<EncodingCase> { };

TEST_P(PageEncoding, FollowsTheStandardsSteps)
{
    // Both the type and the first bytes of the body are needed, since a byte order mark or a
    // <meta> can decide instead of the type.
    EXPECT_EQ(page::htmlEncoding(GetParam().type, QByteArray::fromStdString(GetParam().bytes)),
              QByteArray(GetParam().encoding));
}

// The cases show the order of steps: a byte order mark beats the type's label, and the label beats
// any <meta>. Labels map through a table, so unicode, ucs-2 and utf-16 read as utf-16le and
// ISO-8859-1 as windows-1252. A label the table lacks, such as UTF-7 or utf-32, falls through to
// the <meta> and then to the default. The default is utf-8 when the bytes are valid UTF-8 and
// windows-1252 otherwise. A <meta> found only past the first 1024 bytes is not used.
INSTANTIATE_TEST_SUITE_P(
    Labels, PageEncoding,
    ::testing::Values(
        EncodingCase{"Utf8MarkOverTheType", "text/html;charset=koi8-r", "\xEF\xBB\xBFx", "utf-8"},
        EncodingCase{"Utf16MarkOverTheMeta", "text/html", "\xFF\xFE<\0m\0", "utf-16le"},
        EncodingCase{"Utf16BigEndianMark", "text/html;charset=utf-8", "\xFE\xFF\0<", "utf-16be"},
        EncodingCase{"TypeOverTheMeta", "text/html; charset=\"KOI8-R\"", "<meta charset=utf-8>", "koi8-r"},
        EncodingCase{"Unicode", "text/html;charset=unicode", "", "utf-16le"},
        EncodingCase{"Ucs2", "text/html;charset=ucs-2", "", "utf-16le"},
        EncodingCase{"CsUnicode", "text/html;charset=csunicode", "", "utf-16le"},
        EncodingCase{"Iso10646Ucs2", "text/html;charset=iso-10646-ucs-2", "", "utf-16le"},
        EncodingCase{"UnicodeFeff", "text/html;charset=unicodefeff", "", "utf-16le"},
        EncodingCase{"UnicodeFffe", "text/html;charset=unicodefffe", "", "utf-16be"},
        EncodingCase{"Utf16InTheType", "text/html;charset=utf-16", "", "utf-16le"},
        EncodingCase{"Latin1IsWindows1252", "text/html;charset=ISO-8859-1", "", "windows-1252"},
        EncodingCase{"Iso2022Jp", "text/html;charset=csISO2022JP", "", "iso-2022-jp"},
        EncodingCase{"Iso2022KrIsReplacement", "text/html;charset=iso-2022-kr", "", "replacement"},
        // names no table holds: the next step decides
        EncodingCase{"Iso2022Jp1IsNoLabel", "text/html;charset=ISO-2022-JP-1", "<meta charset=koi8-r>", "koi8-r"},
        EncodingCase{"Iso2022Jp2IsNoLabel", "text/html;charset=ISO-2022-JP-2", "caf\xE9", "windows-1252"},
        EncodingCase{"CsIso2022Jp2IsNoLabel", "text/html;charset=csISO2022JP2", "caf\xE9", "windows-1252"},
        EncodingCase{"Utf7IsNoLabel", "text/html;charset=UTF-7", "caf\xE9", "windows-1252"},
        EncodingCase{"Utf32IsNoLabel", "text/html;charset=utf-32", "caf\xE9", "windows-1252"},
        EncodingCase{"NoneAnywhereButUtf8Bytes", "text/html", "<p>\xC3\xA9t\xC3\xA9", "utf-8"},
        EncodingCase{"NoneAnywhere", "text/html", "<p>caf\xE9", "windows-1252"},
        // the pre-scan
        EncodingCase{"MetaAfterATab", "text/html", "<meta\tcharset=koi8-r>", "koi8-r"},
        EncodingCase{"MetaAfterASlash", "text/html", "<meta/charset='koi8-r'>", "koi8-r"},
        EncodingCase{"MetaPragma", "text/html",
                     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">", "windows-1251"},
        EncodingCase{"ContentWithoutPragmaIsIgnored", "text/html", "<meta content=\"text/html; charset=koi8-r\">\xE9",
                     "windows-1252"},
        EncodingCase{"FirstOfTwoCharsetsInOneTag", "text/html", "<meta charset=koi8-r charset=utf-8>", "koi8-r"},
        EncodingCase{"MetaInACommentIsNot", "text/html", "<!-- <meta charset=koi8-r> --><meta charset=cp1251>",
                     "windows-1251"},
        EncodingCase{"MetaInAnAttributeIsNot", "text/html", "<a title='<meta charset=koi8-r>'><meta charset=l2>",
                     "iso-8859-2"},
        EncodingCase{"MetaSayingUtf16MeansUtf8", "text/html", "<meta charset=utf-16>", "utf-8"},
        EncodingCase{"MetaSayingUserDefinedMeans1252", "text/html", "<meta charset=x-user-defined>", "windows-1252"},
        EncodingCase{"UnknownMetaLabelIsIgnored", "text/html", "<meta charset=utf-7><meta charset=koi8-r>", "koi8-r"},
        EncodingCase{"MetaPast1024Bytes", "text/html", std::string(1024, ' ') + "<meta charset=koi8-r>\xE9",
                     "windows-1252"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// What a document says in its encoding, as the engine will get it.
struct DecodeCase {
    const char* name;
    QByteArray type;
    std::string bytes;
    // Only a substring of the output, since the body also gains the policy and other rewriting.
    QString text; // empty with refused
    // Set when forEngine is expected to return no value at all.
    bool refused = false;
};

class PageDecoding : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(PageDecoding, GivesTheEngineUtf8)
{
    // Starts the page's frame count at zero, as for the first document in a view.
    int frames = 0;
    const std::optional<page::ForEngine> served =
        page::forEngine(GetParam().type, QByteArray::fromStdString(GetParam().bytes), kPolicy, frames);
    // A refused document has no output to check, only that none was given.
    if (GetParam().refused) {
        EXPECT_FALSE(served);
        return;
    }
    ASSERT_TRUE(served);
    // Whatever encoding the source used, the served type now names UTF-8 as its charset.
    EXPECT_TRUE(served->mimeType.endsWith(";charset=utf-8")) << served->mimeType.constData();
    // The UTF-8 byte order mark leads the body, so the engine reads it as UTF-8 even if a <meta>
    // inside still names the old encoding; mid(3) on the next line skips exactly these three
    // bytes.
    ASSERT_TRUE(served->body.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(served->body.mid(3)).contains(GetParam().text)) << served->body.toStdString();
}

// x-user-defined maps byte 0x80 to U+F780, and a label mapped to replacement yields one
// replacement character in place of the body. UTF-7 is no label, so its bytes are read as they
// are, not decoded. A known label this system has no decoder for refuses the page. Styles take
// their encoding from an @charset rule, then the type, then UTF-8. XML, XSL, SVG, octet streams,
// zip archives and bodies with no type are all refused.
INSTANTIATE_TEST_SUITE_P(
    Documents, PageDecoding,
    ::testing::Values(
        DecodeCase{"Koi8rByATabbedMeta", "text/html", "<meta\tcharset=koi8-r><p>\xF0\xD2\xC9\xD7\xC5\xD4",
                   QStringLiteral("Привет")},
        DecodeCase{"Utf16WithoutAMark", "text/html; charset=ucs-2", utf16le(QStringLiteral("<p>Привет")),
                   QStringLiteral("Привет")},
        DecodeCase{"Windows1252ByDefault", "text/html", "<p>caf\xE9 \x80", QStringLiteral("café €")},
        DecodeCase{"Utf8ByItsBytes", "text/html", "<p>caf\xC3\xA9", QStringLiteral("café")},
        DecodeCase{"UserDefined", "text/html;charset=x-user-defined", "<p>\x80", QString(QChar(0xF780))},
        DecodeCase{"Replacement", "text/html;charset=hz-gb-2312", "<p>abc", QString(QChar::ReplacementCharacter)},
        DecodeCase{"Utf7IsReadAsItsBytes", "text/html;charset=utf-7", "+ADw-p+AD4-", QStringLiteral("+ADw-p+AD4-")},
        DecodeCase{"AnEncodingThisSystemCannotRead", "text/html;charset=iso-8859-16", "<p>x", {}, true},
        DecodeCase{"StyleByItsCharsetRule", "text/css", "@charset \"koi8-r\";\np::after{content:'\xF0'}",
                   QStringLiteral("content:'П'")},
        DecodeCase{"StyleByItsType", "text/css;charset=windows-1251", "p::after{content:'\xCF'}",
                   QStringLiteral("content:'П'")},
        DecodeCase{"StyleInUtf8ByDefault", "text/css", "p::after{content:'\xD0\x9F'}", QStringLiteral("content:'П'")},
        DecodeCase{"Xsl", "text/xsl", "<x/>", {}, true}, DecodeCase{"Xml", "application/xml", "<x/>", {}, true},
        DecodeCase{"Svg", "image/svg+xml", "<svg/>", {}, true},
        DecodeCase{"OctetStream", "application/octet-stream", "<p>", {}, true},
        DecodeCase{"Zip", "application/zip", "PK\x03\x04", {}, true}, DecodeCase{"NoType", "", "<p>", {}, true}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Which bodies a page may fetch for the engine.
struct KindCase {
    const char* name;
    QByteArray type;
    std::string body;
    // The kind kindOf must report for this type and body.
    page::Kind kind;
};

class PageKind : public ::testing::TestWithParam<KindCase> { };

TEST_P(PageKind, OnlyDocumentsAndStyles)
{
    // The body counts only when the type is empty and kindOf has to sniff it.
    EXPECT_EQ(page::kindOf(GetParam().type, QByteArray::fromStdString(GetParam().body)), GetParam().kind);
}

// Type names match case-insensitively and their parameters are ignored, so Text/HTML with a
// charset is still HTML. Only text/html and text/css are taken; XHTML, SVG, plain text and image
// types are refused even when the body looks like HTML. An empty type sniffs the body: a doctype
// after leading spaces, or a comment opener, means HTML; other text means CSS; bytes with zeros
// are refused. The binary body is built with an explicit length of 6 so that its two zero bytes
// are kept.
INSTANTIATE_TEST_SUITE_P(
    Types, PageKind,
    ::testing::Values(KindCase{"Html", "Text/HTML; charset=utf-8", "x", page::Kind::Html},
                      KindCase{"Css", "text/css", "p{}", page::Kind::Css},
                      KindCase{"Xsl", "text/xsl", "<x/>", page::Kind::Refused},
                      KindCase{"Xhtml", "application/xhtml+xml", "<html/>", page::Kind::Refused},
                      KindCase{"Svg", "image/svg+xml", "<svg/>", page::Kind::Refused},
                      KindCase{"PlainText", "text/plain", "<p>", page::Kind::Refused},
                      KindCase{"OctetStream", "application/octet-stream", "<p>", page::Kind::Refused},
                      KindCase{"Zip", "application/zip", "PK", page::Kind::Refused},
                      KindCase{"ANamedPictureTypeIsNoDocument", "image/png", "<p>", page::Kind::Refused},
                      KindCase{"NoTypeButHtml", "", "  <!DOCTYPE html><p>", page::Kind::Html},
                      KindCase{"NoTypeAComment", "", "<!-- x", page::Kind::Html},
                      KindCase{"NoTypeText", "", "p { color: red }", page::Kind::Css},
                      KindCase{"NoTypeBinary", "", std::string("PK\x03\x04\0\0", 6), page::Kind::Refused}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The policy's place, the frames and their srcdoc, found as the HTML tokenizer finds them.
struct RewriteCase {
    const char* name;
    std::string html;
    // Each expected text holds one @, replaced by the policy before comparing.
    std::string rewritten; // @: the policy
    // The count left by earlier documents, so the bound cases can start close to it.
    int framesBefore = 0;
    // The value -1 means the count must not change.
    int framesAfter = -1; // -1: as many as before
};

class PageRewrite : public ::testing::TestWithParam<RewriteCase> { };

TEST_P(PageRewrite, TouchesOnlyThePolicysPlaceAndFrameTags)
{
    // The counter goes in holding the earlier documents' count and comes out holding the new
    // total.
    int frames = GetParam().framesBefore;
    const std::optional<QByteArray> out =
        page::rewriteHtml(QByteArray::fromStdString(GetParam().html), "<meta P>", frames);
    ASSERT_TRUE(out);
    std::string expected = GetParam().rewritten;
    expected.replace(expected.find('@'), 1, "<meta P>");
    EXPECT_EQ(out->toStdString(), expected);
    // In PastTheBound the count starts at 15: the first iframe brings it to 16 and is kept, and
    // the next two are renamed yet still counted, giving 18.
    EXPECT_EQ(frames, GetParam().framesAfter < 0 ? GetParam().framesBefore : GetParam().framesAfter);
}

// The policy goes after a doctype, comments of every malformed form, bogus comments and processing
// instructions, and inside a written <html> tag. It goes before the first other tag or text.
// srcdoc is renamed x-srcdoc on iframes only, keeping its case, and never in other attributes or
// text. Tags inside comments, raw text elements and SVG are not frames and are not counted. Past
// the bound, iframes become noembed or noframes elements, and frames inside a frameset get an x-
// prefix. Some end tags inside SVG or MathML leave foreign content, so what follows them is read
// as HTML again.
INSTANTIATE_TEST_SUITE_P(
    Tokens, PageRewrite,
    ::testing::Values(
        RewriteCase{"AtTheStart", "<p>x", "@<p>x"},
        RewriteCase{"AfterTheDoctype", "<!DOCTYPE html>\n<p>x", "<!DOCTYPE html>\n@<p>x"},
        RewriteCase{"InsideAWrittenHtmlTag", "<!doctype html><html lang=fr><p>", "<!doctype html><html lang=fr>@<p>"},
        RewriteCase{"AfterABogusComment", "<!x><!DOCTYPE html><p>", "<!x><!DOCTYPE html>@<p>"},
        RewriteCase{"AfterAnEmptyBogusComment", "<!><!DOCTYPE html><p>", "<!><!DOCTYPE html>@<p>"},
        RewriteCase{"AfterAnEndTagOfNoName", "</1><!DOCTYPE html><p>", "</1><!DOCTYPE html>@<p>"},
        RewriteCase{"AfterAProcessingInstruction", "<?xml version='1.0'?><!DOCTYPE html><p>",
                    "<?xml version='1.0'?><!DOCTYPE html>@<p>"},
        RewriteCase{"AfterAnAbruptComment", "<!--><img src=x><!-- -->", "<!-->@<img src=x><!-- -->"},
        RewriteCase{"AfterAShortComment", "<!---><img src=x><!-- -->", "<!--->@<img src=x><!-- -->"},
        RewriteCase{"AfterABangClosedComment", "<!-- a --!><img src=x>-->", "<!-- a --!>@<img src=x>-->"},
        RewriteCase{"BeforeTextAfterTheDoctype", "<!DOCTYPE html>text", "<!DOCTYPE html>@text"},
        RewriteCase{"SrcdocOnAFrameOnly",
                    "<p title=' srcdoc'>srcdoc <a href=\"/aide/srcdocs/index.htm\">"
                    "<iframe SRCDOC=a srcdoc=\"b\" src=srcdoc></iframe>",
                    "@<p title=' srcdoc'>srcdoc <a href=\"/aide/srcdocs/index.htm\">"
                    "<iframe x-SRCDOC=a x-srcdoc=\"b\" src=srcdoc></iframe>",
                    0, 1},
        RewriteCase{"FramesInTextAndCommentsAreNone",
                    "<title><iframe></title><!--<iframe>--><textarea><iframe></textarea><script><iframe></script>"
                    "<style><iframe></style><xmp><iframe></xmp><svg><iframe></iframe></svg>",
                    "@<title><iframe></title><!--<iframe>--><textarea><iframe></textarea><script><iframe></script>"
                    "<style><iframe></style><xmp><iframe></xmp><svg><iframe></iframe></svg>"},
        RewriteCase{"PastTheBound", "<iframe src=a></iframe><IFRAME src=b>x</IFRAME ><iframe>",
                    "@<iframe src=a></iframe><noembed src=b>x</noembed ><noembed>", 15, 18},
        RewriteCase{"PastTheBoundItsTextStaysText", "<iframe><iframe srcdoc=x></noembed></iframe>",
                    "@<noframes><iframe srcdoc=x></noembed></noframes>", 16, 17},
        RewriteCase{"FramesOfAFrameset", "<frameset><frame src=a><FRAME src=b></frameset>",
                    "@<frameset><frame src=a><x-FRAME src=b></frameset>", 15, 17},
        RewriteCase{"AFrameWhereNoneIsMadeIsNotCounted", "<p><frame src=a>", "@<p><frame src=a>", 16, 16},
        // an iframe leaves no room for a frame set after it; what it becomes must not either
        RewriteCase{"AFrameSetPastARenamedFrame", "<iframe></iframe><frameset><frame src=a><frame src=b></frameset>",
                    "@<noembed></noembed><frameset><x-frame src=a><x-frame src=b></frameset>", 16, 19},
        RewriteCase{"AFrameSetPastARenamedFrameInTheHead",
                    "<head><iframe></noembed></iframe><frameset><frame src=a></frameset>",
                    "@<head><noframes></noembed></noframes><frameset><x-frame src=a></frameset>", 16, 18},
        // gumbo still makes a form of it, after which no frame set is taken; the engine does not
        RewriteCase{"AFrameSetPastAnIsindex", "<ISINDEX prompt=x><frameset><frame src=a><frame src=b></frameset>",
                    "@<x-ISINDEX prompt=x><frameset><frame src=a><x-frame src=b></frameset>", 15, 17},
        // these end tags leave a drawing or a formula for the HTML around it
        RewriteCase{"AFramePastAPicturesEnd", "<svg></p><iframe srcdoc=x></iframe></svg>",
                    "@<svg></x-p><iframe srcdoc=x></iframe></svg>"},
        RewriteCase{"AFramePastAFormulasBreak", "<math><mrow></BR ><iframe srcdoc=x>",
                    "@<math><mrow></x-BR ><iframe srcdoc=x>"},
        RewriteCase{"AnEndTagWhereHtmlIsReadAlready",
                    "<p><svg></p><iframe srcdoc=x></iframe><svg><foreignObject></p><iframe srcdoc=y>",
                    "@<p><svg></p><iframe x-srcdoc=x></iframe><svg><foreignObject></p><iframe x-srcdoc=y>", 0, 2},
        RewriteCase{"AnIsindexWithNoFrameSetAfterIt", "<p><isindex><iframe srcdoc=x>",
                    "@<p><x-isindex><iframe x-srcdoc=x>", 0, 1}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// A page costly to read is refused rather than read for long.
TEST(PageRewriteCost, ADeeplyNestedPageIsRefused)
{
    int frames = 0;
    // 400,000 <div> tags with no end tags, each nested inside the one before it.
    QByteArray deep;
    for (int i = 0; i < 400000; ++i)
        deep += "<div>";
    // A page this costly to read yields no output at all rather than a partly rewritten one.
    EXPECT_FALSE(page::rewriteHtml(deep, kPolicy, frames));
}

} // namespace
