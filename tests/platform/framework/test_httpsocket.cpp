/*
 * Checks fw::HTTPSocket against a local test server in three ways: a blocking Get that returns the
 * body within a time-out, a Query that answers later through a callback, and a Get into a
 * FolderItem that downloads and raises Connected, ReceiveProgress, DownloadComplete or Error.
 * TestServer serves whole, unsized, cut, trickling, stalled, redirecting and paired bodies, and
 * the stalled ones wait for release(). HTTPSocketTest gives each test a fresh temporary folder,
 * server and refusing port, and a Recorder keeps a download's events in order. Downloads and
 * queries report from the event loop, so the tests pump it with harness::pumpUntil or pumpFor.
 */
#include "framework/FolderItem.h"
#include "framework/HTTPSocket.h"

#include "support/EventPump.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fw::HTTPSocket;

// Every byte value, NULs included, and no period short enough to hide a misplaced block.
std::string makeBlob(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + (i >> 9) * 7 + seed) & 0xFF);
    return s;
}

// At 307217 bytes it is more than a query takes without a raised cap, and not a round size, so a
// short or padded copy shows.
const std::string kBlob = makeBlob(300 * 1024 + 17, 1);
// It has another seed and size, so the two pair downloads cannot pass for each other.
const std::string kOtherBlob = makeBlob(200 * 1024 + 3, 99);

// A file that cannot be opened reads as an empty string, since the stream yields no characters.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed when this statement ends, and the file is
// complete before the caller goes on.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Hidden names are listed too, so a leftover temporary file still counts even if it is hidden.
std::vector<std::string> entries(const QString& dir)
{
    std::vector<std::string> names;
    for (const QString& n : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        names.push_back(n.toStdString());
    return names;
}

// The test server with the socket tests' paths. Stalled responses wait for release().
class TestServer : public HttpTestServer {
public:
    // Routes are registered once, when the server is made.
    TestServer() { routes(); }
    // stop() runs in the destructor's body, before the mutex, condition variable and refusing port
    // used by the route handlers are destroyed.
    ~TestServer() { stop(); }

    // How many stalled bodies went on after their release.
    std::atomic<int> restsSent{0};

private:
    // Both halves of the pair wait here until both have sent their first half.
    bool meetOtherHalf()
    {
        // Each call counts one arrival and wakes the other waiter, then waits up to 10 seconds for
        // the count to reach 2; false means the partner never came. The count is never reset, so
        // any later call on this server passes at once.
        std::unique_lock<std::mutex> lock(m_pairMutex);
        ++m_pairArrived;
        m_pairCv.notify_all();
        return m_pairCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_pairArrived >= 2; });
    }

    void sendHalvesOfPair(httplib::Response& res, const std::string& body)
    {
        // The provider is first called at offset 0 and writes the first half; its next call waits
        // for the other route before writing the rest. For kBlob's 307217 bytes that is 153608
        // bytes, then 153609. The body is captured by value, so it lives as long as the provider.
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                     const size_t half = body.size() / 2;
                                     if (offset == 0)
                                         return sink.write(body.data(), half);
                                     if (!meetOtherHalf())
                                         return false; // cut: the two were not running together
                                     return sink.write(body.data() + half, body.size() - half);
                                 });
    }

    // Sets what each path answers; the tests compare against these exact bodies, statuses and
    // headers.
    void routes()
    {
        const std::string binary = "application/octet-stream";
        serve("/text", {Reply::Whole, "1.2.3"});
        // 300 ms is long enough that a zero-delay timer would fire if a blocking query ran the
        // event loop while it waited.
        handle("/slow-text", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("slow", "text/plain");
        });
        serve("/missing", {Reply::NotFound, "not here"});
        // Sized, with an extra header that the download test reads back without regard to case.
        serve("/blob", {.reply = Reply::Whole, .body = kBlob, .type = binary, .headers = {{"X-Kind", "blob"}}});
        // Sent without a length, in chunks of 40000 bytes, so every progress report gives a total
        // of 0.
        serve("/chunked", {.reply = Reply::Whole, .body = kBlob, .type = binary, .sized = false, .chunk = 40000});
        // announces the whole blob, sends half, then drops the connection
        serve("/cut", {.reply = Reply::Dropped, .body = kBlob, .type = binary});
        // a byte every 50 ms, a few hundred of them, as a server that trickles keeps a reader waiting
        serve("/trickle", {.reply = Reply::Trickle, .body = std::string(400, 't'), .sized = false, .everyMs = 50});
        // "partial", then nothing until released, then the rest
        handle("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // The length of 12 is "partial" plus "-rest". The second call holds the server thread
            // in waitForRelease until release(), and restsSent counts only once the rest has been
            // written.
            res.set_content_provider(12, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write("partial", 7);
                waitForRelease();
                const bool written = sink.write("-rest", 5);
                ++restsSent;
                return written;
            });
        });
        // /hops/N redirects N times before answering; the tests expect five hops to arrive and six
        // to fail.
        handle(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            if (left > 0) {
                res.set_redirect("/hops/" + std::to_string(left - 1));
                return;
            }
            res.set_header("X-Final", "yes");
            res.set_content("arrived", "text/plain");
        });
        handle("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
            // A redirect from http to ftp, to check that a redirect is held to the same schemes as
            // the first address.
            res.set_redirect("ftp://127.0.0.1:" + std::to_string(port()) + "/text");
        });
        handle("/to-closed",
               [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(m_refusing.url("/text")); });
        handle("/pair/a", [this](const httplib::Request&, httplib::Response& res) { sendHalvesOfPair(res, kBlob); });
        handle("/pair/b",
               [this](const httplib::Request&, httplib::Response& res) { sendHalvesOfPair(res, kOtherBlob); });
    }

    // The server's own refusing port, apart from the fixture's, used for /to-closed.
    RefusingPort m_refusing;
    std::mutex m_pairMutex;
    std::condition_variable m_pairCv;
    // Guarded by m_pairMutex and shared by the two pair routes.
    int m_pairArrived = 0;
};

