#include "framework/Controls.h"
#include "framework/KeyText.h"

#include "framework/Window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace fw {

// The designs' system fonts are not on this desktop. Of the families here, the
// one whose widths come closest to the designs' lets their texts fit the boxes
// drawn for them: measured over every window's texts in both languages, Lato
// fits all but dotted rules, Nimbus Sans (Helvetica's widths) a few more,
// DejaVu Sans (the usual default) twice as many.
static QString designFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* candidate : {"Lato", "Nimbus Sans"}) {
            if (installed.contains(QString::fromLatin1(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QApplication::font().family();
    }();
    return family;
}

QFont makeFont(const String& name, double size, bool bold, bool italic, bool underline)
{
    QFont f = QApplication::font();
    const QString wanted = QString::fromStdString(name);
    // a family the design names is used where it is installed, else the design
    // family stands in
    if (!name.empty() && !textEquals(name, "System") && !textEquals(name, "SmallSystem") &&
        QFontDatabase::families().contains(wanted, Qt::CaseInsensitive))
        f.setFamily(wanted);
    else
        f.setFamily(designFamily());
    const double px = size > 0 ? size : (textEquals(name, "SmallSystem") ? 11 : 13);
    f.setPixelSize(std::max(1, static_cast<int>(px + 0.5)));
    // no ligatures: Lato joins "ti", which a printed sheet's text then loses when
    // copied
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

namespace {
void applyTextStyle(QWidget* w, const TextStyle& s)
{
    w->setFont(makeFont(s.TextFont, s.TextSize, s.Bold, s.Italic, s.Underline));
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, QColor(s.TextColor.r, s.TextColor.g, s.TextColor.b));
    pal.setColor(QPalette::Text, QColor(s.TextColor.r, s.TextColor.g, s.TextColor.b));
    pal.setColor(QPalette::ButtonText, QColor(s.TextColor.r, s.TextColor.g, s.TextColor.b));
    w->setPalette(pal);
}

Qt::Alignment alignmentOf(int align)
{
    switch (align) {
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

QString qs(const String& s) { return QString::fromStdString(textToLines(s)); }
} // namespace

// Control

Control::Control(Window* owner)
    : m_window(owner)
    , m_context(std::make_unique<QObject>())
{
    if (owner)
        owner->registerControl(this);
}

Control::~Control()
{
    // the widget belongs to the window's content area and goes with it
    if (m_label) {
        auto& named = m_label->m_labelled;
        named.erase(std::remove(named.begin(), named.end(), this), named.end());
    }
}

void Control::setAccessibleName(const String& name)
{
    m_accessibleName = name;
    applyAccessibleName();
}

void Control::setLabel(StaticText* label)
{
    if (m_label) {
        auto& named = m_label->m_labelled;
        named.erase(std::remove(named.begin(), named.end(), this), named.end());
    }
    m_label = label;
    if (label)
        label->m_labelled.push_back(this);
    if (auto* l = label ? qobject_cast<QLabel*>(label->widget()) : nullptr)
        l->setBuddy(m_widget);
    applyAccessibleName();
}

// A label's text as a name: one line, without the colon that leads to the
// value.
static String nameFromLabel(const String& text)
{
    String n = text;
    std::replace(n.begin(), n.end(), '\r', ' ');
    std::replace(n.begin(), n.end(), '\n', ' ');
    while (!n.empty() && (n.back() == ' ' || n.back() == ':'))
        n.pop_back();
    return n;
}

void Control::applyAccessibleName()
{
    if (!m_widget)
        return;
    String name = m_accessibleName;
    if (name.empty() && m_label)
        name = nameFromLabel(m_label->Text());
    if (name.empty())
        name = m_helpTag;
    m_widget->setAccessibleName(QString::fromStdString(name));
}

bool Control::shownWith(const Control* other) const
{
    if (!other->m_panel)
        return true;
    for (const Control* c = this; c; c = c->m_panel) {
        if (c->m_panel == other->m_panel && c->m_page == other->m_page)
            return true;
    }
    return false;
}

bool Control::isTabStop() const
{
    return m_widget && (m_widget->focusPolicy() & Qt::TabFocus) && isShown() && m_enabled;
}

void Control::setTabStop(bool on)
{
    if (m_widget)
        m_widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

namespace {
// What assistive tools see of a widget the program made a button: its role, its
// caption (or the label's text) and a press action.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* w, QAccessible::Role role)
        : QAccessibleWidget(w, role)
    { }
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            if (auto* l = qobject_cast<QLabel*>(widget()))
                s = l->text().simplified();
        }
        return s;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
        QCoreApplication::sendEvent(widget(), &release);
    }
};

// Registered in place of the toolkit's own interface, which would read a label
// as plain text.
void markPressable(QWidget* w, QAccessible::Role role)
{
    QAccessible::registerAccessibleInterface(new PressableAccessible(w, role));
}
} // namespace

void Control::attach(QWidget* widget)
{
    m_widget = widget;
    m_widgetAlive = widget;
    if (m_window && widget) {
        widget->setParent(m_window->contentWidget());
        // placed before it shows: a widget shown unplaced is first sized to fit its
        // text, work the control's bounds then undo
        widget->setGeometry(m_left, m_top, m_width, m_height);
        widget->show();
    }
}

void Control::setHelpTag(const String& tag)
{
    m_helpTag = tag;
    if (m_widget)
        m_widget->setToolTip(QString::fromStdString(tag));
    applyAccessibleName();
}

void Control::setBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    if (m_widget)
        m_widget->setGeometry(m_left, m_top, m_width, m_height);
}

void Control::setVisible(bool visible)
{
    m_visible = visible;
    updateShown();
}

void Control::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_widget)
        m_widget->setEnabled(enabled);
    enabledChanged();
}

