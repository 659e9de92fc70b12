#include "framework/HtmlBounds.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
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

class Bounder {
public:
    Bounder(const QString& html, const HtmlBounds& bounds)
        : m_in(html)
        , m_bounds(bounds)
    {
        m_out.reserve(html.size());
    }

    QString run()
    {
        qsizetype i = 0;
        const qsizetype n = m_in.size();
        while (i < n && !m_cut) {
            const qsizetype lt = m_in.indexOf(u'<', i);
            if (lt < 0) {
                m_out += QStringView(m_in).mid(i);
                break;
            }
            m_out += QStringView(m_in).mid(i, lt - i);
            i = markup(lt);
        }
        return m_out;
    }

private:
    struct Open {
        QString name;
        bool kept;
    };

    // Handles the markup at m_in[at] == '<'; returns where the text goes on.
    qsizetype markup(qsizetype at)
    {
        const QStringView rest = QStringView(m_in).mid(at);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = m_in.indexOf(u"-->", at + 4);
            return end < 0 ? m_in.size() : end + 3;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const qsizetype end = m_in.indexOf(u'>', at);
            const qsizetype stop = end < 0 ? m_in.size() : end + 1;
            m_out += QStringView(m_in).mid(at, stop - at);
            return stop;
        }
        const bool closing = rest.size() > 1 && rest[1] == u'/';
        qsizetype p = at + (closing ? 2 : 1);
        if (p >= m_in.size() || !m_in[p].isLetter()) {
            m_out += u'<';
            return at + 1;
        }
        const qsizetype nameStart = p;
        while (p < m_in.size() && (m_in[p].isLetterOrNumber() || m_in[p] == u'-' || m_in[p] == u':'))
            ++p;
        const QString name = m_in.mid(nameStart, p - nameStart).toLower();
        const qsizetype end = tagEnd(p);
        const QStringView tag = QStringView(m_in).mid(at, end - at);
        if (closing)
            endTag(name);
        else
            startTag(name, tag);
        if (!closing && !m_cut && isRawText(name))
            return rawText(name, end);
        return end;
    }

    // Past the '>' that ends the tag, quotes respected; the end of the page when none.
    qsizetype tagEnd(qsizetype p) const
    {
        QChar quote;
        for (; p < m_in.size(); ++p) {
            const QChar c = m_in[p];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                return p + 1;
            }
        }
        return m_in.size();
    }

    qsizetype rawText(const QString& name, qsizetype from)
    {
        const QString close = QStringLiteral("</") + name;
        const qsizetype end = m_in.indexOf(close, from, Qt::CaseInsensitive);
        const qsizetype stop = end < 0 ? m_in.size() : end;
        m_out += QStringView(m_in).mid(from, stop - from);
        return stop;
    }

    void startTag(const QString& name, QStringView tag)
    {
        if (++m_elements > m_bounds.maxElements) {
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
        const bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == u'/';
        if (isVoid(name) || selfClosing) {
            emitTag(name, tag); // nests nothing, at any depth
            return;
        }
        const bool kept = m_kept < m_bounds.maxDepth;
        m_open.push_back({name, kept});
        ++m_count[name];
        if (!kept)
            return;
        ++m_kept;
        if (name == u"table") {
            ++m_tables;
            ++m_tablesKept;
        }
        emitTag(name, tag);
    }

    void emitTag(const QString& name, QStringView tag)
    {
        if ((name == u"td" || name == u"th") && tag.contains(u"span", Qt::CaseInsensitive)) {
            static const QRegularExpression span(QStringLiteral("((?:col|row)span\\s*=\\s*[\"']?\\s*)(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
            QString t = tag.toString();
            qsizetype from = 0;
            QRegularExpressionMatch m;
            while ((m = span.match(t, from)).hasMatch()) {
                const QString digits = m.captured(2);
                const bool big = digits.size() > 6 || digits.toInt() > m_bounds.maxSpan;
                const QString value = big ? QString::number(m_bounds.maxSpan) : digits;
                t.replace(m.capturedStart(2), m.capturedLength(2), value);
                from = m.capturedStart(2) + value.size();
            }
            m_out += t;
            return;
        }
        m_out += tag;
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
    }

    const QString& m_in;
    const HtmlBounds m_bounds;
    QString m_out;
    std::vector<Open> m_open;
    QHash<QString, int> m_count;
    int m_elements = 0;
    int m_kept = 0; // open elements whose tags were kept
    int m_tables = 0; // kept tables open
    int m_tablesKept = 0; // kept tables in all
    int m_flattened = 0; // tables open inside the first flattened one, itself included
    bool m_cut = false;
};

} // namespace

QString boundHtml(const QString& html, const HtmlBounds& bounds) { return Bounder(html, bounds).run(); }

} // namespace fw
