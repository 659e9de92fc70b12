// What assistive technology writes into a bounded text area (a value set, an insertion, a
// replacement) is cut to the bound before the document holds it, a pair of surrogates kept
// whole, and one Undo gives back the text from before the write. An area that is read-only or
// not shown takes no such write. What comes in from outside keeps a letter's marks to 30.

#include "support/CaseName.h"

#include "framework/Controls.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kBound = 10;

class AreaWindow : public fw::Window {
public:
    explicit AreaWindow(int bound = kBound)
        : m_bound(bound)
    { }
    std::unique_ptr<fw::EditField> Area;

protected:
    void Layout() override { setSize(300, 200); }
    void CreateControls() override
    {
        Area = std::make_unique<fw::EditField>(this, true);
        Area->setBounds(10, 10, 280, 180);
        Area->setMaxLength(m_bound);
    }

private:
    int m_bound;
};

struct AccessibleWriteCase {
    const char* what;
    std::function<void(QAccessibleInterface*)> write; // into "abcd"
    const char* after; // what the area then holds (UTF-8)
};

void PrintTo(const AccessibleWriteCase& c, std::ostream* os) { *os << c.what; }

class TextAreaAccessibleWrite : public testing::TestWithParam<AccessibleWriteCase> { };

TEST_P(TextAreaAccessibleWrite, IsCutBeforeTheAreaTakesItAndUndoneInOneStep)
{
    const AccessibleWriteCase& c = GetParam();
    int most = 0; // the most characters the document held
    AreaWindow w;
    w.buildAndOpen();
    auto* edit = static_cast<QPlainTextEdit*>(w.Area->widget());
    w.Area->setText("abcd");
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [&most, edit] { most = std::max(most, edit->document()->characterCount() - 1); });
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_TRUE(a && a->editableTextInterface() && a->textInterface());

    c.write(a);
    const QString after = QString::fromUtf8(c.after);
    EXPECT_EQ(edit->toPlainText(), after);
    EXPECT_EQ(a->text(QAccessible::Value), after);
    EXPECT_EQ(w.Area->Text(), QString(after).replace(u'\n', u'\r').toStdString());
    EXPECT_LE(most, kBound);

    edit->undo();
    EXPECT_EQ(edit->toPlainText(), "abcd");
    EXPECT_EQ(w.Area->Text(), "abcd");
    w.Close();
}

const QString kPair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units

INSTANTIATE_TEST_SUITE_P(
    TextArea, TextAreaAccessibleWrite,
    testing::Values(
        AccessibleWriteCase{"value set",
                            [](QAccessibleInterface* a) { a->setText(QAccessible::Value, "0123456789ABCDEF"); },
                            "0123456789"},
        AccessibleWriteCase{"value set with lines",
                            [](QAccessibleInterface* a) { a->setText(QAccessible::Value, "01\n34\n67\n9A\nCD"); },
                            "01\n34\n67\n9"},
        AccessibleWriteCase{"value set with a pair of surrogates at the cut",
                            [](QAccessibleInterface* a) { a->setText(QAccessible::Value, "012345678" + kPair); },
                            "012345678"},
        AccessibleWriteCase{"text inserted",
                            [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(2, "0123456789"); },
                            "ab012345cd"},
        AccessibleWriteCase{"text inserted with lines",
                            [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(2, "0\n2\n4\n6\n"); },
                            "ab0\n2\n4\ncd"},
        AccessibleWriteCase{
            "text inserted with CR LF line ends",
            [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(2, "0\r\n2\r\n4\r\n6"); },
            "ab0\n2\n4\ncd"},
        AccessibleWriteCase{"text inserted with a pair of surrogates at the cut",
                            [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(2, "01234" + kPair); },
                            "ab01234cd"},
        AccessibleWriteCase{
            "text replaced",
            [](QAccessibleInterface* a) { a->editableTextInterface()->replaceText(1, 3, "0123456789"); }, "a01234567d"},
        AccessibleWriteCase{"all text replaced with lines",
                            [](QAccessibleInterface* a) {
                                a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(),
                                                                        "0\n2\n4\n6\n8\nA");
                            },
                            "0\n2\n4\n6\n8\n"},
        AccessibleWriteCase{
            "text replaced with a pair of surrogates at the cut",
            [](QAccessibleInterface* a) { a->editableTextInterface()->replaceText(1, 3, "0123456" + kPair); },
            "a0123456d"}),
    NameFromWhat());