void Control::setPage(PagePanel* panel, int page)
{
    m_panel = panel;
    m_page = page;
    if (panel)
        panel->attachControl(this);
    updateShown();
}

void Control::setParentControl(Control* parent)
{
    m_parentControl = parent;
    if (parent)
        parent->m_childControls.push_back(this);
    updateShown();
}

bool Control::isShown() const
{
    if (!m_visible)
        return false;
    if (m_panel && (m_panel->Value() != m_page || !m_panel->isShown()))
        return false;
    if (m_parentControl && !m_parentControl->isShown())
        return false;
    return true;
}

void Control::updateShown()
{
    if (m_widget) {
        const bool shown = isShown();
        m_widget->setVisible(shown);
        // Qt leaves the focus on a hidden widget when nothing shown can take it,
        // and the keys still reach it there: a button gone with its page would be
        // pressed by Return
        if (!shown) {
            QWidget* focus = m_widget->window()->focusWidget();
            if (focus && (focus == m_widget || m_widget->isAncestorOf(focus)))
                focus->clearFocus();
        }
    }
    for (Control* c : m_childControls)
        c->updateShown();
}

void Control::Refresh()
{
    if (m_widget)
        m_widget->update();
}

void Control::SetFocus()
{
    if (m_widget)
        m_widget->setFocus();
}

bool Control::hasFocus() const { return m_widget && m_widget->hasFocus(); }

void Control::raiseOpen()
{
    if (Open)
        Open();
}

// StaticText

namespace {
class Label : public QLabel {
public:
    explicit Label(StaticText* owner)
        : m_owner(owner)
    { }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (m_owner->MouseDown && m_owner->MouseDown(e->position().toPoint().x(), e->position().toPoint().y()))
            return;
        QLabel::mousePressEvent(e);
    }
    // A text that does not fit its box shows as many lines as fit, the last one
    // ending in an ellipsis, and the whole text as its tooltip: never a line cut
    // through.
    void paintEvent(QPaintEvent*) override
    {
        const QRect box = contentsRect();
        const QFontMetrics fm(font());
        QStringList lines;
        for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
            if (!wordWrap() || paragraph.isEmpty()) {
                lines << paragraph;
                continue;
            }
            QTextLayout layout(paragraph, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(box.width());
                // the space a line breaks at stays with the line but takes no room in
                // the box
                QString text = paragraph.mid(line.textStart(), line.textLength());
                while (text.endsWith(QLatin1Char(' ')))
                    text.chop(1);
                lines << text;
            }
            layout.endLayout();
        }
        const int fitting = std::max(1, (box.height() - fm.height()) / std::max(1, fm.lineSpacing()) + 1);
        bool cut = false;
        if (lines.size() > fitting) {
            QStringList rest = lines.mid(fitting - 1);
            lines = lines.mid(0, fitting - 1);
            const QString all = rest.join(QLatin1Char(' ')).simplified();
            const QString ellipsis(QChar(0x2026));
            // the longest start of the rest that fits with the ellipsis, by halving:
            // a long text measured one character shorter at a time took seconds to
            // paint
            qsizetype fits = 0, over = all.size() + 1;
            while (over - fits > 1) {
                const qsizetype mid = fits + (over - fits) / 2;
                (fm.horizontalAdvance(all.left(mid) + ellipsis) > box.width() ? over : fits) = mid;
            }
            QString last = all.left(fits) + ellipsis;
            lines << last;
            cut = true;
        }
        for (QString& line : lines) {
            if (fm.horizontalAdvance(line) > box.width()) {
                line = fm.elidedText(line, Qt::ElideRight, box.width());
                cut = true;
            }
        }
        const QString tip = cut ? text() : QString::fromStdString(m_owner->HelpTag());
        if (toolTip() != tip)
            setToolTip(tip);
        m_cut = cut;

        QPainter p(this);
        const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
        int y = box.top();
        if (alignment() & Qt::AlignVCenter) {
            const int used = fm.height() + (static_cast<int>(lines.size()) - 1) * fm.lineSpacing();
            y += std::max(0, (box.height() - used) / 2);
        }
        for (const QString& line : lines) {
            style()->drawItemText(&p, QRect(box.left(), y, box.width(), fm.height()), int(h | Qt::AlignTop), palette(),
                                  isEnabled(), line, foregroundRole());
            y += fm.lineSpacing();
        }
        if (hasFocus()) {
            // the keyboard user sees where Tab has brought the focus
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            ring.rect = box.adjusted(1, 0, -1, 0);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (press && focusPolicy() != Qt::NoFocus && m_owner->MouseDown) {
            m_owner->MouseDown(0, 0);
            return;
        }
        QLabel::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLabel::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLabel::focusOutEvent(e);
        update();
    }

public:
    bool isCut() const { return m_cut; }

protected:
    // A label that starts above its window's content shows its text from the
    // content's top edge: the designs were drawn with fonts that sit lower in
    // their line than ours, which the edge cuts.
    void moveEvent(QMoveEvent* e) override
    {
        QLabel::moveEvent(e);
        const int above = std::max(0, -y());
        if (contentsMargins().top() != above)
            setContentsMargins(0, above, 0, 0);
    }

private:
    StaticText* m_owner;
    bool m_cut = false;
};
} // namespace