// What a download reported, in order.
struct Recorder {
    // The names of the events, in the order they were raised.
    std::vector<std::string> events;
    // The received and total bytes of each ReceiveProgress.
    std::vector<std::pair<int32_t, int32_t>> progress;
    // The data of every progress event joined together, which the tests compare with the body.
    std::string newData;
    std::string url;
    std::string file;
    // Stays -1 until DownloadComplete sets it, so a missing completion shows.
    int32_t status = -1;
    int32_t errorCode = 0;
    fw::InternetHeaders headers;
    int handled = 0;
    // runs after each event is recorded, with its name
    std::function<void(const std::string&)> after;

    // Each handler goes on after note(), as real handlers do after closing a window:
    // a socket that destroyed the running handler would show here.
    void attach(HTTPSocket& s)
    {
        // Each handler stores its values before note(), so a test's after hook already sees them
        // set.
        s.Connected = [this] {
            note("connected");
            ++handled;
        };
        s.ReceiveProgress = [this](int32_t received, int32_t total, const fw::String& data) {
            progress.emplace_back(received, total);
            newData += data;
            note("progress");
            ++handled;
        };
        s.DownloadComplete = [this](const fw::String& u, int32_t st, const fw::InternetHeaders& h,
                                    const fw::FolderItem& f) {
            url = u;
            status = st;
            headers = h;
            file = f.NativePath();
            note("complete");
            ++handled;
        };
        s.Error = [this](int32_t code) {
            errorCode = code;
            note("error");
            ++handled;
        };
    }

    // Records first and then runs the hook, so events.back() is the event during which a test
    // disconnected, deleted the socket or started another Get.
    void note(const std::string& what)
    {
        events.push_back(what);
        if (after)
            after(what);
    }

    int count(const std::string& what) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), what));
    }
    // True once either final event has been raised.
    bool ended() const { return count("complete") + count("error") > 0; }
    bool waitEnd()
    {
        // Pumps for at most 20000 ms and returns false if neither final event came; the tests
        // ASSERT on it.
        return harness::pumpUntil([this] { return ended(); }, 20000);
    }
};

class HTTPSocketTest : public ::testing::Test {
protected:
    // QCoreApplication keeps the argc and argv it is given, so they are static and outlive it; one
    // is made only when none exists yet.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_httpsocket";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives for the whole run
        }
    }

    // Stops each test before it writes anything if the temporary folder could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A name inside this test's temporary folder, which is removed with the folder.
    std::string path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // Each test gets a fresh folder, server and refusing port, so request counts and file listings
    // start empty.
    QTemporaryDir m_dir;
    TestServer m_server;
    RefusingPort m_refusing;
};

// A lookup by name takes the first match without regard to case. A lookup by index counts from 0
// and keeps the name as it was appended, and an index out of range gives an empty string.
TEST(InternetHeadersTest, NamesMatchWithoutCaseAndKeepOrder)
{
    fw::InternetHeaders h;
    h.AppendHeader("Content-Type", "text/plain");
    h.AppendHeader("X-Dup", "first");
    h.AppendHeader("x-dup", "second");

    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(h.Value("content-TYPE"), "text/plain");
    EXPECT_EQ(h.Value("X-DUP"), "first");
    EXPECT_EQ(h.Value("Absent"), "");
    EXPECT_EQ(h.Name(2), "x-dup");
    EXPECT_EQ(h.Value(2), "second");
    EXPECT_EQ(h.Name(3), "");
    EXPECT_EQ(h.Value(-1), "");
}

