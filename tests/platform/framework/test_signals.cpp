#include "support/CaseName.h"
#include "support/EventPump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

struct HeldCase {
    const char* what;
    const char* stage; // lunavelt_signal_program's
    int first; // sent once the event loop runs, 0 for none
    std::vector<int> whileHeld;
};

// The runtime held where a quit cannot finish: a start that does not return, a quit waiting on a
// box nobody answers, a teardown that does not return. Termination signals were swallowed there
// (each one only asked for a quit again), so only SIGKILL ended the program.
const HeldCase kHeld[] = {
    {"a start that does not return", "start", 0, {SIGTERM, SIGINT}},
    {"a quit asked for by a signal that waits on a box", "box", SIGTERM, {SIGHUP}},
    {"a quit asked for by the program that waits on a box", "own-box", 0, {SIGINT}},
    {"a teardown that does not return", "teardown", 0, {SIGTERM}},
    {"a teardown that waits on a box", "teardown-box", 0, {SIGTERM}},
    {"the process going on after the teardown", "after", 0, {SIGHUP}},
};

// The runtime run as a program's main (lunavelt_signal_program), and the signals sent to it.
class SignalProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.insert(name, m_home.path());
        m_program.setProcessEnvironment(env);
        // as from a terminal: a runner that ignores these signals would hand that on
        m_program.setChildProcessModifier([] {
            for (const int s : {SIGTERM, SIGHUP, SIGINT})
                ::signal(s, SIG_DFL);
        });
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    bool said(const char* word)
    {
        return harness::pumpUntil([&] {
                   m_output += m_program.readAllStandardOutput().toStdString();
                   return m_output.find(std::string(word) + "\n") != std::string::npos ||
                       m_program.state() == QProcess::NotRunning;
               }) &&
            m_output.find(std::string(word) + "\n") != std::string::npos;
    }

    // Sent once the last one sent was taken off the pending set, so two are never merged into one.
    void send(int signal)
    {
        ASSERT_NO_FATAL_FAILURE(waitTaken());
        ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), signal), 0);
    }

    void waitTaken()
    {
        const QString status = QString("/proc/%1/status").arg(m_program.processId());
        ASSERT_TRUE(harness::pumpUntil([&] {
            QFile f(status);
            if (!f.open(QIODevice::ReadOnly))
                return true;
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("ShdPnd:"))
                    return line.mid(7).trimmed().toULongLong(nullptr, 16) == 0;
            return true;
        }));
    }

    QTemporaryDir m_home;
    QProcess m_program;
    std::string m_output;
};

class SignalWhileHeld : public SignalProgram, public ::testing::WithParamInterface<HeldCase> { };

TEST_P(SignalWhileHeld, EndsTheProgramAtOnce)
{
    const HeldCase& c = GetParam();
    m_program.start(LUNAVELT_SIGNAL_PROGRAM, {c.stage});
    ASSERT_TRUE(m_program.waitForStarted());
    if (c.first) {
        ASSERT_TRUE(said("ready")) << m_output;
        ASSERT_NO_FATAL_FAILURE(send(c.first));
    }
    ASSERT_TRUE(said("held")) << m_output;
    for (const int signal : c.whileHeld) {
        ASSERT_EQ(m_program.state(), QProcess::Running) << "ended before its last signal";
        ASSERT_NO_FATAL_FAILURE(send(signal));
    }
    // one that no box holds is ended only once it has gone on for seconds
    ASSERT_TRUE(harness::pumpUntil([this] { return m_program.state() == QProcess::NotRunning; }, 30000))
        << "only a kill ends it";
    // ended by a signal it was sent while held, as the shell that sent it expects. Not always
    // the last: a signal leaves the pending set before its handler runs, so the next one sent can
    // run its handler on another thread first and be the one that asked for the quit.
    EXPECT_EQ(m_program.exitStatus(), QProcess::CrashExit);
    EXPECT_NE(std::find(c.whileHeld.begin(), c.whileHeld.end(), m_program.exitCode()), c.whileHeld.end())
        << "ended by " << m_program.exitCode();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileHeld, ::testing::ValuesIn(kHeld), NameFromWhat());