bool StaticText::isCut() const
{
    auto* l = static_cast<Label*>(widget());
    l->repaint();
    return l->isCut();
}

StaticText::StaticText(Window* owner)
    : Control(owner)
{
    auto* l = new Label(this);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    attach(l);
    applyStyle();
}

StaticText::~StaticText()
{
    for (Control* c : m_labelled)
        c->m_label = nullptr;
}

void StaticText::setText(const String& text)
{
    m_text = text;
    static_cast<QLabel*>(widget())->setText(qs(text));
    for (Control* c : m_labelled)
        c->applyAccessibleName();
}

void StaticText::setPressable(PressRole role)
{
    markPressable(widget(), role == PressRole::PageTab ? QAccessible::PageTab : QAccessible::Button);
    widget()->setFocusPolicy(Qt::StrongFocus);
}

void StaticText::applyStyle()
{
    auto* l = static_cast<QLabel*>(widget());
    applyTextStyle(l, style);
    l->setAlignment(alignmentOf(style.TextAlign) | (CentredVertically ? Qt::AlignVCenter : Qt::AlignTop));
    l->setWordWrap(Multiline);
    l->update();
}

// EditField

namespace {
// The text cut to maxLength characters (none when negative).
QString boundedText(const QString& text, int maxLength)
{
    if (maxLength < 0 || text.size() <= maxLength)
        return text;
    // a pair of surrogates is not cut in two
    const int keep = maxLength > 0 && text[maxLength - 1].isHighSurrogate() ? maxLength - 1 : maxLength;
    return text.left(keep);
}

// A cluster (a letter with the marks and joiners that go with it) holds at most
// this many characters, the letter and the 30 marks of Unicode's stream-safe
// form: the time it takes to lay out grows with a cluster's length, and no
// script needs longer ones.
constexpr int kMostInCluster = 31;
// How much of the text on either side of a write is read to see the clusters
// the write joins.
constexpr int kClusterContext = 4 * kMostInCluster;

// Of text, written between before and after (the text on either side), what
// keeps the clusters it makes within kMostInCluster characters: what is already
// there stays, and the written characters past the bound are left out. Where
// the write joins two clusters already there into a longer one, *dropAfter is
// how many units at the start of after go too.
QString heldClusters(const QString& before, const QString& text, const QString& after, int* dropAfter)
{
    *dropAfter = 0;
    const QString all = before + text + after;
    const qsizetype textStart = before.size();
    const qsizetype textEnd = textStart + text.size();
    const auto unitsAt = [&all](qsizetype i) {
        return all[i].isHighSurrogate() && i + 1 < all.size() && all[i + 1].isLowSurrogate() ? 2 : 1;
    };
    QString kept;
    kept.reserve(text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, all);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0 && start < textEnd;
         start = end, end = clusters.toNextBoundary()) {
        if (end <= textStart)
            continue;
        // the characters the cluster has on either side of the write leave room for
        // the rest; a cluster that starts in the write keeps its first character,
        // the letter the rest is on
        int around = 0;
        for (qsizetype i = start; i < end; i += unitsAt(i))
            around += i < textStart || i >= textEnd;
        const int room = kMostInCluster - around;
        int written = 0;
        for (qsizetype i = std::max(start, textStart); i < std::min(end, textEnd); i += unitsAt(i)) {
            if (written < room || i == start) {
                kept += all.mid(i, unitsAt(i));
                ++written;
            }
        }
        // a cluster that goes on past the write: what lies past the bound there
        // goes as well
        int over = around + written - kMostInCluster;
        for (qsizetype i = textEnd; over > 0 && i < end; i += unitsAt(i), --over)
            *dropAfter += unitsAt(i);
    }
    return kept;
}

// Of text written between before and after, what keeps the clusters within their bound, as
// heldClusters gives it, reading only as much of either side as a cluster can take.
QString heldBetween(const QString& before, const QString& text, const QString& after, int* dropAfter)
{
    return heldClusters(before.right(kClusterContext), text, after.left(kClusterContext), dropAfter);
}

// Keeps the clusters of what is written into a line field within their bound, whatever way it
// comes in: typed, pasted, dropped, from an input method, or set whole by assistive technology,
// which writes a line field through its text. The field runs this on each change before it lays
// the text out. What was written is what differs from the text shown before, so the rest of the
// text, the program's own included, stays as it is.
class ClusterValidator : public QValidator {
public:
    using QValidator::QValidator;
    // the text the field shows, set by the program past this validator
    void shown(const QString& text) { m_shown = text; }