// A 404 still hands back its body, with no error but marked not complete; redirects are followed,
// and an upper-case scheme is accepted.
TEST_F(HTTPSocketTest, QueryReturnsBodyWhateverTheStatus)
{
    struct Case {
        std::string url;
        std::string body;
        int32_t status;
        bool complete;
    } cases[] = {
        {m_server.url("/text"), "1.2.3", 200, true},
        {m_server.url("/missing"), "not here", 404, false},
        {m_server.url("/hops/3"), "arrived", 200, true},
        {"HTTP://127.0.0.1:" + std::to_string(m_server.port()) + "/text", "1.2.3", 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HTTPSocket s;
        // The second argument is the time-out, and each case gets a new socket.
        EXPECT_EQ(s.Get(c.url, 5), c.body);
        EXPECT_EQ(s.HTTPStatusCode(), c.status);
        EXPECT_EQ(s.ErrorCode(), 0);
        EXPECT_EQ(s.LastQueryComplete(), c.complete);
    }
}

TEST_F(HTTPSocketTest, QueryOfStalledServerGivesWhatArrivedAfterTimeout)
{
    HTTPSocket s;
    // With one second allowed, the server has sent "partial" and then stalled, so that is the
    // body, with status 200 and an error.
    EXPECT_EQ(s.Get(m_server.url("/stall"), 1), "partial");
    EXPECT_NE(s.ErrorCode(), 0);
    EXPECT_FALSE(s.LastQueryComplete());
    EXPECT_EQ(s.HTTPStatusCode(), 200);
}

// The time-out is a deadline for the whole query: bytes that keep coming do not extend it.
TEST_F(HTTPSocketTest, QueryOfATricklingServerEndsAtTheDeadline)
{
    HTTPSocket s;
    // Bytes come every 50 ms, 400 in all, so a one-second deadline ends the query with fewer than
    // 400, all of them t.
    const std::string body = s.Get(m_server.url("/trickle"), 1);
    EXPECT_NE(s.ErrorCode(), 0);
    EXPECT_FALSE(s.LastQueryComplete());
    EXPECT_LT(body.size(), 400u);
    EXPECT_EQ(body, std::string(body.size(), 't'));
}

// The query keeps a version's few bytes; a body past the cap is dropped, not held.
TEST_F(HTTPSocketTest, QueryBodyPastTheCapIsRefused)
{
    HTTPSocket s;
    // With no cap given, the 307217-byte blob is refused outright; the third argument raises the
    // cap to its size, and the whole body comes back.
    EXPECT_EQ(s.Get(m_server.url("/blob"), 5), "");
    EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorTooLarge);
    EXPECT_FALSE(s.LastQueryComplete());
    EXPECT_EQ(s.Get(m_server.url("/blob"), 5, static_cast<int64_t>(kBlob.size())), kBlob);
    EXPECT_EQ(s.ErrorCode(), 0);
}

TEST_F(HTTPSocketTest, DownloadPastItsCapEndsWithAnErrorAndKeepsTheTarget)
{
    // In both modes with a 64 KiB cap, the download ends in kErrorTooLarge, no more than the cap
    // reaches the target, safe mode keeps the old file, and no temporary file is left.
    for (const bool safe : {true, false}) {
        SCOPED_TRACE(safe ? "safe" : "plain");
        const QString dir = m_dir.filePath(safe ? "safe" : "plain");
        ASSERT_TRUE(QDir().mkpath(dir));
        const std::string target = (dir + "/target.bin").toStdString();
        writeFile(target, "old");
        HTTPSocket s;
        s.SetSafeReplace(safe);
        s.SetMaxBytes(64 * 1024);
        Recorder rec;
        rec.attach(s);
        s.Get(m_server.url("/blob"), fw::FolderItem(target));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.events.back(), "error");
        EXPECT_EQ(rec.errorCode, HTTPSocket::kErrorTooLarge);
        EXPECT_LE(readFile(target).size(), 64u * 1024);
        if (safe) {
            EXPECT_EQ(readFile(target), "old");
        }
        EXPECT_EQ(entries(dir), std::vector<std::string>{"target.bin"});
    }
}

TEST_F(HTTPSocketTest, FailedQueryIsEmptyAndTellsItFailed)
{
    // A refused port, a redirect to it, and one redirect more than are followed: each gives an
    // empty body, an error and status 0.
    for (const auto& url : {m_refusing.url("/text"), m_server.url("/to-closed"), m_server.url("/hops/6")}) {
        SCOPED_TRACE(url);
        HTTPSocket s;
        EXPECT_EQ(s.Get(url, 5), "");
        EXPECT_NE(s.ErrorCode(), 0);
        EXPECT_EQ(s.HTTPStatusCode(), 0); // not the redirect's: the last hop never answered
        EXPECT_FALSE(s.LastQueryComplete());
    }
}

TEST_F(HTTPSocketTest, QueryFetchesOnlyHttpAndHttps)
{
    const std::string port = std::to_string(m_server.port());
    // The ftp, file, schemeless and empty addresses are all refused before any request is sent.
    const std::vector<std::string> urls = {"ftp://127.0.0.1:" + port + "/text", "file:///etc/hostname",
                                           "127.0.0.1:" + port + "/text", ""};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        HTTPSocket s;
        EXPECT_EQ(s.Get(url, 2), "");
        EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
    }
    // Checked before /to-ftp, which does reach the server and is refused only at its redirect.
    EXPECT_EQ(m_server.requests(), 0);

    HTTPSocket s;
    EXPECT_EQ(s.Get(m_server.url("/to-ftp"), 2), "");
    EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
}

TEST_F(HTTPSocketTest, QueryRunsNoEventLoop)
{
    bool timerRan = false;
    // A zero-delay timer and a download's events are queued before the blocking query. Both stay
    // pending while it waits, and they run only once waitEnd pumps.
    QTimer::singleShot(0, [&] { timerRan = true; });
    HTTPSocket download;
    Recorder rec;
    rec.attach(download);
    download.Get(m_server.url("/blob"), fw::FolderItem(path("blob")));

    HTTPSocket query;
    EXPECT_EQ(query.Get(m_server.url("/slow-text"), 5), "slow");
    EXPECT_FALSE(timerRan);
    EXPECT_TRUE(rec.events.empty());

    ASSERT_TRUE(rec.waitEnd());
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(rec.count("complete"), 1);
}

// What a query answered, however it was made.
struct Answer {
    std::string body;
    int32_t status;
    int32_t errorCode;
    bool complete;
};