struct QuitCase {
    const char* what;
    std::vector<int> sent;
    bool oneByOne; // each sent once the last was taken; else all sent together
    const char* stage = "run"; // lunavelt_signal_program's
};

// What a logout sends (logind's SIGTERM, then SIGHUP to the session's processes) and Ctrl+C
// pressed twice: the second signal came while the first's quit was still on its way, was taken
// for a held quit, and killed the program before it had saved anything. A teardown slowed by a
// busy machine, with no box up, was taken for a held quit too.
const QuitCase kQuits[] = {
    {"SIGTERM and SIGHUP together, as a logout sends them", {SIGTERM, SIGHUP}, false},
    {"SIGHUP and SIGTERM together", {SIGHUP, SIGTERM}, false},
    {"SIGTERM then SIGHUP once the first was taken", {SIGTERM, SIGHUP}, true},
    {"SIGINT twice", {SIGINT, SIGINT}, true},
    {"SIGTERM alone", {SIGTERM}, true},
    {"SIGTERM and SIGHUP together with a slow teardown", {SIGTERM, SIGHUP}, false, "slow-teardown"},
    {"SIGINT twice with a slow teardown", {SIGINT, SIGINT}, true, "slow-teardown"},
};

class SignalsWhileQuitting : public SignalProgram, public ::testing::WithParamInterface<QuitCase> { };

TEST_P(SignalsWhileQuitting, EndAsQuitDoes)
{
    const QuitCase& c = GetParam();
    m_program.start(LUNAVELT_SIGNAL_PROGRAM, {c.stage});
    ASSERT_TRUE(m_program.waitForStarted());
    ASSERT_TRUE(said("ready")) << m_output;
    for (const int signal : c.sent) {
        if (c.oneByOne)
            ASSERT_NO_FATAL_FAILURE(send(signal));
        else
            ASSERT_EQ(::kill(static_cast<pid_t>(m_program.processId()), signal), 0);
    }
    ASSERT_TRUE(harness::pumpUntil([this] { return m_program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(m_home.filePath("saved"))) << "the window's close did not save";
    // the socket that brings the program forward went with it; the lock file stays by design
    EXPECT_EQ(QDir(m_home.path()).entryList({"Lunavelt-*"}, QDir::AllEntries | QDir::System), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsWhileQuitting, ::testing::ValuesIn(kQuits), NameFromWhat());

struct DecodingCase {
    const char* what;
    const char* stage; // lunavelt_signal_program's
    int signal; // 0: the program quits by itself
};

// A quit waited for every decode under way, and a decode could not be stopped: a picture at the
// pixel cap with thousands of empty scans held the quit for minutes, its windows gone.
const DecodingCase kDecoding[] = {
    {"the program's own quit", "decoding-quit", 0},
    {"SIGTERM", "decoding", SIGTERM},
    {"SIGINT", "decoding", SIGINT},
};

class QuitWhileDecoding : public SignalProgram, public ::testing::WithParamInterface<DecodingCase> { };

TEST_P(QuitWhileDecoding, EndsWithoutWaitingForTheDecode)
{
    const DecodingCase& c = GetParam();
    m_program.start(LUNAVELT_SIGNAL_PROGRAM, {c.stage});
    ASSERT_TRUE(m_program.waitForStarted());
    ASSERT_TRUE(said("ready")) << m_output;
    if (c.signal) {
        ASSERT_NO_FATAL_FAILURE(send(c.signal));
    }
    ASSERT_TRUE(harness::pumpUntil([this] { return m_program.state() == QProcess::NotRunning; }))
        << "the quit waits for the decode";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << "ended by a held quit's signal";
    EXPECT_EQ(m_program.exitCode(), 0);
    m_output += m_program.readAllStandardOutput().toStdString();
    EXPECT_EQ(m_output.find("decoded"), std::string::npos) << "a dropped decode was delivered";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitWhileDecoding, ::testing::ValuesIn(kDecoding), NameFromWhat());

} // namespace