    State validate(QString& input, int& pos) const override
    {
        const QString& was = m_shown;
        qsizetype from = 0;
        while (from < was.size() && from < input.size() && was[from] == input[from])
            ++from;
        qsizetype tail = 0;
        while (tail < was.size() - from && tail < input.size() - from &&
               was[was.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        // a pair of surrogates is never split between the kept text and the written one
        if (from > 0 && input[from - 1].isHighSurrogate())
            --from;
        if (tail > 0 && input[input.size() - tail].isLowSurrogate())
            --tail;
        const qsizetype to = input.size() - tail;
        int dropAfter = 0;
        const QString written = input.mid(from, to - from);
        const QString held = heldBetween(input.left(from), written, input.mid(to), &dropAfter);
        if (held.size() != written.size() || dropAfter > 0) {
            if (pos >= to)
                pos -= static_cast<int>(written.size() - held.size()) +
                    std::min<int>(dropAfter, pos - static_cast<int>(to));
            else if (pos > from)
                pos = static_cast<int>(from + std::min<qsizetype>(held.size(), pos - from));
            input = input.left(from) + held + input.mid(to + dropAfter);
        }
        m_shown = input;
        return Acceptable;
    }

private:
    mutable QString m_shown;
};

// A line field that leaves out a typed or composed character its cluster has no room for before
// the field takes it, so the key costs nothing and Undo keeps its steps. Other writes are held by
// its ClusterValidator.
class BoundedLineEdit : public QLineEdit {
public:
    BoundedLineEdit()
        : m_validator(new ClusterValidator(this))
    {
        setValidator(m_validator);
    }
    // the program's own text, as given
    void setOwnText(const QString& text)
    {
        setValidator(nullptr);
        setText(text);
        setValidator(m_validator);
        // as the field took it: past its length it is cut
        m_validator->shown(this->text());
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool inserts =
            !e->text().isEmpty() && e->text()[0] >= u' ' && e->text()[0] != QChar(0x7f) && !isReadOnly();
        if (inserts && held(e->text()) != e->text())
            return e->accept();
        QLineEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        const QString commit = held(e->commitString());
        if (commit != e->commitString())
            e->setCommitString(commit, e->replacementStart(), e->replacementLength());
        QLineEdit::inputMethodEvent(e);
    }

private:
    // Of text to go over the selection or at the cursor, what keeps the clusters in bound.
    QString held(const QString& text) const
    {
        const QString all = this->text();
        const int from = hasSelectedText() ? selectionStart() : cursorPosition();
        const int to = hasSelectedText() ? selectionEnd() : cursorPosition();
        int dropAfter = 0;
        return heldBetween(all.left(from), text, all.mid(to), &dropAfter);
    }

    ClusterValidator* m_validator;
};

// A text field taking at most maxLength characters, as a line field does: a
// paste is cut to the room left before it is laid out, and typing stops when
// the field is full. What comes in from outside (typed, pasted, from an input
// method) keeps its clusters within their bound too. What assistive technology
// writes is held by the field's own accessible interface (TextAreaAccessible).
class BoundedPlainTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    int maxLength = -1; // no bound

    // Of text to go over the cursor's selection, what keeps the clusters within
    // their bound; *dropAfter as heldClusters gives it.
    QString held(const QTextCursor& over, const QString& text, int* dropAfter) const
    {
        const int count = document()->characterCount() - 1;
        const int from = over.selectionStart();
        const int to = over.selectionEnd();
        QTextCursor c(document());
        c.setPosition(std::max(0, from - kClusterContext));
        c.setPosition(from, QTextCursor::KeepAnchor);
        const QString before = c.selectedText();
        c.setPosition(to);
        c.setPosition(std::min(count, to + kClusterContext), QTextCursor::KeepAnchor);
        return heldClusters(before, text, c.selectedText(), dropAfter);
    }
    // The selection of c, taken on by units past its end.
    static QTextCursor widened(QTextCursor c, int units)
    {
        const int to = c.selectionEnd();
        c.setPosition(c.selectionStart());
        c.setPosition(to + units, QTextCursor::KeepAnchor);
        return c;
    }

protected:
    int room() const
    {
        return maxLength - (document()->characterCount() - 1) + static_cast<int>(textCursor().selectedText().size());
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source->hasText())
            return QPlainTextEdit::insertFromMimeData(source);
        QString text = source->text();
        if (maxLength >= 0 && text.size() > room())
            text = boundedText(text, std::max(0, room()));
        int dropAfter = 0;
        text = held(textCursor(), text, &dropAfter);
        if (text == source->text() && dropAfter == 0)
            return QPlainTextEdit::insertFromMimeData(source);
        if (dropAfter > 0)
            setTextCursor(widened(textCursor(), dropAfter));
        QMimeData cut;
        cut.setText(text);
        QPlainTextEdit::insertFromMimeData(&cut);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // anything but a control character inserts, a character outside the BMP
        // included
        const bool inserts =
            !e->text().isEmpty() && (e->text()[0] >= u' ' || e->text() == u"\r") && e->text()[0] != QChar(0x7f);
        if (inserts && !isReadOnly()) {
            if (maxLength >= 0 && room() < e->text().size())
                return e->accept();
            // a mark past the bound of its cluster is not taken
            int dropAfter = 0;
            if (held(textCursor(), e->text(), &dropAfter) != e->text())
                return e->accept();
            if (dropAfter > 0)
                setTextCursor(widened(textCursor(), dropAfter));
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        QString commit = e->commitString();
        if (maxLength >= 0 && commit.size() > room())
            commit = boundedText(commit, std::max(0, room()));
        int dropAfter = 0;
        commit = held(textCursor(), commit, &dropAfter);
        if (commit != e->commitString())
            e->setCommitString(commit, e->replacementStart(), e->replacementLength());
        QPlainTextEdit::inputMethodEvent(e);
    }
};

// What assistive technology reads and writes of a text area. It writes straight
// into the document, past the paths a paste and typing take: each write is cut
// here to the room the bound leaves, before the document holds it, so a long
// text is never laid out, and it is one step for Undo. Reading is as the
// toolkit's own interface for a plain text area reads, which cannot be reached
// to be wrapped.
class TextAreaAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextAreaAccessible(BoundedPlainTextEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    { }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectableText = true;
        s.multiLine = true;
        if (edit()->isReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? edit()->toPlainText() : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::setText(t, text);
        // an edit of the whole text, not a new document, which would forget it for
        // Undo
        write(0, characterCount(), text);
    }

    void deleteText(int from, int to) override { write(from, to, QString()); }
    void insertText(int at, const QString& text) override { write(at, at, text); }
    void replaceText(int from, int to, const QString& text) override { write(from, to, text); }

    void selection(int index, int* from, int* to) const override
    {
        *from = *to = 0;
        const QTextCursor c = edit()->textCursor();
        if (index == 0 && c.hasSelection()) {
            *from = c.selectionStart();
            *to = c.selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int from, int to) override { setSelection(0, from, to); }
    void removeSelection(int index) override
    {
        if (index != 0)
            return;
        QTextCursor c = edit()->textCursor();
        c.clearSelection();
        edit()->setTextCursor(c);
    }
    void setSelection(int index, int from, int to) override
    {
        if (index == 0)
            edit()->setTextCursor(range(from, to));
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int at) override { edit()->setTextCursor(range(at, at)); }

    QString text(int from, int to) const override
    {
        return range(from, to).selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    QString textBeforeOffset(int at, QAccessible::TextBoundaryType type, int* from, int* to) const override
    {
        return textAround(QAccessible::qAccessibleTextBoundaryHelper(range(at, at), type).first - 1, type, from, to);
    }
    QString textAfterOffset(int at, QAccessible::TextBoundaryType type, int* from, int* to) const override
    {
        return textAround(QAccessible::qAccessibleTextBoundaryHelper(range(at, at), type).second, type, from, to);
    }
    QString textAtOffset(int at, QAccessible::TextBoundaryType type, int* from, int* to) const override
    {
        return textAround(at, type, from, to);
    }
    int characterCount() const override { return edit()->document()->characterCount() - 1; }

    QRect characterRect(int at) const override
    {
        if (at < 0 || at >= characterCount())
            return QRect();
        QRect r = edit()->cursorRect(range(at, at));
        r.setWidth(edit()->fontMetrics().horizontalAdvance(text(at, at + 1)));
        return r.translated(edit()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint p = edit()->viewport()->mapFromGlobal(point);
        return edit()->viewport()->rect().contains(p) ? edit()->cursorForPosition(p).position() : -1;
    }
    // nothing, as the toolkit's own plain text area
    void scrollToSubstring(int, int) override { }
    // One run a line, in the area's one font.
    QString attributes(int at, int* from, int* to) const override
    {
        const int count = characterCount();
        if (at == -2)
            at = cursorPosition();
        if (at == -1 || at == count)
            at = std::max(0, count - 1);
        if (at < 0 || at > count) {
            *from = *to = -1;
            return QString();
        }
        const QTextBlock block = edit()->document()->findBlock(at);
        *from = block.position();
        *to = block.position() + std::max(1, block.length() - 1);
        const QFont font = edit()->font();
        return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;"
                              "font-style:%4;text-position:baseline;"
                              "text-align:left;")
            .arg(font.family())
            .arg(QFontInfo(font).pointSize())
            .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"));
    }

private:
    BoundedPlainTextEdit* edit() const { return static_cast<BoundedPlainTextEdit*>(widget()); }

    // A cursor over from..to, held within the text.
    QTextCursor range(int from, int to) const
    {
        const int count = characterCount();
        QTextCursor c(edit()->document());
        c.setPosition(std::clamp(from, 0, count));
        c.setPosition(std::clamp(to, 0, count), QTextCursor::KeepAnchor);
        return c;
    }
    QString textAround(int at, QAccessible::TextBoundaryType type, int* from, int* to) const
    {
        const auto [start, end] = QAccessible::qAccessibleTextBoundaryHelper(range(at, at), type);
        *from = start;
        *to = end;
        return text(start, end);
    }
    // Puts text over from..to, cut to the room the bound leaves, its clusters
    // held to their bound, as one step for Undo. A line end of CR LF is one
    // character in the document, so it is counted as one. An area the user cannot
    // write, or cannot see, takes nothing.
    void write(int from, int to, const QString& given)
    {
        if (edit()->isReadOnly() || !edit()->isVisible())
            return;
        QTextCursor c = range(from, to);
        QString text = given;
        if (edit()->maxLength >= 0) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const int room = edit()->maxLength - characterCount() + (c.selectionEnd() - c.selectionStart());
            text = boundedText(text, std::max(0, room));
        }
        int dropAfter = 0;
        text = edit()->held(c, text, &dropAfter);
        if (dropAfter > 0)
            c = BoundedPlainTextEdit::widened(c, dropAfter);
        if (text.isEmpty() && !c.hasSelection())
            return;
        c.beginEditBlock();
        c.removeSelectedText();
        c.insertText(text);
        c.endEditBlock();
    }
};

QAccessibleInterface* textAreaAccessible(const QString& className, QObject* object)
{
    auto* edit = qobject_cast<BoundedPlainTextEdit*>(object);
    if (edit && className == QLatin1String(BoundedPlainTextEdit::staticMetaObject.className()))
        return new TextAreaAccessible(edit);
    return nullptr;
}
} // namespace

EditField::EditField(Window* owner, bool multiline)
    : Control(owner)
    , m_multiline(multiline)
{
    if (multiline) {
        // asked for by the area's class name, so it comes before the toolkit's own
        // interface
        static const bool accessible = (QAccessible::installFactory(textAreaAccessible), true);
        (void)accessible;
        auto* e = new BoundedPlainTextEdit();
        // Tab moves on to the next control, as in a form; the text takes no tab
        // characters
        e->setTabChangesFocus(true);
        QObject::connect(e, &QPlainTextEdit::textChanged, context(), [this, e] {
            const String now = textFromLines(e->toPlainText().toStdString());
            if (now == m_text)
                return;
            m_text = now;
            if (TextChange)
                TextChange();
        });
        attach(e);
    } else {
        auto* e = new BoundedLineEdit();
        // every change the field shows, typed or not (assistive tools write the
        // text whole)
        QObject::connect(e, &QLineEdit::textChanged, context(), [this](const QString& t) {
            const String now = t.toStdString();
            if (now == m_text)
                return;
            m_text = now;
            if (TextChange)
                TextChange();
        });
        attach(e);
    }
}

String EditField::Text() const { return m_text; }

void EditField::setText(const String& given)
{
    const String text = m_maxLength < 0 ? given : boundedText(QString::fromStdString(given), m_maxLength).toStdString();
    m_text = text;
    QWidget* w = widget();
    {
        const QSignalBlocker block(w);
        if (m_multiline)
            static_cast<QPlainTextEdit*>(w)->setPlainText(qs(text));
        else
            static_cast<BoundedLineEdit*>(w)->setOwnText(QString::fromStdString(text));
    }
    if (TextChange)
        TextChange();
}

void EditField::setMaxLength(int chars)
{
    m_maxLength = chars;
    // cut here first, where a pair of surrogates stays whole: the line edit would
    // cut it in two
    if (chars >= 0 && QString::fromStdString(m_text).size() > chars)
        setText(m_text);
    if (m_multiline)
        static_cast<BoundedPlainTextEdit*>(widget())->maxLength = chars;
    else
        static_cast<QLineEdit*>(widget())->setMaxLength(chars < 0 ? 32767 : chars);
}

bool EditField::ReadOnly() const
{
    if (m_multiline)
        return static_cast<QPlainTextEdit*>(widget())->isReadOnly();
    return static_cast<QLineEdit*>(widget())->isReadOnly();
}

void EditField::setReadOnly(bool ro)
{
    if (m_multiline) {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        e->setReadOnly(ro);
        // read with the keys as with the mouse: the page keys and Ctrl+End move
        // through it
        if (ro)
            e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    } else {
        static_cast<QLineEdit*>(widget())->setReadOnly(ro);
    }
}

void EditField::setPassword(bool on)
{
    if (!m_multiline)
        static_cast<QLineEdit*>(widget())->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void EditField::applyStyle() { applyTextStyle(widget(), style); }

// PushButton

PushButton::PushButton(Window* owner)
    : Control(owner)
{
    auto* b = new QPushButton();
    QObject::connect(b, &QPushButton::clicked, context(), [this] {
        if (Action)
            Action();
    });
    attach(b);
}

void PushButton::setCaption(const String& caption)
{
    m_caption = caption;
    static_cast<QPushButton*>(widget())->setText(QString::fromStdString(caption));
    setAccessibleName(caption);
}

void PushButton::setDefault(bool on) { static_cast<QPushButton*>(widget())->setDefault(on); }
bool PushButton::isDefault() const { return static_cast<QPushButton*>(widget())->isDefault(); }
void PushButton::applyStyle() { applyTextStyle(widget(), style); }

void PushButton::Push()
{
    if (Enabled() && Action)
        Action();
}

// CheckBox

CheckBox::CheckBox(Window* owner)
    : Control(owner)
{
    auto* c = new QCheckBox();
    QObject::connect(c, &QCheckBox::clicked, context(), [this](bool checked) {
        m_value = checked;
        if (Action)
            Action();
    });
    attach(c);
}

void CheckBox::setValue(bool value)
{
    m_value = value;
    {
        const QSignalBlocker block(widget());
        static_cast<QCheckBox*>(widget())->setChecked(value);
    }
    if (Action)
        Action();
}

void CheckBox::setCaption(const String& caption)
{
    m_caption = caption;
    static_cast<QCheckBox*>(widget())->setText(QString::fromStdString(caption));
    setAccessibleName(caption);
}

// Slider

Slider::Slider(Window* owner)
    : Control(owner)
{
    auto* s = new QSlider(Qt::Horizontal);
    QObject::connect(s, &QSlider::valueChanged, context(), [this](int v) {
        if (v == m_value)
            return;
        m_value = v;
        if (ValueChanged)
            ValueChanged();
    });
    attach(s);
}

void Slider::setValue(int value)
{
    auto* s = static_cast<QSlider*>(widget());
    {
        const QSignalBlocker block(s);
        s->setRange(std::min(Minimum, value), std::max(Maximum, value));
        s->setValue(value);
    }
    if (value == m_value)
        return;
    m_value = value;
    if (ValueChanged)
        ValueChanged();
}

// ProgressBar

ProgressBar::ProgressBar(Window* owner)
    : Control(owner)
{
    auto* p = new QProgressBar();
    p->setTextVisible(false);
    p->setRange(0, 100);
    attach(p);
}

void ProgressBar::setValue(int v)
{
    m_value = v;
    static_cast<QProgressBar*>(widget())->setValue(std::clamp(v, 0, std::max(m_maximum, 0)));
}

void ProgressBar::setMaximum(int m)
{
    m_maximum = m;
    // a maximum of 0 draws the bar as indeterminate
    static_cast<QProgressBar*>(widget())->setRange(0, std::max(m, 0));
    setValue(m_value);
}

// ProgressWheel: a turning ring of dots while shown.

namespace {
class Wheel : public QWidget {
public:
    Wheel()
    {
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_tick.start(83); }
    void hideEvent(QHideEvent*) override { m_tick.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int side = std::min(width(), height());
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < 12; ++i) {
            const int shade = 40 + ((i - m_step + 12) % 12) * 16;
            p.setBrush(QColor(shade, shade, shade));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(side * 0.22, -side * 0.04, side * 0.24, side * 0.08), 2, 2);
            p.rotate(30);
        }
    }

private:
    QTimer m_tick;
    int m_step = 0;
};
} // namespace