// The query that does not hold the caller answers exactly as the blocking one.
class QueryWithoutWaitTest : public HTTPSocketTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(QueryWithoutWaitTest, AnswersAsTheBlockingQuery)
{
    // Paths that start with a slash are on the test server; the others are used as whole
    // addresses.
    const std::string path = GetParam();
    const std::string url = path[0] == '/' ? m_server.url(path) : path;
    HTTPSocket blocking;
    // The blocking query gives the expected answer.
    const std::string body = blocking.Get(url, 1);
    const Answer expected{body, blocking.HTTPStatusCode(), blocking.ErrorCode(), blocking.LastQueryComplete()};

    HTTPSocket s;
    bool answered = false;
    Answer got{};
    s.Query(url, 1, [&](const fw::String& b) {
        answered = true;
        // The socket's state is read inside the callback, as it stands when the answer comes.
        got = {b, s.HTTPStatusCode(), s.ErrorCode(), s.LastQueryComplete()};
    });
    EXPECT_FALSE(answered) << "never from inside Query";
    ASSERT_TRUE(harness::pumpUntil([&] { return answered; }, 20000));
    EXPECT_FALSE(s.IsConnected());
    // A trickle's body depends on which bytes arrived within each one-second deadline, so only its
    // form is compared; it is then set to the expected body so the full comparison below can pass.
    if (path == "/trickle") {
        // both end at the deadline, each with the bytes of its own second
        EXPECT_EQ(got.body, std::string(got.body.size(), 't'));
        EXPECT_LT(got.body.size(), 400u);
        got.body = expected.body;
    }
    EXPECT_EQ(got.body, expected.body);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.errorCode, expected.errorCode);
    EXPECT_EQ(got.complete, expected.complete);
}

