/*
 * Builds the HTML technical sheet mailed for a record, and the escaping it relies on. Fixed pieces
 * are joined with CR by lines(), and TechnicalSheetHTML fills them in order: header and banner,
 * description title, description, four spacer rows, then six label and value rows, the last one
 * closed by the footer. Every record text goes through htmlEscaped, which decodes UTF-8 and writes
 * each non-ASCII character as a numeric reference.
 */
#include "mail/TechnicalSheet.h"

#include "shell/ServerSettings.h"

#include <initializer_list>
#include <string>

namespace {

using String = fw::String;

const char* const kCR = "\r";

// A CR goes before each piece, or before all pieces but the first when leadingCR is false. So
// {"a","b"} gives "\ra\rb" by default and "a\rb" with false. The default lets a piece start a new
// line after text already written.
String lines(std::initializer_list<String> ls, bool leadingCR = true)
{
    String out;
    bool first = true;
    for (const String& l : ls) {
        if (!first || leadingCR)
            out += kCR;
        out += l;
        first = false;
    }
    return out;
}

const char* const kRowOpen = "        <tr valign=\"top\">";
const char* const kEmptyCell = "          <td>&nbsp;</td>";
const char* const kRowClose = "        </tr>";

String spacerRow() { return lines({kRowOpen, kEmptyCell, kEmptyCell, kEmptyCell, kRowClose}); }

// Opens a label row: an empty cell, then a right-aligned bold cell left open for a kRows label,
// which closes its span, div and td.
String labelRowOpening()
{
    return lines({kRowOpen, kEmptyCell, "          <td><div align=\"right\"><span class=\"style3\">"});
}

// Image n from the sheet's image folder on the web server, escaped because it goes into an src
// attribute.
String imageURL(int n)
{
    return htmlEscaped(
        ServerSettings::webURL("/ServicesOnlines/lunavelt/EnvoisFiche/images/" + std::to_string(n) + ".png"));
}

String html1()
{
    // Three banner images: the second links to the web server's root, the third to the download
    // file.
    const String banner = "      <td width=\"798\"><img src=\"" + imageURL(1) +
        "\" width=\"563\" height=\"94\"><a href=\"" + htmlEscaped(ServerSettings::webServer()) + "\"><img src=\"" +
        imageURL(2) + "\" width=\"113\" height=\"94\" border=\"0\"></a><a href=\"" +
        htmlEscaped(ServerSettings::webURL("/Download/Lunavelt.dmg")) + "\"><img src=\"" + imageURL(3) +
        "\" width=\"122\" height=\"94\" border=\"0\"></a></td>";
    // There is no leading CR because this piece opens the document. It ends inside the bold span
    // of the description title cell, which TechnicalSheetHTML then fills.
    return lines(
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"",
         "\"http://www.w3.org/TR/html4/loose.dtd\">",
         "<html>",
         "<head>",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />",
         "<title>EnvoisFiche</title>",
         "<style type=\"text/css\">",
         "<!--",
         ".style3 {",
         "  font-family: \"Lucida Grande\";",
         "  font-size: 12px;",
         "  font-weight: bold;",
         "}",
         ".style6 {font-size: 12px; font-family: \"Lucida Grande\"; }",
         "-->",
         "</style>",
         "</head>",
         "",
         "<body>",
         "<div align=\"center\">",
         "  <table width=\"798\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\">",
         "    <tr valign=\"top\">",
         banner,
         "    </tr>",
         "    <tr valign=\"top\">",
         "      <td bgcolor=\"#DAEAFF\"><table width=\"797\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\">",
         kRowOpen,
         "          <td width=\"10\">&nbsp;</td>",
         "          <td width=\"382\">&nbsp;</td>",
         "          <td width=\"405\">&nbsp;</td>",
         kRowClose,
         kRowOpen,
         kEmptyCell,
         "          <td><span class=\"style3\">"},
        false);
}

String html2()
{
    // Closes the title row after an empty third cell and opens the description cell, which spans
    // two columns.
    return lines({kEmptyCell, kRowClose, kRowOpen, kEmptyCell, "          <td colspan=\"2\"><span class=\"style6\">"});
}

String html3()
{
    // Closes the description row, adds four spacer rows and opens the first label row.
    return lines({"          </tr>"}) + spacerRow() + spacerRow() + spacerRow() + spacerRow() + labelRowOpening();
}

String html4() { return lines({"          <td><span class=\"style6\">"}); }

// Closes a value row and opens the next label row; it follows each of the first five values.
String html5() { return lines({kRowClose}) + labelRowOpening(); }