ProgressWheel::ProgressWheel(Window* owner)
    : Control(owner)
{
    attach(new Wheel());
}

Separator::Separator(Window* owner)
    : Control(owner)
{
    auto* f = new QFrame();
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    attach(f);
}

Placard::Placard(Window* owner)
    : Control(owner)
{
    auto* f = new QFrame();
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    f->setAutoFillBackground(true);
    attach(f);
}

// PagePanel: holds no widgets itself; the controls on its pages follow its
// value.

PagePanel::PagePanel(Window* owner, int pageCount)
    : Control(owner)
    , m_pageCount(pageCount)
{
    auto* w = new QWidget();
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    attach(w);
}

void PagePanel::attachControl(Control* c)
{
    if (std::find(m_members.begin(), m_members.end(), c) == m_members.end())
        m_members.push_back(c);
}

void PagePanel::setValue(int page)
{
    m_value = page;
    for (Control* c : m_members)
        c->updateShown();
    focusOnPage();
    if (Change)
        Change();
}

// The keys follow the page: when the focus went with the page it was on, the
// new page's first control takes it, so neither Return nor assistive technology
// acts on what is no longer seen.
void PagePanel::focusOnPage()
{
    QWidget* win = widget() ? widget()->window() : nullptr;
    if (!win || !win->isActiveWindow() || !isShown())
        return;
    if (QWidget* focus = win->focusWidget(); focus && focus->isVisible())
        return;
    for (QWidget* w = win->nextInFocusChain(); w && w != win; w = w->nextInFocusChain()) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        for (Control* c : m_members) {
            if (c->m_page == m_value && c->widget() && (c->widget() == w || c->widget()->isAncestorOf(w))) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
}

void PagePanel::updateShown()
{
    Control::updateShown();
    for (Control* c : m_members)
        c->updateShown();
}

// PopupMenu

namespace {
// The list that drops down is built when it first opens: a font given before
// then would build it at once, for every menu of a window that is only being
// made.
class ComboBox : public QComboBox {
public:
    void showPopup() override
    {
        if (m_fontPending) {
            m_fontPending = false;
            QEvent change(QEvent::FontChange);
            QComboBox::changeEvent(&change);
        }
        QComboBox::showPopup();
    }

protected:
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::FontChange && !findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
            m_fontPending = true;
            QWidget::changeEvent(e);
            updateGeometry();
            return;
        }
        QComboBox::changeEvent(e);
    }

private:
    bool m_fontPending = false;
};
} // namespace

