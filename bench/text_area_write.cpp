// A long text written into the problem report's description through the accessibility
// interface, as a screen reader or voice input writes it: the longest time the window went
// without answering (the longest gap between the ticks of a 10 ms timer) from the write until
// a second after it, then the same for one Undo, and whether that Undo gave back the text from
// before, and the same for a key typed at the end after the Undo is redone. Run by
// text_area_write.sh, which ends a run that does not finish.
//
// Usage: text_area_write set|insert|replace CHARS [lines|oneline|marks|stacks]
//   marks: one letter followed by combining accents, the costliest text to lay out
//   stacks: letters each under 30 accents, the most a text area keeps on one

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Window.h"
#include "mail/signalerprobleme.h"
#include "support/ProgramHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Lines of words as a pasted log, the same words on one line, or letters under marks.
QString text(int chars, const std::string& shape)
{
    if (shape == "marks")
        return u'a' + QString(chars - 1, QChar(0x0301));
    if (shape == "stacks") { // as many marks on each letter as a text area keeps
        QString out;
        while (out.size() < chars)
            out += u'a' + QString(30, QChar(0x0301));
        out.truncate(chars);
        return out;
    }
    const bool lines = shape == "lines";
    const QString line = QStringLiteral("the same words again and again until the line ends");
    QString out;
    out.reserve(chars + line.size() + 1);
    while (out.size() < chars)
        out += line + (lines ? u'\n' : u' ');
    out.truncate(chars);
    return out;
}

// Runs what from the event loop and returns the longest gap between the ticks from then until a
// second after it returned.
qint64 longestGap(const std::function<void()>& what)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 gap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        const qint64 now = clock.elapsed();
        gap = std::max(gap, now - lastTick);
        lastTick = now;
    });
    ticks.start(10);
    bool done = false;
    QTimer::singleShot(20, &ticks, [&] {
        what();
        done = true;
    });
    harness::pumpUntil([&] { return done; }, 600000);
    harness::pumpFor(1000);
    return std::max(gap, clock.elapsed() - lastTick);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string kind = argc > 2 ? argv[1] : "";
    const int chars = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string shape = argc > 3 ? argv[3] : "oneline";
    if ((kind != "set" && kind != "insert" && kind != "replace") || chars <= 0) {
        std::fprintf(stderr, "usage: text_area_write set|insert|replace CHARS [lines]\n");
        return 2;
    }

    QTemporaryDir root;
    std::vector<std::string> messages;
    if (!root.isValid() || !harness::prepare(root.path().toStdString(), &messages, nullptr))
        return 1;
    {
        // French, so no assistant opens
        std::ofstream prefs((root.path() + "/home/.config/com.tallowmarch.checkpref.plist").toStdString(),
                            std::ios::binary | std::ios::trunc);
        prefs.write("\x06update\x06"
                    "French\x00",
                    15);
    }
    harness::start();
    harness::pumpFor(1500);
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = static_cast<class signalerprobleme*>(fw::Window::liveInstance(typeid(class signalerprobleme)));
    if (!w)
        return 1;
    auto* edit = static_cast<QPlainTextEdit*>(w->EditField1->widget());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    if (!a || !a->editableTextInterface())
        return 1;
    const QString before = QStringLiteral("ab");
    w->EditField1->setText(before.toStdString());
    harness::pumpFor(200);

    const QString written = text(chars, shape);
    const qint64 writeGap = longestGap([&] {
        if (kind == "set")
            a->setText(QAccessible::Value, written);
        else if (kind == "insert")
            a->editableTextInterface()->insertText(1, written);
        else
            a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(), written);
    });
    const qsizetype held = edit->toPlainText().size();
    const qint64 undoGap = longestGap([edit] { edit->undo(); });
    const bool restored = edit->toPlainText() == before;
    edit->redo();
    harness::pumpFor(200);
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    const qint64 keyGap = longestGap([edit] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(edit, &release);
    });

    std::printf("%-7s %8d chars %-8s  write: longest gap %6lld ms, %6lld chars held  undo: longest gap %6lld ms, "
                "text before %s  key: longest gap %6lld ms\n",
                kind.c_str(), chars, shape.c_str(), static_cast<long long>(writeGap), static_cast<long long>(held),
                static_cast<long long>(undoGap), restored ? "back" : "NOT back", static_cast<long long>(keyGap));
    harness::stop();
    return 0;
}