// A read-only area, or one that is not shown, takes no write from assistive technology at all.
TEST(TextAreaAccessibleWrite, AreaReadOnlyOrHiddenTakesNoWrite)
{
    const struct {
        const char* what;
        std::function<void(fw::EditField&)> make;
    } areas[] = {
        {"read-only", [](fw::EditField& f) { f.setReadOnly(true); }},
        {"hidden", [](fw::EditField& f) { f.setVisible(false); }},
    };
    const struct {
        const char* what;
        std::function<void(QAccessibleInterface*)> write;
    } writes[] = {
        {"value set", [](QAccessibleInterface* a) { a->setText(QAccessible::Value, "xyz"); }},
        {"insert", [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(1, "xyz"); }},
        {"delete", [](QAccessibleInterface* a) { a->editableTextInterface()->deleteText(0, 2); }},
        {"replace", [](QAccessibleInterface* a) { a->editableTextInterface()->replaceText(1, 3, "xyz"); }},
    };
    for (const auto& area : areas) {
        AreaWindow w;
        w.buildAndOpen();
        auto* edit = static_cast<QPlainTextEdit*>(w.Area->widget());
        w.Area->setText("abcd");
        area.make(*w.Area);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
        ASSERT_TRUE(a && a->editableTextInterface());
        for (const auto& write : writes) {
            SCOPED_TRACE(std::string(area.what) + ", " + write.what);
            write.write(a);
            EXPECT_EQ(edit->toPlainText(), "abcd");
            EXPECT_EQ(w.Area->Text(), "abcd");
            EXPECT_FALSE(edit->document()->isUndoAvailable());
        }
        w.Close();
    }
}

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const QString kAcute = QString(QChar(0x0301));
const QString kZwj = QString(QChar(0x200D));
const QString kStem = QString::fromUtf8("\xF0\x9D\x85\xA5"); // a combining mark outside the BMP
const QString kChoseong = QString(QChar(0x1100)); // leading Hangul jamo, which join one another

struct ClusterCase {
    const char* what;
    QString before; // the area's text, the cursor at its end
    QString written;
    QString after; // what the area then holds
};

void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.what; }

// The ways text comes into a text area or a line field from outside, each writing at the cursor
// (the value is set whole, as assistive tools write a line field).
const struct {
    const char* what;
    std::function<void(QWidget*, const QString&)> write;
} kWays[] = {
    {"assistive insertion",
     [](QWidget* e, const QString& t) {
         QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e);
         a->editableTextInterface()->insertText(a->textInterface()->cursorPosition(), t);
     }},
    {"paste",
     [](QWidget* e, const QString& t) {
         QApplication::clipboard()->setText(t);
         QMetaObject::invokeMethod(e, "paste");
     }},
    {"typing",
     [](QWidget* e, const QString& t) {
         for (const char32_t c : t.toUcs4()) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
             QApplication::sendEvent(e, &press);
         }
     }},
    {"input method",
     [](QWidget* e, const QString& t) {
         QInputMethodEvent commit;
         commit.setCommitString(t);
         QApplication::sendEvent(e, &commit);
     }},
    {"assistive value",
     [](QWidget* e, const QString& t) {
         QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e);
         a->setText(QAccessible::Value, a->text(QAccessible::Value) + t);
     }},
};

class TextAreaClusters : public testing::TestWithParam<ClusterCase> { };