PopupMenu::PopupMenu(Window* owner)
    : Control(owner)
{
    auto* c = new ComboBox();
    QObject::connect(c, QOverload<int>::of(&QComboBox::activated), context(), [this](int index) {
        m_index = index;
        if (Change)
            Change();
    });
    attach(c);
}

void PopupMenu::AddRow(const String& text)
{
    auto* c = static_cast<QComboBox*>(widget());
    const QSignalBlocker block(c);
    c->addItem(QString::fromStdString(text));
    c->setCurrentIndex(m_index);
}

void PopupMenu::DeleteAllRows()
{
    auto* c = static_cast<QComboBox*>(widget());
    const QSignalBlocker block(c);
    c->clear();
    m_index = -1;
}

int PopupMenu::ListCount() const { return static_cast<QComboBox*>(widget())->count(); }

String PopupMenu::List(int index) const { return static_cast<QComboBox*>(widget())->itemText(index).toStdString(); }

void PopupMenu::setListIndex(int index)
{
    m_index = (index >= 0 && index < ListCount()) ? index : -1;
    {
        auto* c = static_cast<QComboBox*>(widget());
        const QSignalBlocker block(c);
        c->setCurrentIndex(m_index);
    }
    if (Change)
        Change();
}

String PopupMenu::Text() const { return m_index >= 0 ? List(m_index) : String(); }