String html7()
{
    const String footer = "      <td><img src=\"" + imageURL(4) + "\" width=\"563\" height=\"24\"><img src=\"" +
        imageURL(5) + "\" width=\"113\" height=\"24\"><img src=\"" + imageURL(6) +
        "\" width=\"122\" height=\"24\"></td>";
    // Closes the last value row, adds spacer rows and a blank row, closes the inner table, then
    // adds the footer image row and ends the document.
    return lines({kRowClose}) + spacerRow() + spacerRow() +
        lines({kRowOpen, kEmptyCell, "          <td colspan=\"2\">&nbsp;</td>", "          </tr>"}) + spacerRow() +
        lines({"      </table>      </td>", "    </tr>", "    ", "    <tr valign=\"top\">", footer, "    </tr>",
               "  </table>", "</div>", "</body>", "</html>"});
}

struct LabelRow {
    const char* english;
    const char* french;
};

// Labels in the order of the values in TechnicalSheetHTML; each one closes the span, div and td
// that labelRowOpening left open.
const LabelRow kRows[6] = {
    {"<strong>Compatibility : </strong></span></div></td>",
     "<strong>Compatibilit&eacute; : </strong></span></div></td>"},
    {"<strong>Platform : </strong></span></div></td>", "<strong>Architecture : </strong></span></div></td>"},
    {"<strong>File size : </strong></span></div></td>", "<strong>Poids du fichier : </strong></span></div></td>"},
    {"<strong>Note  : </strong></span></div></td>", "<strong>Note  : </strong></span></div></td>"},
    {"<strong>Categorie : </strong></span></div></td>", "<strong>Cat&eacute;gorie  : </strong></span></div></td>"},
    {"<strong>Developer's website : </strong></span></div></td>",
     "<strong>Site web du d&eacute;veloppeur   : </strong></span></div></td>"},
};

// Decodes one UTF-8 character at i; a malformed byte stands for itself (as Latin-1).
char32_t nextCodePoint(const String& s, std::size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the number of continuation bytes: three from 0xF0, two from 0xE0, one
    // from 0xC0, none below.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A byte below 0xC0, or a sequence whose last byte would lie past the end, is returned as
    // itself and i moves on by one byte.
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return c;
    }
    // For example, "é" as C3 A9 gives extra 1 and cp = 0xC3 & 0x1F = 0x03. Then (0x03 << 6) | 0x29
    // = 0xE9, which is 233, and i advances by 2.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // A byte not of the form 10xxxxxx ends the attempt: the lead byte alone is returned and
        // decoding resumes at the next byte.
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

} // namespace

// Markup characters become named entities, other ASCII is copied, and every other code point
// becomes a decimal reference. So "a<é" gives "a&lt;&#233;", and a lone 0xE9 byte also gives
// "&#233;".
String htmlEscaped(const String& s)
{
    String out;
    // The input's size is reserved as a starting capacity.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = nextCodePoint(s, i);
        switch (cp) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (cp < 0x80)
                out += static_cast<char>(cp);
            else
                out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        }
    }
    return out;
}

// Each line is escaped on its own and followed by "<br>\r". "a\r\nb" gives "a<br>\rb", while
// "a\n\nb" gives "a<br>\r<br>\rb"; a trailing break leaves an empty last line.
String htmlEscapedLines(const String& s)
{
    String out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n')
            continue;
        out += htmlEscaped(s.substr(start, i - start)) + "<br>\r";
        // The LF of a CRLF is skipped so the pair makes one break; LF followed by CR counts as
        // two.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return out + htmlEscaped(s.substr(start));
}

String TechnicalSheetSubject(const SheetRecord& r, bool english)
{
    // The subject is not escaped, since it is not HTML: prefix, name, two blanks, version.
    return String(english ? "Lunavelt's technical sheet - " : "Fiche Technique Lunavelt - ") + r.name + "  " +
        r.version;
}

String TechnicalSheetHTML(const SheetRecord& r, bool english)
{
    // values and after pair with kRows by index. The first five values are each followed by html5,
    // which opens the next label row; the sixth is followed by html7, which ends the document.
    const String values[6] = {r.compatibility, r.platform, r.fileSize, r.rating, r.category, r.website};
    const String after[6] = {html5(), html5(), html5(), html5(), html5(), html7()};
    String out = html1();
    out += english ? "<strong>Description for " : "<strong>Description pour ";
    out += htmlEscaped(r.name);
    out += " : </strong></span></td>";
    out += html2();
    // The description is escaped whole with htmlEscaped, so its line breaks stay raw characters
    // inside the cell.
    out += htmlEscaped(r.description);
    out += "</span></td>";
    out += html3();
    for (int i = 0; i < 6; ++i) {
        out += english ? kRows[i].english : kRows[i].french;
        out += html4();
        out += htmlEscaped(values[i]);
        out += "</span></td>";
        out += after[i];
    }
    return out;
}