INSTANTIATE_TEST_SUITE_P(Paths, QueryWithoutWaitTest,
                         ::testing::Values("/text", "/missing", "/hops/3", "/hops/6", "/stall", "/trickle", "/blob",
                                           "/to-ftp", "file:///etc/hostname"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// While the server keeps the query waiting, timers fire and other transfers go on; the
// answer comes after them, at the deadline.
TEST_F(HTTPSocketTest, QueryLetsTheEventLoopServeWhileTheServerIsSilent)
{
    // Runs a query on the stall with two seconds allowed, then a timer and a download. The
    // download completes and the timer fires while the query is still connected and unanswered.
    HTTPSocket query;
    bool answered = false;
    bool timerBeforeAnswer = false;
    query.Query(m_server.url("/stall"), 2, [&](const fw::String& body) {
        answered = true;
        EXPECT_EQ(body, "partial");
    });
    QTimer::singleShot(0, [&] { timerBeforeAnswer = !answered; });
    HTTPSocket download;
    Recorder rec;
    rec.attach(download);
    download.Get(m_server.url("/blob"), fw::FolderItem(path("blob")));
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(rec.count("complete"), 1);
    EXPECT_TRUE(timerBeforeAnswer);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(query.IsConnected());
    ASSERT_TRUE(harness::pumpUntil([&] { return answered; }, 10000));
    EXPECT_EQ(query.ErrorCode(), 28); // timed out
}

// A query given up, or whose socket ends, never answers; one may end its socket in its answer.
TEST_F(HTTPSocketTest, QueryStoppedNeverAnswers)
{
    // Counts answers across all three queries; only the one on /text may answer.
    int answers = 0;
    {
        HTTPSocket s;
        s.Query(m_server.url("/stall"), 5, [&](const fw::String&) { ++answers; });
        // Waits until the server has the request, so Disconnect stops a query already in flight.
        ASSERT_TRUE(harness::pumpUntil([&] { return m_server.requests() == 1; }));
        s.Disconnect();
        EXPECT_FALSE(s.IsConnected());
        // A new query on the same socket, which is destroyed at the end of this block before it
        // can answer.
        s.Query(m_server.url("/stall"), 5, [&](const fw::String&) { ++answers; });
    }
    auto owned = std::make_unique<HTTPSocket>();
    owned->Query(m_server.url("/text"), 5, [&](const fw::String& body) {
        EXPECT_EQ(body, "1.2.3");
        ++answers;
        // Destroys the socket from inside its own answer; the pump below ends once this has run.
        owned.reset();
    });
    ASSERT_TRUE(harness::pumpUntil([&] { return owned == nullptr; }));
    // Leaves time for any late answer from the destroyed sockets to show.
    harness::pumpFor(100);
    EXPECT_EQ(answers, 1);
}

// A download kept alive by a trickle ends all the same: by its deadline, or as too slow.
TEST_F(HTTPSocketTest, TricklingDownloadEndsAtItsDeadlineOrItsMinimumRate)
{
    // One case ends at a one-second deadline with no minimum rate. The other sets a minimum of
    // 1000 bytes, far above the trickle's 20 bytes a second.
    struct Case {
        const char* name;
        int deadline;
        int64_t rateBytes;
    } cases[] = {{"deadline", 1, 0}, {"minimum rate", 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPSocket s;
        s.SetSafeReplace(true);
        s.SetTimeout(5); // a byte every 50 ms: never idle
        s.SetDeadline(c.deadline);
        s.SetMinimumRate(c.rateBytes, 1);
        writeFile(path("target"), "old");
        Recorder rec;
        rec.attach(s);
        s.Get(m_server.url("/trickle"), fw::FolderItem(path("target")));
        // 5000 ms is well short of the 20 seconds the whole trickle takes, so an end within it
        // comes from the deadline or the rate.
        ASSERT_TRUE(harness::pumpUntil([&] { return rec.ended(); }, 5000));
        EXPECT_EQ(rec.events.back(), "error");
        EXPECT_EQ(rec.errorCode, HTTPSocket::kErrorIncomplete);
        // Safe replace keeps the old target when the download ends in an error.
        EXPECT_EQ(readFile(path("target")), "old");
        EXPECT_LT(rec.newData.size(), 400u);
    }
}

TEST_F(HTTPSocketTest, DownloadWritesBodyAndReportsProgressInOrder)
{
    const std::string target = path("target.bin");
    writeFile(target, "an older file of that name");
    HTTPSocket s;
    Recorder rec;
    rec.attach(s);
    const std::string url = m_server.url("/blob");

    // Get returns before any event is raised, but the target already exists and is empty.
    s.Get(url, fw::FolderItem(target));
    EXPECT_TRUE(rec.events.empty()) << "raised from inside Get";
    EXPECT_TRUE(fw::FolderItem(target).Exists());
    EXPECT_EQ(fw::FolderItem(target).Length(), 0);

    ASSERT_TRUE(rec.waitEnd());
    ASSERT_GE(rec.events.size(), 3u);
    EXPECT_EQ(rec.events.front(), "connected");
    EXPECT_EQ(rec.count("connected"), 1);
    EXPECT_EQ(rec.events.back(), "complete");
    EXPECT_EQ(rec.count("complete"), 1);
    ASSERT_FALSE(rec.progress.empty());
    // Received bytes must rise with each report, each report must give the blob's size as its
    // total, and the last must reach it.
    int32_t previous = 0;
    for (const auto& p : rec.progress) {
        EXPECT_GT(p.first, previous);
        EXPECT_EQ(p.second, static_cast<int32_t>(kBlob.size()));
        previous = p.first;
    }
    EXPECT_EQ(rec.progress.back().first, static_cast<int32_t>(kBlob.size()));
    // EXPECT_TRUE on the comparison keeps a failure from printing both 300 KiB strings.
    EXPECT_TRUE(rec.newData == kBlob);
    EXPECT_TRUE(readFile(target) == kBlob);

    EXPECT_EQ(rec.url, url);
    EXPECT_EQ(rec.file, target);
    EXPECT_EQ(rec.status, 200);
    EXPECT_EQ(rec.headers.Value("x-kind"), "blob");
    // Header names are matched without regard to case.
    EXPECT_EQ(rec.headers.Value("CONTENT-LENGTH"), std::to_string(kBlob.size()));
    EXPECT_EQ(s.BytesReceived64(), static_cast<int64_t>(kBlob.size()));
    EXPECT_EQ(s.TotalBytes64(), static_cast<int64_t>(kBlob.size()));
    EXPECT_EQ(s.ErrorCode(), 0);
    EXPECT_TRUE(s.LastQueryComplete());
    // The socket is no longer connected once the download is complete.
    EXPECT_FALSE(s.IsConnected());
}

// An unsized body still completes whole, with every progress total 0.
TEST_F(HTTPSocketTest, DownloadWithoutLengthReportsTotalZero)
{
    const std::string target = path("chunked.bin");
    HTTPSocket s;
    Recorder rec;
    rec.attach(s);
    s.Get(m_server.url("/chunked"), fw::FolderItem(target));
    ASSERT_TRUE(rec.waitEnd());

    EXPECT_EQ(rec.events.back(), "complete");
    ASSERT_FALSE(rec.progress.empty());
    for (const auto& p : rec.progress)
        EXPECT_EQ(p.second, 0);
    EXPECT_TRUE(readFile(target) == kBlob);
    EXPECT_TRUE(s.LastQueryComplete());
}

// Plain mode hands over whatever arrived once the connection stood; safe replace
// touches the target only for a whole 2xx body.
TEST_F(HTTPSocketTest, DownloadOutcomes)
{
    // Each case writes this old content first, so a kept target shows.
    const std::string old = "the catalogue we must not lose";
    const std::string half = kBlob.substr(0, kBlob.size() / 2);
    struct Case {
        const char* path;
        bool safe;
        int timeout;
        const char* event;
        int32_t codeOrStatus; // Error code, or DownloadComplete's status
        std::string content;
        bool failed; // ErrorCode() tells it failed
    } cases[] = {
        {"/blob", false, 80, "complete", 200, kBlob, false},
        {"/cut", false, 80, "complete", 200, half, true},
        {"/missing", false, 80, "complete", 404, "not here", false},
        {"/stall", false, 1, "complete", 200, "partial", true},
        {"/blob", true, 80, "complete", 200, kBlob, false},
        {"/chunked", true, 80, "complete", 200, kBlob, false},
        {"/cut", true, 80, "error", HTTPSocket::kErrorIncomplete, old, true},
        {"/missing", true, 80, "error", HTTPSocket::kErrorHTTPStatus, old, true},
        {"/stall", true, 1, "error", HTTPSocket::kErrorIncomplete, old, true},
    };
    // Each case has its own folder, numbered by n, so the folder listing sees only that case's
    // files.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.safe ? " safe" : " plain"));
        const QString dir = m_dir.filePath(QString::number(n++));
        ASSERT_TRUE(QDir().mkpath(dir));
        const std::string target = (dir + "/target.bin").toStdString();
        writeFile(target, old);

        HTTPSocket s;
        s.SetSafeReplace(c.safe);
        s.SetTimeout(c.timeout);
        Recorder rec;
        rec.attach(s);
        s.Get(m_server.url(c.path), fw::FolderItem(target));
        // Right after Get, plain mode has already emptied the target, while safe mode has not
        // touched it.
        EXPECT_EQ(readFile(target), c.safe ? old : "");
        ASSERT_TRUE(rec.waitEnd());

        EXPECT_EQ(rec.count("complete") + rec.count("error"), 1);
        EXPECT_EQ(rec.events.back(), c.event);
        // An error case compares the error code, and a complete case compares the HTTP status.
        EXPECT_EQ(rec.events.back() == "error" ? rec.errorCode : rec.status, c.codeOrStatus);
        EXPECT_TRUE(readFile(target) == c.content) << readFile(target).size() << " bytes";
        EXPECT_EQ(entries(dir), std::vector<std::string>{"target.bin"});
        // Complete only when the whole blob arrived; a cut or stalled body is not complete, even
        // when it is handed over.
        EXPECT_EQ(s.LastQueryComplete(), c.content == kBlob);
        EXPECT_EQ(s.ErrorCode() != 0, c.failed);
    }
}

// The check is given the downloaded body before the target is replaced. Refusing it ends in
// kErrorRejected and leaves the old file; accepting it lets the replace go on.
TEST_F(HTTPSocketTest, TheReplaceCheckSeesTheWholeBodyAndMayKeepTheTarget)
{
    const std::string old = "the catalogue we must not lose";
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        const QString dir = m_dir.filePath(accept ? "accepted" : "refused");
        ASSERT_TRUE(QDir().mkpath(dir));
        const std::string target = (dir + "/target.bin").toStdString();
        writeFile(target, old);

        HTTPSocket s;
        s.SetSafeReplace(true);
        std::string seen;
        // Reads the file the check is given, which must already hold the whole body.
        s.SetReplaceCheck([&](const fw::FolderItem& body) {
            seen = readFile(body.NativePath());
            return accept;
        });
        Recorder rec;
        rec.attach(s);
        s.Get(m_server.url("/blob"), fw::FolderItem(target));
        ASSERT_TRUE(rec.waitEnd());

        EXPECT_TRUE(seen == kBlob) << seen.size() << " bytes seen by the check";
        EXPECT_EQ(rec.events.back(), accept ? "complete" : "error");
        if (!accept) {
            EXPECT_EQ(rec.errorCode, HTTPSocket::kErrorRejected);
        }
        EXPECT_TRUE(readFile(target) == (accept ? kBlob : old));
        EXPECT_EQ(entries(dir), std::vector<std::string>{"target.bin"}) << "no temporary file left";
    }
}

// Another run of the program sweeping a shared downloads folder at its start removed a download
// still on its way: the rest went to a deleted file and the download failed at its rename.
TEST_F(HTTPSocketTest, ASweepLeavesADownloadOnItsWayWhole)
{
    const QString dir = m_dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(dir));
    const std::string target = (dir + "/Tool.dmg").toStdString();
    HTTPSocket s;
    s.SetSafeReplace(true);
    s.SetTimeout(80);
    int sweptAtCheck = -1;
    // The sweep runs from inside the check, while the finished body waits to replace the target;
    // it must remove nothing.
    s.SetReplaceCheck([&](const fw::FolderItem&) {
        sweptAtCheck = fw::removeStaleTemporaryFiles(fw::FolderItem(dir.toStdString()));
        return true;
    });
    Recorder rec;
    rec.attach(s);
    s.Get(m_server.url("/stall"), fw::FolderItem(target));
    // Waits until "partial" has arrived, so the download is under way with its first part written.
    ASSERT_TRUE(harness::pumpUntil([&] { return rec.newData == "partial" || rec.ended(); }));
    ASSERT_FALSE(rec.ended());
    // The target was never written, so the one entry is the download's own temporary file.
    ASSERT_EQ(entries(dir).size(), 1u);

    // A sweep while the download is stalled removes nothing and leaves that file in place.
    EXPECT_EQ(fw::removeStaleTemporaryFiles(fw::FolderItem(dir.toStdString())), 0);
    EXPECT_EQ(entries(dir).size(), 1u);
    // Lets the server send the rest of the body.
    m_server.release();
    ASSERT_TRUE(rec.waitEnd());
    EXPECT_EQ(sweptAtCheck, 0) << "the body was swept while it was being checked";
    EXPECT_EQ(rec.events.back(), "complete") << rec.errorCode;
    // The target holds both parts, and it is the only entry left.
    EXPECT_EQ(readFile(target), "partial-rest");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"Tool.dmg"});
}