TEST_P(TextAreaClusters, MarksPastThirtyOnALetterAreLeftOutWhateverWayTheyComeIn)
{
    const ClusterCase& c = GetParam();
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.what);
        AreaWindow w(1000);
        w.buildAndOpen();
        auto* edit = static_cast<QPlainTextEdit*>(w.Area->widget());
        edit->setPlainText(c.before);
        edit->moveCursor(QTextCursor::End);
        way.write(edit, c.written);
        EXPECT_EQ(edit->toPlainText(), c.after);
        w.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    TextArea, TextAreaClusters,
    testing::Values(
        ClusterCase{"accents written in their usual form", "", QString::fromUtf8("e\xCC\x81te\xCC\x81 o\xCC\x88"),
                    QString::fromUtf8("e\xCC\x81te\xCC\x81 o\xCC\x88")},
        ClusterCase{"thirty marks on a letter", "", "a" + repeated(kAcute, 30), "a" + repeated(kAcute, 30)},
        ClusterCase{"a thousand marks on a letter", "", "a" + repeated(kAcute, 1000), "a" + repeated(kAcute, 30)},
        ClusterCase{"marks on letters one after another", "", repeated("a" + repeated(kAcute, 40), 3),
                    repeated("a" + repeated(kAcute, 30), 3)},
        ClusterCase{"marks added to a letter that has some", "a" + repeated(kAcute, 20), repeated(kAcute, 20),
                    "a" + repeated(kAcute, 30)},
        ClusterCase{"marks on a letter after a line end", "a\n", "b" + repeated(kAcute, 40),
                    "a\nb" + repeated(kAcute, 30)},
        ClusterCase{"marks outside the BMP, kept whole", "", "a" + repeated(kStem, 40), "a" + repeated(kStem, 30)},
        ClusterCase{"marks between joiners", "", "a" + repeated(kZwj + kAcute, 20), "a" + repeated(kZwj + kAcute, 15)},
        ClusterCase{"jamo that join into one syllable", "", repeated(kChoseong, 40), repeated(kChoseong, 31)}),
    NameFromWhat());

// A write that joins two letters' marks into one run keeps the run to 30 marks, and Undo gives
// back what was there.
TEST(TextAreaAccessibleWrite, JoinedMarksAreHeldToThirty)
{
    const QString twice = "a" + repeated(kAcute, 20) + "b" + repeated(kAcute, 20) + "c";
    const struct {
        const char* what;
        std::function<void(QAccessibleEditableTextInterface*)> write;
        QString after;
    } cases[] = {
        {"letter between deleted", [](QAccessibleEditableTextInterface* e) { e->deleteText(21, 22); },
         "a" + repeated(kAcute, 30) + "c"},
        {"letter between replaced by marks",
         [](QAccessibleEditableTextInterface* e) { e->replaceText(21, 22, repeated(kAcute, 5)); },
         "a" + repeated(kAcute, 30) + "c"},
        {"letter between replaced by a letter",
         [](QAccessibleEditableTextInterface* e) { e->replaceText(21, 22, "x"); },
         "a" + repeated(kAcute, 20) + "x" + repeated(kAcute, 20) + "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AreaWindow w(1000);
        w.buildAndOpen();
        auto* edit = static_cast<QPlainTextEdit*>(w.Area->widget());
        w.Area->setText(twice.toStdString());
        c.write(QAccessible::queryAccessibleInterface(edit)->editableTextInterface());
        EXPECT_EQ(edit->toPlainText(), c.after);
        edit->undo();
        EXPECT_EQ(edit->toPlainText(), twice);
        w.Close();
    }
}

class LineWindow : public fw::Window {
public:
    std::unique_ptr<fw::EditField> Line;

protected:
    void Layout() override { setSize(300, 60); }
    void CreateControls() override
    {
        Line = std::make_unique<fw::EditField>(this, false);
        Line->setBounds(10, 10, 280, 22);
    }
};

class LineFieldClusters : public testing::TestWithParam<ClusterCase> { };

// A line field lays its text out on every change, so a letter with tens of thousands of marks
// held the window for half a second a write, and a fifth of one a key, up to its 32,767
// characters.
TEST_P(LineFieldClusters, MarksPastThirtyOnALetterAreLeftOutWhateverWayTheyComeIn)
{
    const ClusterCase& c = GetParam();
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.what);
        LineWindow w;
        w.buildAndOpen();
        auto* edit = static_cast<QLineEdit*>(w.Line->widget());
        edit->setText(c.before);
        edit->end(false);
        way.write(edit, c.written);
        EXPECT_EQ(edit->text(), c.after);
        EXPECT_EQ(w.Line->Text(), c.after.toStdString()) << "the field and what the program reads differ";
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());
        w.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineField, LineFieldClusters,
    testing::Values(
        ClusterCase{"thirty marks on a letter", "", "a" + repeated(kAcute, 30), "a" + repeated(kAcute, 30)},
        ClusterCase{"a thousand marks on a letter", "", "a" + repeated(kAcute, 1000), "a" + repeated(kAcute, 30)},
        ClusterCase{"marks on letters one after another", "", repeated("a" + repeated(kAcute, 40), 3),
                    repeated("a" + repeated(kAcute, 30), 3)},
        ClusterCase{"marks added to a letter that has some", "a" + repeated(kAcute, 20), repeated(kAcute, 20),
                    "a" + repeated(kAcute, 30)},
        ClusterCase{"marks outside the BMP, kept whole", "", "a" + repeated(kStem, 40), "a" + repeated(kStem, 30)}),
    NameFromWhat());

