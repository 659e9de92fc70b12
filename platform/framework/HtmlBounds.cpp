#include "framework/HtmlBounds.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fw {

namespace {

// How far an implied end tag looks down the open elements: enough for any real page,
// and it keeps a hostile one linear.
constexpr int kImpliedSearch = 32;

bool isVoid(const QString& n)
{
    static const QStringList names = {"area", "base", "br",    "col",    "embed", "hr",  "img",      "input",
                                      "link", "meta", "param", "source", "track", "wbr", "basefont", "frame"};
    return names.contains(n);
}

bool isRawText(const QString& n) { return n == u"script" || n == u"style" || n == u"textarea" || n == u"title"; }

bool isTablePart(const QString& n)
{
    return n == u"table" || n == u"tr" || n == u"td" || n == u"th" || n == u"tbody" || n == u"thead" || n == u"tfoot" ||
        n == u"caption" || n == u"colgroup" || n == u"col";
}

// Elements whose start begins a block of their own in Qt's layout.
bool isBlockLevel(const QString& n)
{
    static const QStringList names = {"p",  "div", "h1", "h2", "h3",  "h4",         "h5",    "h6", "ul",     "ol",
                                      "li", "dl",  "dt", "dd", "pre", "blockquote", "table", "tr", "center", "address"};
    return names.contains(n) || n == u"hr";
}

bool isListPart(const QString& n)
{
    return n == u"ul" || n == u"ol" || n == u"li" || n == u"dl" || n == u"dt" || n == u"dd";
}

// What a piece's markup costs Qt to read and lay out, counted in characters of plain text.
constexpr int kTagCost = 8;
constexpr int kPreLineCost = 12;
constexpr int kPictureCost = 64;
constexpr int kCellCost = 64;
// Style elements carried into the pieces after them, at most.
constexpr qsizetype kCarriedStyles = 16 * 1024;

// How a length of one kind is held: its cap in pixels, as a percentage, and for a number
// without a unit (negative: such a number is no length there, as a font weight in "font").
struct LengthRule {
    double px;
    double percent;
    double unitless;
    bool levels = false; // a count of Qt's indent levels, whatever the unit
};

constexpr LengthRule kFontRule{HtmlBounds::kFontPx, HtmlBounds::kFontPx / 16 * 100, -1};
constexpr LengthRule kLineHeightRule{HtmlBounds::kLineHeightPx, HtmlBounds::kLineHeightFactor * 100,
                                     HtmlBounds::kLineHeightFactor};
constexpr LengthRule kSpacingRule{HtmlBounds::kSpacingPx, 400, HtmlBounds::kSpacingPx};
constexpr LengthRule kBoxRule{HtmlBounds::kBoxPx, 100, HtmlBounds::kBoxPx};
constexpr LengthRule kSizeRule{HtmlBounds::kSizePx, 100, HtmlBounds::kSizePx};
constexpr LengthRule kLevelsRule{HtmlBounds::kIndentLevels, HtmlBounds::kIndentLevels, HtmlBounds::kIndentLevels, true};

const LengthRule* cssRule(const QString& property)
{
    static const QHash<QString, const LengthRule*> rules = {
        {"font-size", &kFontRule},
        {"font", &kFontRule},
        {"line-height", &kLineHeightRule},
        {"letter-spacing", &kSpacingRule},
        {"word-spacing", &kSpacingRule},
        {"text-indent", &kBoxRule},
        {"border-spacing", &kBoxRule},
        {"width", &kSizeRule},
        {"height", &kSizeRule},
        {"min-width", &kSizeRule},
        {"max-width", &kSizeRule},
        {"min-height", &kSizeRule},
        {"max-height", &kSizeRule},
        {"-qt-block-indent", &kLevelsRule},
        {"-qt-list-indent", &kLevelsRule},
    };
    if (const auto* rule = rules.value(property))
        return rule;
    if (property.startsWith(u"margin") || property.startsWith(u"padding") || property.startsWith(u"outline"))
        return &kBoxRule;
    // border, border-width, border-top, border-top-width...: all but colours, styles and images
    if (property.startsWith(u"border") && !property.endsWith(u"color") && !property.endsWith(u"style") &&
        !property.contains(u"image"))
        return &kBoxRule;
    return nullptr;
}

// An HTML attribute holding a length that Qt honours. A font's size attribute needs none:
// Qt holds it to the seven sizes of HTML itself.
const LengthRule* attributeRule(const QString& name)
{
    if (name == u"width" || name == u"height")
        return &kSizeRule;
    if (name == u"border" || name == u"cellspacing" || name == u"cellpadding")
        return &kBoxRule;
    return nullptr;
}

// Pixels per unit, as the usual 96 pixels an inch and 16 pixels an em; a unit unknown here
// counts as pixels.
double pixelsPer(const QString& unit)
{
    static const QHash<QString, double> units = {
        {"px", 1.0},         {"pt", 96.0 / 72}, {"pc", 16.0},  {"in", 96.0}, {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4},
        {"q", 96.0 / 101.6}, {"em", 16.0},      {"rem", 16.0}, {"ex", 8.0},  {"ch", 8.0},
    };
    return units.value(unit, 1.0);
}

bool isPercentLike(const QString& unit)
{
    return unit == u"%" || unit == u"vw" || unit == u"vh" || unit == u"vmin" || unit == u"vmax";
}

// The number held to the rule: over its cap (or no finite number at all) it becomes the cap.
// A picture's size is first scaled as a whole (scale), so that it keeps its proportions.
QString heldNumber(QStringView number, const QString& unit, const LengthRule& rule, double scale)
{
    bool ok = false;
    double value = number.toDouble(&ok);
    const bool scaled = ok && scale < 1 && !isPercentLike(unit) && std::isfinite(value * scale);
    if (scaled)
        value *= scale;
    double cap = 0;
    if (rule.levels)
        cap = rule.px;
    else if (unit.isEmpty())
        cap = rule.unitless;
    else if (isPercentLike(unit))
        cap = rule.percent;
    else
        cap = rule.px / pixelsPer(unit);
    if (cap < 0 || (ok && std::isfinite(value) && std::abs(value) <= cap))
        return scaled ? QString::number(value, 'g', 6) : number.toString();
    const double held = ok && value < 0 ? -cap : cap;
    return QString::number(rule.levels ? std::floor(held) : held, 'g', 6);
}

bool startsNumber(QStringView s, qsizetype i)
{
    const auto digitAt = [&](qsizetype k) { return k < s.size() && s[k].isDigit(); };
    if (digitAt(i))
        return true;
    if (i < s.size() && s[i] == u'.')
        return digitAt(i + 1);
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        return digitAt(i + 1) || (i + 1 < s.size() && s[i + 1] == u'.' && digitAt(i + 2));
    return false;
}

// Where the number that starts at i ends: its digits, point and exponent, but not the e of
// a unit (5em).
qsizetype numberEnd(QStringView s, qsizetype i)
{
    qsizetype end = i + 1;
    while (end < s.size() && (s[end].isDigit() || s[end] == u'.'))
        ++end;
    if (end < s.size() && (s[end] == u'e' || s[end] == u'E')) {
        qsizetype k = end + 1;
        if (k < s.size() && (s[k] == u'+' || s[k] == u'-'))
            ++k;
        if (k < s.size() && s[k].isDigit()) {
            while (k < s.size() && s[k].isDigit())
                ++k;
            end = k;
        }
    }
    return end;
}

qsizetype unitEnd(QStringView s, qsizetype end)
{
    if (end < s.size() && s[end] == u'%')
        return end + 1;
    while (end < s.size() && s[end].isLetter())
        ++end;
    return end;
}

// Every number of the value, with its unit, held to the rule; what stands in parentheses
// (colours, addresses) and in quotes is left alone.
QString boundLengths(QStringView value, const LengthRule& rule, double scale = 1)
{
    QString out;
    out.reserve(value.size());
    int depth = 0;
    QChar quote;
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && startsNumber(value, i)) {
            const QChar before = i > 0 ? value[i - 1] : QChar(u' ');
            // not the digits of a name or a colour; after a '-' they may be a length ("--5px")
            if (!before.isLetterOrNumber() && before != u'#' && before != u'.' && before != u'_') {
                const qsizetype end = numberEnd(value, i);
                const qsizetype stop = unitEnd(value, end);
                const QString unit = value.mid(end, stop - end).toString().toLower();
                out += heldNumber(value.mid(i, end - i), unit, rule, scale);
                out += value.mid(end, stop - end);
                i = stop;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString withoutComments(QStringView css)
{
    QString plain;
    plain.reserve(css.size());
    for (qsizetype i = 0; i < css.size();) {
        if (css.mid(i).startsWith(u"/*")) {
            const qsizetype end = css.indexOf(u"*/", i + 2);
            i = end < 0 ? css.size() : end + 2;
            plain += u' ';
            continue;
        }
        plain += css[i++];
    }
    return plain;
}

// CSS with its comments dropped and the lengths of its declarations held to the caps. A
// declaration that escapes characters in its name, or in a length, is dropped: what it
// names cannot be read here. pictureScale scales a picture's width and height.
QString boundCss(QStringView css, double pictureScale = 1)
{
    const QString plain = withoutComments(css);
    QString out;
    out.reserve(plain.size());
    qsizetype from = 0;
    while (from < plain.size()) {
        const qsizetype colon = plain.indexOf(u':', from);
        if (colon < 0)
            break;
        qsizetype nameEnd = colon;
        while (nameEnd > from && plain[nameEnd - 1].isSpace())
            --nameEnd;
        qsizetype nameStart = nameEnd;
        while (nameStart > from &&
               (plain[nameStart - 1].isLetterOrNumber() || plain[nameStart - 1] == u'-' ||
                plain[nameStart - 1] == u'_' || plain[nameStart - 1] == u'\\'))
            --nameStart;
        qsizetype valueEnd = colon + 1;
        while (valueEnd < plain.size() && plain[valueEnd] != u';' && plain[valueEnd] != u'}' && plain[valueEnd] != u'{')
            ++valueEnd;
        const QString name = plain.mid(nameStart, nameEnd - nameStart).toLower();
        const QStringView value = QStringView(plain).mid(colon + 1, valueEnd - colon - 1);
        const LengthRule* rule = cssRule(name);
        out += QStringView(plain).mid(from, nameStart - from);
        if (name.contains(u'\\') || (rule && value.contains(u'\\'))) {
            // dropped whole
        } else if (rule) {
            out += QStringView(plain).mid(nameStart, colon + 1 - nameStart);
            const bool size = name == u"width" || name == u"height";
            out += boundLengths(value, *rule, size ? pictureScale : 1);
        } else {
            out += QStringView(plain).mid(nameStart, valueEnd - nameStart);
        }
        from = valueEnd;
    }
    out += QStringView(plain).mid(from);
    return out;
}

// A picture's width or height in a style, in pixels; -1 for what is no length in pixels (a
// percentage, a word).
double cssPixels(QStringView value)
{
    const QStringView v = value.trimmed();
    if (!startsNumber(v, 0))
        return -1;
    const qsizetype end = numberEnd(v, 0);
    const QString unit = v.mid(end, unitEnd(v, end) - end).toString().toLower();
    bool ok = false;
    const double number = v.left(end).toDouble(&ok);
    return ok && !isPercentLike(unit) ? number * pixelsPer(unit) : -1;
}

// Qt's reading of an entity after '&': a name or number of at most nine characters ended by
// ';'. Names beyond the few that can make markup are left as they stand: no letter or digit
// of a length can come from them.
QString entity(QStringView in, qsizetype& i)
{
    const qsizetype start = i;
    qsizetype semi = -1;
    for (qsizetype k = i; k < in.size() && k - i < 9; ++k) {
        if (in[k].isSpace())
            break;
        if (in[k] == u';') {
            semi = k;
            break;
        }
    }
    if (semi > start) {
        const QStringView e = in.mid(start, semi - start);
        QString resolved;
        if (e == u"amp")
            resolved = QStringLiteral("&");
        else if (e == u"lt")
            resolved = QStringLiteral("<");
        else if (e == u"gt")
            resolved = QStringLiteral(">");
        else if (e == u"quot")
            resolved = QStringLiteral("\"");
        else if (e.size() > 1 && e[0] == u'#') {
            const bool hex = e.size() > 2 && (e[1] == u'x' || e[1] == u'X');
            bool ok = false;
            const uint code = e.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok)
                resolved = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        }
        if (!resolved.isNull()) {
            i = semi + 1;
            return resolved;
        }
    }
    return QStringLiteral("&");
}

QString decodeEntities(QStringView in)
{
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i++];
        if (c == u'&')
            out += entity(in, i);
        else
            out += c;
    }
    return out;
}