TEST_F(HTTPSocketTest, DownloadThatCannotConnectRaisesError)
{
    struct Case {
        std::string url;
        int32_t code; // 0: any code but 1
    } cases[] = {
        {m_refusing.url("/blob"), 0},
        {m_server.url("/to-closed"), 0},
        {m_server.url("/hops/6"), 0},
        {m_server.url("/to-ftp"), HTTPSocket::kErrorURLRefused},
    };
    // Each of these downloads fails before it reaches a body, so each raises one error and no
    // progress or completion. The error is never the uncreatable-target one, since the target's
    // folder exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HTTPSocket s;
        Recorder rec;
        rec.attach(s);
        s.Get(c.url, fw::FolderItem(path("unreached")));
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.count("error"), 1);
        EXPECT_EQ(rec.count("complete"), 0);
        EXPECT_EQ(rec.count("progress"), 0);
        if (c.code) {
            EXPECT_EQ(rec.errorCode, c.code);
        }
        EXPECT_NE(rec.errorCode, 0);
        EXPECT_NE(rec.errorCode, HTTPSocket::kErrorTargetNotCreatable);
    }
}

TEST_F(HTTPSocketTest, DownloadOfOtherSchemesTouchesNothing)
{
    const std::string port = std::to_string(m_server.port());
    const std::string target = path("kept.txt");
    const std::vector<std::string> urls = {"ftp://127.0.0.1:" + port + "/blob", "file:///etc/hostname",
                                           "127.0.0.1:" + port + "/blob"};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        writeFile(target, "kept");
        HTTPSocket s;
        Recorder rec;
        rec.attach(s);
        s.Get(url, fw::FolderItem(target));
        // Unlike an uncreatable target, this error comes from the event loop, after Get has
        // returned.
        EXPECT_TRUE(rec.events.empty()) << "raised from inside Get";
        ASSERT_TRUE(rec.waitEnd());
        EXPECT_EQ(rec.events, std::vector<std::string>{"error"});
        EXPECT_EQ(rec.errorCode, HTTPSocket::kErrorURLRefused);
        // The target is left as it was.
        EXPECT_EQ(readFile(target), "kept");
    }
    EXPECT_EQ(m_server.requests(), 0);
}