// The program's own text is shown as it is given, as a text area shows it, so that the field
// and what the program reads of it never differ.
TEST(LineField, ShowsTheProgramsOwnTextAsGiven)
{
    LineWindow w;
    w.buildAndOpen();
    const QString given = "a" + repeated(kAcute, 40);
    w.Line->setText(given.toStdString());
    EXPECT_EQ(static_cast<QLineEdit*>(w.Line->widget())->text(), given);
    EXPECT_EQ(w.Line->Text(), given.toStdString());
    w.Close();
}

void typeInto(QWidget* e, const QString& t)
{
    for (const char32_t c : t.toUcs4()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
        QApplication::sendEvent(e, &press);
    }
}

// A typed or composed write whose marks are held is still a step of Undo, as in a text area: the
// steps before it are kept, and Undo gives back the text from before it.
TEST(LineField, UndoGivesBackTheTextFromBeforeAHeldWrite)
{
    const struct {
        const char* what;
        std::function<void(QLineEdit*)> write; // after "hello" typed
        QString held; // what the field holds after the write
    } cases[] = {
        {"a mark typed on a letter that has thirty",
         [](QLineEdit* e) {
             e->insert("a" + repeated(kAcute, 30));
             typeInto(e, kAcute);
         },
         "helloa" + repeated(kAcute, 30)},
        {"a letter with forty marks composed",
         [](QLineEdit* e) {
             QInputMethodEvent commit;
             commit.setCommitString("a" + repeated(kAcute, 40));
             QApplication::sendEvent(e, &commit);
         },
         "helloa" + repeated(kAcute, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineWindow w;
        w.buildAndOpen();
        auto* edit = static_cast<QLineEdit*>(w.Line->widget());
        typeInto(edit, "hello");
        // a step of its own: the field joins what is typed in a row into one
        edit->home(false);
        edit->end(false);
        c.write(edit);
        EXPECT_EQ(edit->text(), c.held);
        edit->undo();
        EXPECT_EQ(edit->text(), "hello");
        EXPECT_EQ(w.Line->Text(), edit->text().toStdString());
        w.Close();
    }
}

// What the user writes is held, not the program's own text beside it: a letter the program gave
// forty marks keeps them when a letter is typed or pasted after it, as in a text area.
TEST(LineField, WritingKeepsTheProgramsOwnMarks)
{
    const QString given = "a" + repeated(kAcute, 40);
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.what);
        LineWindow w;
        w.buildAndOpen();
        auto* edit = static_cast<QLineEdit*>(w.Line->widget());
        w.Line->setText(given.toStdString());
        edit->end(false);
        way.write(edit, "x");
        EXPECT_EQ(edit->text(), given + "x");
        EXPECT_EQ(w.Line->Text(), (given + "x").toStdString());
        w.Close();
    }
}

// Written between two letters, the held text goes where it was written, and the cursor after
// what was kept of it (an assistive tool's write moves it to the end, as the toolkit does).
TEST(LineField, AWriteBetweenTwoLettersIsHeldWhereItWasWritten)
{
    for (const auto& way : kWays) {
        const std::string what = way.what;
        if (what == "assistive value") // writes at the end
            continue;
        SCOPED_TRACE(what);
        LineWindow w;
        w.buildAndOpen();
        auto* edit = static_cast<QLineEdit*>(w.Line->widget());
        w.Line->setText("XY");
        edit->setCursorPosition(1);
        way.write(edit, "a" + repeated(kAcute, 40) + "b");
        const QString held = "Xa" + repeated(kAcute, 30) + "bY";
        EXPECT_EQ(edit->text(), held);
        EXPECT_EQ(edit->cursorPosition(), what.starts_with("assistive") ? held.size() : 33);
        w.Close();
    }
}

} // namespace