QString escapeText(const QString& s)
{
    QString out = s;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

class Bounder {
public:
    // pieceCost: 0 for the page in one piece.
    Bounder(const QString& html, const HtmlBounds& bounds, int pieceCost)
        : m_in(html)
        , m_bounds(bounds)
        , m_pieceCost(pieceCost)
        , m_longBlock(pieceCost / 4)
    {
        if (!pieceCost)
            m_out.reserve(html.size());
    }

    std::vector<HtmlPiece> run()
    {
        qsizetype i = 0;
        const qsizetype n = m_in.size();
        while (i < n && !m_cut) {
            const qsizetype lt = m_in.indexOf(u'<', i);
            if (lt < 0) {
                text(QStringView(m_in).mid(i));
                break;
            }
            text(QStringView(m_in).mid(i, lt - i));
            i = markup(lt);
        }
        m_pieces.push_back({std::move(m_out), m_join});
        return std::move(m_pieces);
    }

private:
    struct Open {
        QString name;
        bool kept;
        QString tag; // the start tag as written out, for a piece that opens it again
    };

    // Text, cut into pieces where it is long: at a space, or at a line of a pre, or, past twice
    // a piece's cost, between any two letters.
    void text(QStringView run)
    {
        if (!m_pieceCost) {
            m_out += run;
            return;
        }
        const bool pre = openHas([](const QString& n) { return n == u"pre"; });
        const bool table = openHas(isTablePart);
        const bool tableOrList = table || openHas(isListPart);
        qsizetype from = 0;
        for (qsizetype i = 0; i < run.size(); ++i) {
            const QChar c = run[i];
            const bool newLine = pre && c == u'\n';
            m_cost += newLine ? kPreLineCost : 1;
            m_blockChars = newLine ? 0 : m_blockChars + 1;
            if (!c.isSpace())
                m_blockJustOpened = false;
            if (m_cost < m_pieceCost || i + 1 >= run.size())
                continue;
            const QChar next = run[i + 1];
            HtmlPiece::Join join = inlineJoin(table);
            bool clean = !tableOrList;
            if (newLine)
                join = table ? HtmlPiece::Join::NewBlock : HtmlPiece::Join::LineBreak;
            else if (!pre && c.isSpace() && !next.isSpace())
                ; // after a space: the next piece starts with a word
            else if (!c.isSpace() && !next.isSpace() && !c.isHighSurrogate() && !inEntity(run, i + 1))
                clean = false;
            else
                continue;
            if (!clean && m_cost < 2 * m_pieceCost)
                continue;
            m_out += run.mid(from, i + 1 - from);
            from = i + 1;
            split(join);
        }
        m_out += run.mid(from);
    }

    // Whether a split before i would fall inside an entity.
    static bool inEntity(QStringView run, qsizetype i)
    {
        for (qsizetype k = i - 1; k >= 0 && k >= i - 10; --k) {
            if (run[k] == u';' || run[k].isSpace())
                return false;
            if (run[k] == u'&')
                return true;
        }
        return false;
    }

    template <class F> bool openHas(F is) const
    {
        return std::any_of(m_open.begin(), m_open.end(), [&](const Open& o) { return o.kept && is(o.name); });
    }

    // How the next piece joins a block split in its text: it goes on with the block, or, when
    // the block is long, starts a block of its own at a line break (Qt lays out a block whole,
    // and again whole each time text joins it); in a table it starts a table of its own.
    HtmlPiece::Join inlineJoin(bool table) const
    {
        if (table)
            return HtmlPiece::Join::NewBlock;
        return m_blockChars >= m_longBlock ? HtmlPiece::Join::LineBreak : HtmlPiece::Join::SameBlock;
    }

    // Before an element starts: a block, or a line break or picture within one. Returns
    // whether the element is left out, as a line break that the split itself makes.
    bool splitBefore(const QString& name)
    {
        if (!m_pieceCost || m_cost < m_pieceCost)
            return false;
        if (isBlockLevel(name)) {
            // not between a block's start and its content: the empty block would show
            if (m_blockJustOpened)
                return false;
            if (m_cost >= 2 * m_pieceCost || !openHas(isBlockLevel))
                split(HtmlPiece::Join::NewBlock);
            return false;
        }
        if (name != u"br" && name != u"img")
            return false;
        const bool table = openHas(isTablePart);
        if (m_cost < 2 * m_pieceCost && (table || openHas(isListPart)))
            return false;
        const HtmlPiece::Join join = inlineJoin(table);
        split(join);
        return name == u"br" && join == HtmlPiece::Join::LineBreak;
    }

    // Ends the piece: it closes what is open, and the next one opens it again after the page's
    // styles.
    void split(HtmlPiece::Join next)
    {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (it->kept)
                m_out += QStringLiteral("</") + it->name + QLatin1Char('>');
        m_pieces.push_back({std::move(m_out), m_join});
        m_out = m_styles;
        for (const Open& o : m_open)
            if (o.kept)
                m_out += o.tag;
        m_join = next;
        m_cost = static_cast<int>(m_out.size());
    }

    // An attribute as Qt reads it: its name, its value with entities resolved, and where its
    // value stands in the page (quotes included; empty when it has none).
    struct Attribute {
        QString name;
        QString value;
        qsizetype valueStart;
        qsizetype valueEnd;
    };

    // Handles the markup at m_in[at] == '<'; returns where the text goes on. Tags are read as
    // Qt's own parser reads them, so what is bounded here is what Qt lays out.
    qsizetype markup(qsizetype at)
    {
        qsizetype p = skipSpace(at + 1);
        const QStringView rest = QStringView(m_in).mid(p);
        if (rest.startsWith(u"!--")) {
            const qsizetype end = m_in.indexOf(u"-->", p + 3);
            return end < 0 ? m_in.size() : end + 3;
        }
        if (rest.startsWith(u"!")) {
            const qsizetype end = m_in.indexOf(u'>', p);
            const qsizetype stop = end < 0 ? m_in.size() : end + 1;
            m_out += QStringView(m_in).mid(at, stop - at);
            return stop;
        }
        if (rest.startsWith(u"/")) {
            const QString name = word(p + 1).trimmed().toLower();
            const qsizetype end = m_in.indexOf(u'>', m_wordEnd);
            endTag(name);
            return end < 0 ? m_in.size() : end + 1;
        }
        const QString name = word(p).toLower();
        p = m_wordEnd;
        std::vector<Attribute> attributes;
        if (p < m_in.size() && m_in[p].isSpace())
            p = readAttributes(p, attributes);
        bool selfClosing = false;
        while (p < m_in.size() && m_in[p] != u'>') {
            if (m_in[p] == u'/')
                selfClosing = true;
            ++p;
        }
        const qsizetype end = std::min(p + 1, m_in.size());
        if (name.isEmpty())
            return end; // Qt shows nothing of it either
        startTag(name, at, end, attributes, selfClosing);
        if (!m_cut && !selfClosing && isRawText(name))
            return rawText(name, end);
        return end;
    }

    qsizetype skipSpace(qsizetype p) const
    {
        while (p < m_in.size() && m_in[p].isSpace() && m_in[p] != QChar::ParagraphSeparator)
            ++p;
        return p;
    }

    // One word from p, quoted or not, with the entities Qt resolves there; m_wordEnd is set
    // past it. A single quote escaped by a backslash does not end a quoted word, as in Qt.
    QString word(qsizetype p)
    {
        QString w;
        const qsizetype n = m_in.size();
        if (p < n && m_in[p] == u'"') {
            ++p;
            while (p < n) {
                const QChar c = m_in[p++];
                if (c == u'"')
                    break;
                if (c == u'&')
                    w += entity(m_in, p);
                else
                    w += c;
            }
        } else if (p < n && m_in[p] == u'\'') {
            ++p;
            while (p < n) {
                const QChar c = m_in[p++];
                if (c == u'\'' && m_in[p - 2] != u'\\')
                    break;
                w += c;
            }
        } else {
            while (p < n) {
                const QChar c = m_in[p];
                if (c == u'>' || (c == u'/' && p + 1 < n && m_in[p + 1] == u'>') || c == u'<' || c == u'=' ||
                    c.isSpace())
                    break;
                ++p;
                if (c == u'&')
                    w += entity(m_in, p);
                else
                    w += c;
            }
        }
        m_wordEnd = p;
        return w;
    }

    qsizetype readAttributes(qsizetype p, std::vector<Attribute>& attributes)
    {
        while (p < m_in.size()) {
            p = skipSpace(p);
            if (p < m_in.size() && (m_in[p] == u'>' || m_in[p] == u'/'))
                break;
            const QString name = word(p).toLower();
            p = m_wordEnd;
            if (name.isEmpty())
                break;
            p = skipSpace(p);
            if (p < m_in.size() && m_in[p] == u'=') {
                p = skipSpace(p + 1);
                const qsizetype valueStart = p;
                const QString value = word(p);
                p = m_wordEnd;
                attributes.push_back({name, value, valueStart, p});
            } else {
                attributes.push_back({name, QStringLiteral("1"), p, p});
            }
        }
        return p;
    }

    // The text of a script, style, text area or title, up to its end tag. Qt reads markup in
    // it all the same, so its '<' are written as text; a style's lengths are held.
    qsizetype rawText(const QString& name, qsizetype from)
    {
        const QString close = QStringLiteral("</") + name;
        const qsizetype end = m_in.indexOf(close, from, Qt::CaseInsensitive);
        const qsizetype stop = end < 0 ? m_in.size() : end;
        const QStringView text = QStringView(m_in).mid(from, stop - from);
        if (name == u"style") {
            m_out += escapeText(boundCss(decodeEntities(text)));
        } else {
            QString t = text.toString();
            m_out += t.replace(u'<', QStringLiteral("&lt;"));
        }
        return stop;
    }

    void startTag(const QString& name, qsizetype at, qsizetype end, const std::vector<Attribute>& attributes,
                  bool selfClosing)
    {
        if (++m_elements > m_bounds.maxElements || (name == u"img" && ++m_pictures > m_bounds.maxPictures)) {
            m_cut = true;
            return;
        }
        const bool tableTooMany =
            name == u"table" && (m_tables >= m_bounds.maxTableDepth || m_tablesKept >= m_bounds.maxTables);
        if (isTablePart(name) && (m_flattened > 0 || tableTooMany)) {
            if (name == u"table") {
                ++m_flattened;
                m_out += u"<br>";
            } else if (name == u"tr") {
                m_out += u"<br>";
            } else if (name == u"td" || name == u"th") {
                m_out += u' ';
            }
            return;
        }
        impliedEnds(name);
        if (splitBefore(name))
            return;
        countTag(name);
        if (isVoid(name) || selfClosing) {
            emitTag(name, at, end, attributes); // nests nothing, at any depth
            return;
        }
        const bool kept = m_kept < m_bounds.maxDepth;
        m_open.push_back({name, kept, QString()});
        ++m_count[name];
        if (!kept)
            return;
        ++m_kept;
        if (name == u"table") {
            ++m_tables;
            ++m_tablesKept;
        }
        const qsizetype tagStart = m_out.size();
        emitTag(name, at, end, attributes);
        if (m_pieceCost)
            m_open.back().tag = m_out.mid(tagStart);
        if (name == u"style")
            m_styleStart = tagStart;
    }

    // What a start tag costs its piece, and where it leaves the block being written.
    void countTag(const QString& name)
    {
        m_cost += kTagCost;
        if (name == u"img")
            m_cost += kPictureCost;
        else if (name == u"td" || name == u"th")
            m_cost += kCellCost;
        if (name == u"img" || name == u"br" || name == u"hr") {
            ++m_blockChars;
            m_blockJustOpened = false;
        } else if (isBlockLevel(name)) {
            m_blockChars = 0;
            m_blockJustOpened = true;
        }
    }

    // The tag as written, but for the values held to the bounds.
    void emitTag(const QString& name, qsizetype at, qsizetype end, const std::vector<Attribute>& attributes)
    {
        const double scale = name == u"img" ? pictureScale(attributes) : 1;
        qsizetype from = at;
        for (const Attribute& a : attributes) {
            const QString held = heldValue(name, a, scale);
            if (held.isNull())
                continue;
            m_out += QStringView(m_in).mid(from, a.valueStart - from);
            m_out += u'"' + escapeText(held).replace(u'"', QStringLiteral("&quot;")) + u'"';
            from = a.valueEnd;
        }
        m_out += QStringView(m_in).mid(from, end - from);
    }

    // What a picture's declared sizes are all scaled by, so that each comes within the cap and
    // the picture keeps its proportions whichever of them Qt takes (Qt 6.4 takes the
    // attributes and leaves the style's).
    static double pictureScale(const std::vector<Attribute>& attributes)
    {
        double longest = -1;
        for (const Attribute& a : attributes) {
            if (a.name == u"width" || a.name == u"height") {
                bool ok = false;
                const double v = a.value.toDouble(&ok);
                if (ok)
                    longest = std::max(longest, v);
            } else if (a.name == u"style") {
                const QString css = withoutComments(a.value);
                for (const QStringView declaration : QStringView(css).split(u';')) {
                    const qsizetype colon = declaration.indexOf(u':');
                    if (colon <= 0)
                        continue;
                    const QString property = declaration.left(colon).trimmed().toString().toLower();
                    if (property == u"width" || property == u"height")
                        longest = std::max(longest, cssPixels(declaration.mid(colon + 1)));
                }
            }
        }
        return std::isfinite(longest) && longest > HtmlBounds::kSizePx ? HtmlBounds::kSizePx / longest : 1;
    }

    // The attribute's value held to the bounds, or a null string when it needs no change; a
    // picture's width and height are scaled first.
    QString heldValue(const QString& tag, const Attribute& a, double scale) const
    {
        QString held;
        if (a.name == u"style") {
            held = boundCss(a.value, scale);
        } else if ((tag == u"td" || tag == u"th") && (a.name == u"colspan" || a.name == u"rowspan")) {
            bool ok = false;
            const int span = a.value.toInt(&ok);
            if (ok && span > m_bounds.maxSpan)
                held = QString::number(m_bounds.maxSpan);
        } else if (const LengthRule* rule = attributeRule(a.name)) {
            const bool size = a.name == u"width" || a.name == u"height";
            held = boundLengths(a.value, *rule, size ? scale : 1);
        }
        return held == a.value ? QString() : held;
    }

    void endTag(const QString& name)
    {
        if (m_flattened > 0 && isTablePart(name)) {
            if (name == u"table") {
                --m_flattened;
                m_out += u"<br>";
            } else if (name == u"tr") {
                m_out += u"<br>";
            }
            return;
        }
        if (m_count.value(name) == 0)
            return; // nothing to end: the tag is dropped, as a browser drops it
        while (!m_open.empty()) {
            const bool match = m_open.back().name == name;
            pop();
            if (match)
                break;
        }
    }

    // Ends the open elements that the new one closes without end tags, as Qt's own parser
    // does (not the browsers' rules: a table does not end a paragraph there), so a page is
    // laid out as it would have been.
    void impliedEnds(const QString& name)
    {
        if (name == u"p" || name == u"li") {
            if (!m_open.empty() && m_open.back().name == name)
                pop();
        } else if (name == u"td" || name == u"th") {
            endUpTo({u"tr"});
        } else if (name == u"tr") {
            endUpTo({u"table", u"thead", u"tbody", u"tfoot"});
        } else if (name == u"thead" || name == u"tbody" || name == u"tfoot" || name == u"caption") {
            endUpTo({u"table"});
        } else if (name == u"dd") {
            endUpTo({u"dt", u"dl"});
        } else if (name == u"dt") {
            endUpTo({u"dl"});
        }
    }

    // Ends what is open above the nearest of parents, when there is one near enough.
    void endUpTo(std::initializer_list<const char16_t*> parents)
    {
        const int depth = static_cast<int>(m_open.size());
        const int lowest = std::max(0, depth - kImpliedSearch);
        for (int i = depth - 1; i >= lowest; --i) {
            const QString& n = m_open[static_cast<std::size_t>(i)].name;
            if (std::any_of(parents.begin(), parents.end(), [&](const char16_t* p) { return n == p; })) {
                while (static_cast<int>(m_open.size()) > i + 1)
                    pop();
                return;
            }
        }
    }

    void pop()
    {
        const Open top = std::move(m_open.back());
        m_open.pop_back();
        --m_count[top.name];
        if (!top.kept)
            return;
        --m_kept;
        if (top.name == u"table")
            --m_tables;
        m_out += QStringLiteral("</") + top.name + QLatin1Char('>');
        m_cost += kTagCost;
        if (isBlockLevel(top.name)) {
            m_blockChars = 0;
            m_blockJustOpened = false;
        }
        // a page's styles apply to all of it: the pieces after them carry them
        if (top.name == u"style" && m_styleStart >= 0 && m_pieceCost) {
            const QStringView style = QStringView(m_out).mid(m_styleStart);
            if (m_styles.size() + style.size() <= kCarriedStyles)
                m_styles += style;
        }
        if (top.name == u"style")
            m_styleStart = -1;
    }

    const QString& m_in;
    const HtmlBounds m_bounds;
    const int m_pieceCost;
    const int m_longBlock; // characters past which a block is broken between pieces
    QString m_out; // the piece being written
    HtmlPiece::Join m_join = HtmlPiece::Join::First; // its join
    int m_cost = 0; // its cost
    std::vector<HtmlPiece> m_pieces;
    QString m_styles; // the page's style elements so far
    qsizetype m_styleStart = -1; // where the style element being written starts
    int m_blockChars = 0; // characters of the block being written
    bool m_blockJustOpened = false; // a block started and has no content yet
    std::vector<Open> m_open;
    QHash<QString, int> m_count;
    int m_elements = 0;
    int m_pictures = 0;
    int m_kept = 0; // open elements whose tags were kept
    int m_tables = 0; // kept tables open
    int m_tablesKept = 0; // kept tables in all
    int m_flattened = 0; // tables open inside the first flattened one, itself included
    qsizetype m_wordEnd = 0;
    bool m_cut = false;
};

} // namespace

QString boundHtml(const QString& html, const HtmlBounds& bounds)
{
    return std::move(Bounder(html, bounds, 0).run().front().html);
}

std::vector<HtmlPiece> boundHtmlPieces(const QString& html, const HtmlBounds& bounds, int pieceCost)
{
    return Bounder(html, bounds, std::max(pieceCost, 1)).run();
}

} // namespace fw
