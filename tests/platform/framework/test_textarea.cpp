// What assistive technology writes into a bounded text area (a value set, an insertion, a
// replacement) is cut to the bound before the document holds it, a pair of surrogates kept
// whole, and one Undo gives back the text from before the write.

#include "support/CaseName.h"

#include "framework/Controls.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

namespace {

constexpr int kBound = 10;

class AreaWindow : public fw::Window {
public:
    std::unique_ptr<fw::EditField> Area;

protected:
    void Layout() override { setSize(300, 200); }
    void CreateControls() override
    {
        Area = std::make_unique<fw::EditField>(this, true);
        Area->setBounds(10, 10, 280, 180);
        Area->setMaxLength(kBound);
    }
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

} // namespace