// Unlike every other failure, it is raised inside Get: the caller's code after Get comes after it.
TEST_F(HTTPSocketTest, UncreatableTargetRaisesErrorOneInsideGet)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("a folder")));
    for (const bool safe : {false, true}) {
        // There are two targets that cannot be made, one in a missing folder and one that is
        // itself a folder. In each mode the error is raised inside Get, before any request.
        for (const std::string& target : {path("no such folder/file.bin"), path("a folder")}) {
            SCOPED_TRACE(target + (safe ? " safe" : " plain"));
            HTTPSocket s;
            s.SetSafeReplace(safe);
            Recorder rec;
            rec.attach(s);
            s.Get(m_server.url("/blob"), fw::FolderItem(target));
            EXPECT_EQ(rec.events, std::vector<std::string>{"error"}) << "not raised inside Get";
            EXPECT_FALSE(s.IsConnected());
            EXPECT_EQ(rec.errorCode, HTTPSocket::kErrorTargetNotCreatable);
            EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorTargetNotCreatable);
            harness::pumpFor(100); // nothing more may be raised meanwhile
            EXPECT_EQ(rec.events.size(), 1u);
        }
    }
    EXPECT_EQ(m_server.requests(), 0);
    // Nothing was made in the folder besides the folder made above.
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"a folder"});
}

// Each pair route sends half its body and then waits for the other's half, so both complete only
// if the two downloads run at once; otherwise one would be cut after the 10-second wait.
TEST_F(HTTPSocketTest, TwoDownloadsRunTogether)
{
    HTTPSocket a, b;
    Recorder recA, recB;
    recA.attach(a);
    recB.attach(b);
    a.Get(m_server.url("/pair/a"), fw::FolderItem(path("a.bin")));
    b.Get(m_server.url("/pair/b"), fw::FolderItem(path("b.bin")));
    ASSERT_TRUE(harness::pumpUntil([&] { return recA.ended() && recB.ended(); }, 20000));

    EXPECT_EQ(recA.events.back(), "complete");
    EXPECT_EQ(recB.events.back(), "complete");
    EXPECT_TRUE(a.LastQueryComplete());
    EXPECT_TRUE(b.LastQueryComplete());
    EXPECT_TRUE(readFile(path("a.bin")) == kBlob);
    EXPECT_TRUE(readFile(path("b.bin")) == kOtherBlob);
}

TEST_F(HTTPSocketTest, DownloadFollowsRedirectsAndReportsTheLastResponse)
{
    HTTPSocket s;
    Recorder rec;
    rec.attach(s);
    s.Get(m_server.url("/hops/5"), fw::FolderItem(path("moved.txt")));
    ASSERT_TRUE(rec.waitEnd());

    EXPECT_EQ(rec.events.back(), "complete");
    // There is one Connected for the whole chain, however many hops it takes.
    EXPECT_EQ(rec.count("connected"), 1);
    EXPECT_EQ(rec.status, 200);
    // The headers are the last response's: its own header is there, and the redirects' Location is
    // not.
    EXPECT_EQ(rec.headers.Value("X-Final"), "yes");
    EXPECT_EQ(rec.headers.Value("Location"), "");
    EXPECT_EQ(readFile(path("moved.txt")), "arrived");
}

