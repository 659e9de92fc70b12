// A long text written into the problem report's description through the accessibility
// interface, as a screen reader or voice input writes it: the longest time the window went
// without answering (the longest gap between the ticks of a 10 ms timer) from the write until
// a second after it, then the same for one Undo, and whether that Undo gave back the text from
// before. Run by text_area_write.sh, which ends a run that does not finish.
//
// Usage: text_area_write set|insert|replace CHARS [lines]

#include "catalogue/Mainwin.h"
#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Window.h"
#include "mail/signalerprobleme.h"
#include "support/ProgramHarness.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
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

// Lines of words as a pasted log, or the same words on one line.
QString text(int chars, bool lines)
{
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
    const bool lines = argc > 3 && std::string(argv[3]) == "lines";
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

    const QString written = text(chars, lines);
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

    std::printf("%-7s %8d chars %-8s  write: longest gap %6lld ms, %6lld chars held  undo: longest gap %6lld ms, "
                "text before %s\n",
                kind.c_str(), chars, lines ? "lines" : "one line", static_cast<long long>(writeGap),
                static_cast<long long>(held), static_cast<long long>(undoGap), restored ? "back" : "NOT back");
    harness::stop();
    return 0;
}