void PopupMenu::applyStyle() { applyTextStyle(widget(), style); }

// Canvas

String keyText(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Up:
        return String(1, kUpArrowKey);
    case Qt::Key_Down:
        return String(1, kDownArrowKey);
    case Qt::Key_Left:
        return String(1, kLeftArrowKey);
    case Qt::Key_Right:
        return String(1, kRightArrowKey);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return String(1, kReturnKey);
    case Qt::Key_Escape:
        return String(1, kEscapeKey);
    case Qt::Key_Backspace:
        return String(1, kBackspaceKey);
    case Qt::Key_Tab:
        return String(1, kTabKey);
    default:
        return e->text().toStdString();
    }
}

namespace {
class CanvasWidget : public QWidget {
public:
    explicit CanvasWidget(Canvas* owner)
        : m_owner(owner)
    {
        setMouseTracking(false);
    }
    // the widget may outlive its canvas (it belongs to the window); it then only
    // paints nothing
    void detach() { m_owner = nullptr; }
    bool event(QEvent* e) override
    {
        if (!m_owner) {
            switch (e->type()) {
            case QEvent::Paint:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::KeyPress:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Enter:
            case QEvent::Leave:
                return true;
            default:
                break;
            }
        }
        return QWidget::event(e);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (PicturePtr pic = m_owner->Backdrop())
            p.drawImage(0, 0, pic->composed());
        Graphics g(&p, width(), height());
        m_owner->Event_Paint(g);
        if (hasFocus()) {
            // the keyboard user sees where Tab has brought the focus
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            ring.rect = rect().adjusted(1, 1, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        if (m_owner->Event_MouseDown(at.x(), at.y())) {
            m_tracking = true;
            return;
        }
        m_tracking = false;
        e->ignore(); // not handled: the window's background sees it
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_tracking)
            m_owner->Event_MouseDrag(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool tracking = m_tracking;
        m_tracking = false;
        if (tracking)
            m_owner->Event_MouseUp(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!m_owner->Event_KeyDown(keyText(e)))
            e->ignore();
    }
    void focusInEvent(QFocusEvent*) override
    {
        update();
        m_owner->Event_GotFocus();
    }
    void focusOutEvent(QFocusEvent*) override
    {
        update();
        m_owner->Event_LostFocus();
    }
    void enterEvent(QEnterEvent*) override
    {
        if (m_owner->MouseEnter)
            m_owner->MouseEnter();
    }
    void leaveEvent(QEvent*) override
    {
        if (m_owner->MouseExit)
            m_owner->MouseExit();
    }

private:
    Canvas* m_owner;
    bool m_tracking = false;
};
} // namespace

Canvas::Canvas(Window* owner)
    : Control(owner)
{
    attach(new CanvasWidget(this));
}

Canvas::~Canvas()
{
    if (auto* w = static_cast<CanvasWidget*>(widget()))
        w->detach();
}

void Canvas::setAcceptFocus(bool on)
{
    m_acceptFocus = on;
    // a canvas that takes the focus works as a button
    if (on)
        markPressable(widget(), QAccessible::Button);
    widget()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void Canvas::setBackdrop(const PicturePtr& pic)
{
    m_backdrop = pic;
    Refresh();
}

void Canvas::Event_Paint(Graphics& g)
{
    if (Paint)
        Paint(g);
}

bool Canvas::Event_MouseDown(int x, int y) { return MouseDown && MouseDown(x, y); }

void Canvas::Event_MouseUp(int x, int y)
{
    if (MouseUp)
        MouseUp(x, y);
}

void Canvas::Event_MouseDrag(int x, int y)
{
    if (MouseDrag)
        MouseDrag(x, y);
}

bool Canvas::Event_KeyDown(const String& key) { return KeyDown && KeyDown(key); }

void Canvas::Event_GotFocus()
{
    if (GotFocus)
        GotFocus();
}

void Canvas::Event_LostFocus()
{
    if (LostFocus)
        LostFocus();
}

} // namespace fw

#include "Controls.moc"