// Disconnect inside a handler: nothing more is raised even though the server goes on.
TEST_F(HTTPSocketTest, DisconnectStopsSilently)
{
    for (const bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "plain");
        const QString dir = m_dir.filePath(safe ? "safe" : "plain");
        ASSERT_TRUE(QDir().mkpath(dir));
        const std::string target = (dir + "/target.txt").toStdString();
        writeFile(target, "old");
        // Each mode gets a server of its own, released from the progress handler.
        TestServer server;
        HTTPSocket s;
        s.SetSafeReplace(safe);
        Recorder rec;
        rec.attach(s);
        // The first progress is "partial". The handler disconnects there and lets the server send
        // the rest, which must raise nothing.
        rec.after = [&](const std::string& what) {
            if (what == "progress") {
                s.Disconnect();
                server.release();
            }
        };
        s.Get(server.url("/stall"), fw::FolderItem(target));
        ASSERT_TRUE(harness::pumpUntil([&] { return rec.count("progress") > 0; }, 20000));
        // The server has written the rest, so any event it could cause has had its chance.
        ASSERT_TRUE(harness::pumpUntil([&] { return server.restsSent.load() > 0; }, 20000));
        harness::pumpFor(100); // what the rest would raise comes meanwhile

        EXPECT_EQ(rec.events, (std::vector<std::string>{"connected", "progress"}));
        EXPECT_FALSE(s.IsConnected());
        // Plain mode keeps what arrived before the disconnect, and safe mode leaves the old file.
        EXPECT_EQ(readFile(target), safe ? "old" : "partial");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"target.txt"});
    }
}

TEST_F(HTTPSocketTest, SocketMayBeDestroyedInsideItsOwnEvents)
{
    // Each case deletes the socket during one event. The last case's error is raised inside Get,
    // so the socket is deleted before Get returns.
    struct Case {
        std::string url;
        std::string target;
        const char* deleteOn;
    } cases[] = {
        {m_server.url("/blob"), path("gone.bin"), "connected"},  {m_server.url("/blob"), path("gone.bin"), "progress"},
        {m_server.url("/blob"), path("gone.bin"), "complete"},   {m_refusing.url("/blob"), path("gone.bin"), "error"},
        {m_server.url("/blob"), path("none/gone.bin"), "error"}, // raised inside Get
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.deleteOn);
        auto* s = new HTTPSocket;
        Recorder rec;
        rec.attach(*s);
        // Deletes on the chosen event and nulls the pointer, which ends the pump below.
        rec.after = [&](const std::string& what) {
            if (what == c.deleteOn) {
                delete s;
                s = nullptr;
            }
        };
        s->Get(c.url, fw::FolderItem(c.target));
        ASSERT_TRUE(harness::pumpUntil([&] { return s == nullptr; }, 20000));
        harness::pumpFor(200); // nothing may reach the deleted socket's handlers meanwhile
        // The event that deleted the socket is the last one recorded, and it came only once.
        EXPECT_EQ(rec.events.back(), c.deleteOn);
        EXPECT_EQ(rec.count(c.deleteOn), 1);
    }
}

// A handler that runs a nested event loop (a modal dialog) gets no event of its own
// socket inside it, while other sockets go on; its events follow once it returns.
TEST_F(HTTPSocketTest, NestedEventLoopInHandlerHoldsOnlyThatSocket)
{
    // A's Connected handler starts B, then pumps a nested loop until B ends and for 200 ms more.
    // A's events must not be raised inside that loop, yet A still completes afterward.
    HTTPSocket a, b;
    Recorder recA, recB;
    recA.attach(a);
    recB.attach(b);
    bool otherEndedInside = false;
    size_t eventsBefore = 0, eventsAfter = 0;
    recA.after = [&](const std::string& what) {
        if (what != "connected")
            return;
        eventsBefore = recA.events.size();
        b.Get(m_server.url("/text"), fw::FolderItem(path("b.txt")));
        otherEndedInside = harness::pumpUntil([&] { return recB.ended(); }, 10000);
        harness::pumpFor(200); // A's body arrives meanwhile, and must not be raised in here
        eventsAfter = recA.events.size();
    };
    a.Get(m_server.url("/blob"), fw::FolderItem(path("a.bin")));
    ASSERT_TRUE(recA.waitEnd());

    EXPECT_TRUE(otherEndedInside);
    // A recorded nothing while its handler ran the nested loop.
    EXPECT_EQ(eventsAfter, eventsBefore);
    EXPECT_EQ(recA.events.back(), "complete");
    EXPECT_TRUE(readFile(path("a.bin")) == kBlob);
    EXPECT_TRUE(recA.newData == kBlob);
    EXPECT_EQ(readFile(path("b.txt")), "1.2.3");
}

// A second Get on the same socket starts from the first completion; the guard on a count of 1
// keeps the second completion from starting a third.
TEST_F(HTTPSocketTest, NewDownloadMayStartFromCompletionHandler)
{
    HTTPSocket s;
    Recorder rec;
    rec.attach(s);
    rec.after = [&](const std::string& what) {
        if (what == "complete" && rec.count("complete") == 1)
            s.Get(m_server.url("/text"), fw::FolderItem(path("second.txt")));
    };
    s.Get(m_server.url("/blob"), fw::FolderItem(path("first.bin")));
    ASSERT_TRUE(harness::pumpUntil([&] { return rec.count("complete") == 2; }, 20000));

    EXPECT_EQ(rec.count("connected"), 2);
    EXPECT_TRUE(readFile(path("first.bin")) == kBlob);
    EXPECT_EQ(readFile(path("second.txt")), "1.2.3");
    // The last completion reported is the second download's.
    EXPECT_EQ(rec.file, path("second.txt"));
}

} // namespace
