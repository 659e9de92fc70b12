#include "framework/HTTPSocket.h"

#include "framework/AddressGuard.h"
#include "framework/CurlLibrary.h"
#include "framework/TemporaryFiles.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

String InternetHeaders::Name(int32_t index) const
{
    return index >= 0 && index < Count() ? m_entries[static_cast<size_t>(index)].first : String();
}

String InternetHeaders::Value(int32_t index) const
{
    return index >= 0 && index < Count() ? m_entries[static_cast<size_t>(index)].second : String();
}

String InternetHeaders::Value(const String& name) const
{
    for (const auto& entry : m_entries)
        if (textEquals(entry.first, name))
            return entry.second;
    return String();
}

void InternetHeaders::AppendHeader(const String& name, const String& value) { m_entries.emplace_back(name, value); }

namespace {

// Only reached once CurlLibrary::get() has answered, at the start of every transfer.
const CurlLibrary& curl() { return *CurlLibrary::get(); }

int32_t saturate(int64_t n)
{
    return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

bool isFetchable(const String& url)
{
    if (url.find('\0') != String::npos)
        return false;
    const CurlUrl parsed(curl().url());
    if (!parsed)
        return false;
    bool ok = false;
    char* scheme = nullptr;
    // no default scheme: a URL without one is refused rather than guessed
    if (curl().url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl().url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        ok = textEquals(scheme, "http") || textEquals(scheme, "https");
        curl().free(scheme);
    }
    return ok;
}

// curl's code 1 would read as "target not creatable", so protocol refusals get our own.
int32_t connectionErrorCode(CURLcode rc)
{
    if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT)
        return HTTPSocket::kErrorURLRefused;
    return rc == CURLE_OK ? HTTPSocket::kErrorIncomplete : static_cast<int32_t>(rc);
}

String trimmedOWS(const String& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// Follows the responses of one request and its redirects; the last one counts.
struct ResponseTracker {
    std::vector<std::pair<String, String>> lines;
    int32_t status = 0;
    int64_t contentLength = -1;
    bool chunked = false;
    bool sawLocation = false;
    // The request now under way has a connection (a failed redirect hop has none).
    bool hopConnected = false;

    void headerLine(const char* data, size_t size)
    {
        String line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.compare(0, 5, "HTTP/") == 0) {
            hopConnected = true;
            lines.clear();
            status = 0;
            contentLength = -1;
            chunked = false;
            sawLocation = false;
            const auto space = line.find(' ');
            if (space != String::npos)
                status = static_cast<int32_t>(std::strtol(line.c_str() + space + 1, nullptr, 10));
            return;
        }
        if (line.empty()) {
            // curl follows this one: the next hop must connect before it counts
            if (sawLocation && status >= 300 && status < 400 && status != 304)
                hopConnected = false;
            return;
        }
        if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
            lines.back().second += " " + trimmedOWS(line);
            return;
        }
        const auto colon = line.find(':');
        if (colon == String::npos)
            return;
        String name = line.substr(0, colon);
        String value = trimmedOWS(line.substr(colon + 1));
        if (textEquals(name, "Content-Length")) {
            if (!value.empty() && value.find_first_not_of("0123456789") == String::npos)
                contentLength = std::strtoll(value.c_str(), nullptr, 10);
        } else if (textEquals(name, "Transfer-Encoding")) {
            chunked = true;
        } else if (textEquals(name, "Location")) {
            sawLocation = true;
        }
        lines.emplace_back(std::move(name), std::move(value));
    }

    InternetHeaders headers() const
    {
        InternetHeaders h;
        for (const auto& l : lines)
            h.AppendHeader(l.first, l.second);
        return h;
    }

    int32_t finalStatus() const { return hopConnected ? status : 0; }
    int64_t announced() const { return contentLength > 0 ? contentLength : 0; }
    // Content-Length is only a promise when the body is not chunked.
    bool lengthAsAnnounced(int64_t received) const { return chunked || contentLength < 0 || received == contentLength; }
};

size_t trackHeader(char* data, size_t size, size_t count, void* user)
{
    static_cast<ResponseTracker*>(user)->headerLine(data, size * count);
    return size * count;
}

#if LIBCURL_VERSION_NUM >= 0x075000
int trackConnect(void* user, char*, char*, int, int)
{
    static_cast<ResponseTracker*>(user)->hopConnected = true;
    return CURL_PREREQFUNC_OK;
}
#endif

using Clock = std::chrono::steady_clock;

// The inactivity time-out is ours, not curl's low-speed limit: that one averages over
// its window and fires seconds late. Connecting counts as a time without data.
void setCommonOptions(CURL* easy, const String& url)
{
    curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // fewer, larger arrivals: each one costs a write and a trip through the event loop
    curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
}

// Where the transfer ended, after the redirects it followed.
String effectiveUrl(CURL* easy)
{
    char* url = nullptr;
    if (curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return String();
    return String(url);
}

struct QueryState {
    String body;
    ResponseTracker response;
    int64_t maxBytes = 0;
    bool tooLarge = false;
};

size_t queryHeader(char* data, size_t size, size_t count, void* user)
{
    auto* q = static_cast<QueryState*>(user);
    return trackHeader(data, size, count, &q->response);
}

size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* q = static_cast<QueryState*>(user);
    const size_t n = size * count;
    if (q->maxBytes > 0 && static_cast<int64_t>(q->body.size() + n) > q->maxBytes) {
        q->tooLarge = true;
        return 0; // curl ends the transfer
    }
    q->body.append(data, n);
    return n;
}

void setTracking(CURL* easy, QueryState* query)
{
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &queryHeader);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, query);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, query);
#if LIBCURL_VERSION_NUM >= 0x075000
    curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &trackConnect);
    curl().easy_setopt(easy, CURLOPT_PREREQDATA, &query->response);
#endif
}

// Runs the query to its end on a private multi handle, waiting in poll(): no event
// loop runs, and the deadline is checked at every wake-up.
CURLcode performQuery(CURL* easy, int timeoutSeconds)
{
    const CurlMulti multi(curl().multi_init());
    if (!multi)
        return CURLE_FAILED_INIT;
    if (curl().multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds) * 1000);
    CURLcode rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl().multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                rc = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        int waitMs = 1000;
        if (timeoutSeconds > 0) {
            const auto now = Clock::now();
            if (now >= deadline) {
                rc = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            waitMs = static_cast<int>(std::min<int64_t>(remaining, waitMs));
        }
        curl().multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    curl().multi_remove_handle(multi, easy);
    return rc;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// One download. It owns its own multi handle, driven by socket notifiers and a timer
// in the thread that started it. curl's callbacks only record what happened; events
// are raised after curl returns, so handlers may stop the transfer, destroy the
// socket, start another Get or run a modal loop.
class HTTPSocket::Transfer : public std::enable_shared_from_this<HTTPSocket::Transfer> {
public:
    Transfer(HTTPSocket* owner, String url, FolderItem file, bool safe, ReplaceCheck check, bool namedByPublic)
        : m_owner(owner)
        , m_url(std::move(url))
        , m_file(std::move(file))
        , m_safe(safe)
        , m_check(std::move(check))
        , m_guard(namedByPublic)
    { }

    ~Transfer()
    {
        stop();
        // we may be inside one of its timer's or notifiers' signals
        if (m_host)
            m_host->deleteLater();
    }

    // When each transfer gives up: without data (idle), at all (deadline), or too slowly.
    struct Limits {
        int idleSeconds = 0;
        int deadlineSeconds = 0;
        int64_t rateBytes = 0;
        int rateSeconds = 0;
    };

    // The limits of a download, as set on the socket.
    static Limits downloadLimits(const HTTPSocket& socket)
    {
        Limits limits;
        limits.idleSeconds = socket.m_timeout;
        limits.deadlineSeconds = socket.m_deadline;
        limits.rateBytes = socket.m_minRateBytes;
        limits.rateSeconds = socket.m_minRateSeconds;
        return limits;
    }

    // A transfer with no file to open starts from the event loop, and fails from there too.
    static std::shared_ptr<Transfer> started(std::shared_ptr<Transfer> transfer, const String& url,
                                             const Limits& limits)
    {
        if (!CurlLibrary::get())
            transfer->failLater(CURLE_FAILED_INIT);
        else if (!isFetchable(url))
            transfer->failLater(kErrorURLRefused);
        else if (!transfer->begin(limits))
            transfer->failLater(CURLE_FAILED_INIT);
        return transfer;
    }

    bool finished() const { return m_stopped || m_done; }
    void setMaxBytes(int64_t bytes) { m_maxBytes = bytes; }
    // The body is kept in memory and handed to done instead of written to a file.
    void setQuery(QueryDone done) { m_queryDone = std::move(done); }
    bool isQuery() const { return static_cast<bool>(m_queryDone); }
    // A download held in memory: the events of a file download, the body handed to done.
    void setHeld(BodyDone done) { m_heldDone = std::move(done); }
    bool isHeld() const { return static_cast<bool>(m_heldDone); }
    void setKeepExisting(bool on) { m_keepExisting = on; }
    // Why the target could not be opened: the code the Error event carries.
    int32_t openFailureCode() const { return writeFailureCode(m_writeErrno, kErrorTargetNotCreatable); }

    // Plain mode empties the target now; safe mode opens a temporary file beside it.
    bool openTarget()
    {
        const String path = m_file.NativePath();
        if (path.empty())
            return false;
        if (!m_safe) {
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            m_writeErrno = m_fd >= 0 ? 0 : errno;
            return m_fd >= 0;
        }
        // a folder in the way is kept like a file, when a free name is taken in its place
        struct stat st;
        if (!m_keepExisting && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return false;
        const auto slash = path.rfind('/');
        const String dir = slash == String::npos ? String(".") : path.substr(0, slash);
        const String base = slash == String::npos ? path : path.substr(slash + 1);
        // held until renamed or removed, so that no sweep of another run takes it meanwhile
        if (!m_held.make(dir, base, 0666)) {
            m_writeErrno = errno;
            return false;
        }
        m_fd = ::fcntl(m_held.descriptor(), F_DUPFD_CLOEXEC, 0);
        m_tempPath = m_held.path();
        if (m_fd < 0) {
            m_writeErrno = errno;
            discardTemp();
            return false;
        }
        return true;
    }

    bool begin(const Limits& limits)
    {
        makeHost();
        m_easy.reset(curl().easy_init());
        m_multi.reset(curl().multi_init());
        if (!m_easy || !m_multi) {
            releaseCurl();
            return false;
        }
        setCommonOptions(m_easy, m_url);
        m_guard.install(m_easy);
        curl().easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl().easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl().easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl().easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
#if LIBCURL_VERSION_NUM >= 0x075000
        curl().easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
        curl().easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
#endif
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Transfer::onCurlSocket);
        curl().multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl().multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Transfer::onCurlTimer);
        curl().multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        // only arms the timer: the transfer itself starts from the event loop
        if (curl().multi_add_handle(m_multi, m_easy) != CURLM_OK) {
            releaseCurl();
            return false;
        }
        if (limits.idleSeconds > 0) {
            m_idleMs = milliseconds(limits.idleSeconds);
            m_idle->start(m_idleMs);
        }
        if (limits.deadlineSeconds > 0)
            m_deadline->start(milliseconds(limits.deadlineSeconds));
        if (limits.rateBytes > 0 && limits.rateSeconds > 0) {
            m_rateBytes = limits.rateBytes;
            m_rateMark = 0;
            m_rate->start(milliseconds(limits.rateSeconds));
        }
        return true;
    }

    // Reports an error from the event loop, never from inside Get.
    void failLater(int32_t code)
    {
        makeHost();
        Event e;
        e.kind = Event::Failed;
        e.code = code;
        m_done = true;
        m_queue.push_back(std::move(e));
        m_timer->start(0);
    }

    // No event after this; curl and the files are let go at once.
    void stop()
    {
        m_stopped = true;
        m_owner = nullptr;
        m_queue.clear();
        releaseCurl();
        closeTarget();
        discardTemp();
    }

private:
    struct Event {
        enum Kind { Connected, Progress, Complete, Failed } kind = Progress;
        int64_t received = 0;
        int64_t total = 0;
        String data;
        int32_t code = 0;
        int32_t status = 0;
        bool complete = false;
        bool reachedPublic = false;
        String finalUrl;
        InternetHeaders headers;
    };

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int milliseconds(int seconds)
    {
        return static_cast<int>(
            std::min<int64_t>(static_cast<int64_t>(seconds) * 1000, std::numeric_limits<int>::max()));
    }

    void makeHost()
    {
        if (m_host)
            return;
        m_host = new QObject;
        m_timer = new QTimer(m_host);
        m_timer->setSingleShot(true);
        std::weak_ptr<Transfer> weak = weak_from_this();
        QObject::connect(m_timer, &QTimer::timeout, m_host, [weak] {
            if (auto self = weak.lock())
                self->drive(CURL_SOCKET_TIMEOUT, 0);
        });
        m_idle = new QTimer(m_host);
        m_idle->setSingleShot(true);
        m_idle->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_idle, &QTimer::timeout, m_host, [weak] {
            if (auto self = weak.lock())
                self->idleExpired();
        });
        m_deadline = new QTimer(m_host);
        m_deadline->setSingleShot(true);
        m_deadline->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_deadline, &QTimer::timeout, m_host, [weak] {
            if (auto self = weak.lock())
                self->giveUp();
        });
        m_rate = new QTimer(m_host);
        QObject::connect(m_rate, &QTimer::timeout, m_host, [weak] {
            if (auto self = weak.lock())
                self->checkRate();
        });
    }

    // Past the deadline, whatever the server still sends.
    void giveUp()
    {
        auto self = shared_from_this();
        if (m_stopped || m_done || !m_multi)
            return;
        finish(CURLE_OPERATION_TIMEDOUT);
        deliver();
    }

    // Body bytes since the last look; data held back for a running handler is not the server's fault.
    void checkRate()
    {
        if (m_stopped || m_done || !m_multi)
            return;
        if (m_delivering || m_paused || m_received - m_rateMark >= m_rateBytes) {
            m_rateMark = m_received;
            return;
        }
        giveUp();
    }

    // Data came in: the inactivity time-out starts again.
    void touch()
    {
        if (m_idle && m_idleMs > 0 && m_multi)
            m_idle->start(m_idleMs);
    }

    void idleExpired()
    {
        auto self = shared_from_this();
        if (m_stopped || m_done || !m_multi)
            return;
        // the server is not silent while we hold its data back for a running handler
        if (m_delivering || m_paused) {
            touch();
            return;
        }
        finish(CURLE_OPERATION_TIMEDOUT);
        deliver();
    }

    static int onCurlTimer(CURLM*, long timeoutMs, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        if (timeoutMs < 0)
            t->m_timer->stop();
        else
            t->m_timer->start(static_cast<int>(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
        return 0;
    }

    static int onCurlSocket(CURL*, curl_socket_t fd, int what, void* user, void*)
    {
        auto* t = static_cast<Transfer*>(user);
        if (what == CURL_POLL_REMOVE)
            t->unwatch(fd);
        else
            t->watch(fd, what == CURL_POLL_IN || what == CURL_POLL_INOUT,
                     what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    void watch(curl_socket_t fd, bool read, bool write)
    {
        Watch& w = m_watches[fd];
        auto arm = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int flag, bool on) {
            if (!n && on) {
                n = new QSocketNotifier(fd, type, m_host);
                std::weak_ptr<Transfer> weak = weak_from_this();
                QObject::connect(n, &QSocketNotifier::activated, n, [weak, fd, flag] {
                    if (auto self = weak.lock())
                        self->drive(fd, flag);
                });
            }
            if (n)
                n->setEnabled(on);
        };
        arm(w.read, QSocketNotifier::Read, CURL_CSELECT_IN, read);
        arm(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT, write);
    }

    void unwatch(curl_socket_t fd)
    {
        const auto it = m_watches.find(fd);
        if (it == m_watches.end())
            return;
        for (QSocketNotifier* n : {it->second.read, it->second.write}) {
            if (n) {
                // curl may reuse the descriptor number; a disabled notifier does not clash
                n->setEnabled(false);
                n->deleteLater();
            }
        }
        m_watches.erase(it);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        t->touch();
        t->m_response.headerLine(data, size * count);
        if (t->m_response.hopConnected)
            t->connected();
        return size * count;
    }

#if LIBCURL_VERSION_NUM >= 0x075000
    static int onConnected(void* user, char*, char*, int, int)
    {
        auto* t = static_cast<Transfer*>(user);
        t->m_response.hopConnected = true;
        t->connected();
        return CURL_PREREQFUNC_OK;
    }
#endif

    void connected()
    {
        if (m_connectedRaised)
            return;
        m_connectedRaised = true;
        if (isQuery())
            return;
        Event e;
        e.kind = Event::Connected;
        m_queue.push_back(std::move(e));
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        t->touch();
        // A handler of ours is running (a modal loop inside it brought us here):
        // hold the data in curl rather than queue without bound.
        if (t->m_delivering) {
            t->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (t->m_maxBytes > 0 && t->m_received + static_cast<int64_t>(n) > t->m_maxBytes) {
            t->m_tooLarge = true;
            return 0;
        }
        if (t->isQuery()) {
            t->m_body.append(data, n);
            t->m_received += static_cast<int64_t>(n);
            return n;
        }
        if (t->isHeld())
            t->m_body.append(data, n);
        else if (!writeAll(t->m_fd, data, n)) {
            t->noteWriteFailure();
            return 0;
        }
        t->m_received += static_cast<int64_t>(n);
        const bool wantData = t->m_owner && t->m_owner->ReceiveProgress;
        // one event per arrival, however many chunks curl hands over in it
        if (!t->m_queue.empty() && t->m_queue.back().kind == Event::Progress) {
            Event& last = t->m_queue.back();
            last.received = t->m_received;
            if (wantData)
                last.data.append(data, n);
        } else {
            Event e;
            e.kind = Event::Progress;
            e.received = t->m_received;
            e.total = t->m_response.announced();
            if (wantData) {
                // reuse the last delivered buffer: large fresh allocations cost more than the copy
                e.data.swap(t->m_spareData);
                e.data.assign(data, n);
            }
            t->m_queue.push_back(std::move(e));
        }
        return n;
    }

    void drive(curl_socket_t fd, int flags)
    {
        auto self = shared_from_this();
        if (m_multi && !m_stopped) {
            int running = 0;
            curl().multi_socket_action(m_multi, fd, flags, &running);
            collectDone();
        }
        deliver();
    }

    void collectDone()
    {
        int left = 0;
        while (m_multi) {
            CURLMsg* msg = curl().multi_info_read(m_multi, &left);
            if (!msg)
                break;
            if (msg->msg == CURLMSG_DONE) {
                const CURLcode rc = msg->data.result;
                finish(rc);
            }
        }
    }

    void finish(CURLcode rc)
    {
        m_done = true;
        const String finalUrl = m_easy ? effectiveUrl(m_easy) : String();
        releaseCurl();
        closeTarget(m_safe);
        const bool established = rc == CURLE_OK || m_response.hopConnected;
        Event e;
        e.received = m_received;
        e.total = m_response.announced();
        e.status = m_response.finalStatus();
        e.headers = m_response.headers();
        const bool success = e.status >= 200 && e.status < 300;
        e.complete = rc == CURLE_OK && success && m_response.lengthAsAnnounced(m_received);
        e.code = rc == CURLE_OK ? 0 : connectionErrorCode(rc);
        if (m_guard.refused() && !established)
            e.code = kErrorURLRefused;
        e.reachedPublic = m_guard.reachedPublic();
        e.finalUrl = finalUrl;
        e.kind = Event::Complete;
        if (isQuery()) {
            // the query answers whatever came, as the blocking one does
            if (m_tooLarge)
                e.code = kErrorTooLarge;
        } else if (!established) {
            e.kind = Event::Failed;
        } else if (m_tooLarge) {
            e.kind = Event::Failed;
            e.code = kErrorTooLarge;
        } else if (m_safe) {
            if (!success)
                e.code = kErrorHTTPStatus;
            else if (m_writeFailed)
                e.code = writeFailureCode(m_writeErrno, kErrorReplaceFailed);
            else if (!e.complete)
                e.code = kErrorIncomplete;
            else if (m_check && !m_check(FolderItem(m_tempPath)))
                e.code = kErrorRejected;
            else if (m_stopped)
                return; // stopped by the check after all; nothing more to report
            else if (!commitTemp())
                e.code = writeFailureCode(errno, kErrorReplaceFailed);
            else
                m_tempPath.clear();
            if (e.code != 0)
                e.kind = Event::Failed;
        }
        discardTemp();
        m_queue.push_back(std::move(e));
    }

    void deliver()
    {
        if (m_delivering)
            return;
        auto self = shared_from_this();
        while (!m_stopped) {
            if (m_queue.empty()) {
                if (!m_paused || !m_easy)
                    break;
                // may hand the held data to onBody at once
                m_paused = false;
                curl().easy_pause(m_easy, CURLPAUSE_CONT);
                continue;
            }
            Event e = std::move(m_queue.front());
            m_queue.pop_front();
            m_delivering = true;
            raise(e);
            m_delivering = false;
            // one burst is what curl reads in one pass over the socket, so the kept buffer is bounded
            if (e.kind == Event::Progress && e.data.capacity() > m_spareData.capacity()) {
                m_spareData.swap(e.data);
                m_spareData.clear();
            }
        }
    }

    // Handlers are copied before the call: they may destroy the socket that holds them.
    void raise(const Event& e)
    {
        HTTPSocket* s = m_owner;
        if (!s)
            return;
        s->m_bytesReceived = e.received;
        s->m_totalBytes = e.total;
        switch (e.kind) {
        case Event::Connected:
            if (auto fn = s->Connected)
                fn();
            return;
        case Event::Progress:
            if (auto fn = s->ReceiveProgress)
                fn(saturate(e.received), saturate(e.total), e.data);
            return;
        case Event::Complete:
        case Event::Failed:
            break;
        }
        s->m_status = e.status;
        s->m_headers = e.headers;
        s->m_errorCode = e.code;
        s->m_complete = e.complete;
        s->m_reachedPublic = e.reachedPublic;
        s->m_finalUrl = e.finalUrl;
        // the socket is free for a new Get from the handler on
        m_stopped = true;
        m_owner = nullptr;
        if (s->m_transfer.get() == this)
            s->m_transfer.reset();
        if (isQuery()) {
            const QueryDone done = m_queryDone;
            const bool answered = e.kind == Event::Complete && e.code != kErrorTooLarge;
            s->m_bytesReceived = answered ? static_cast<int64_t>(m_body.size()) : 0;
            done(answered ? m_body : String());
            return;
        }
        if (e.kind == Event::Complete && isHeld()) {
            const BodyDone done = m_heldDone;
            const String body = std::move(m_body);
            done(e.status, body);
            return;
        }
        if (e.kind == Event::Complete) {
            if (auto fn = s->DownloadComplete)
                fn(m_url, e.status, e.headers, m_writtenPath.empty() ? m_file : FolderItem(m_writtenPath));
        } else if (auto fn = s->Error) {
            fn(e.code);
        }
    }

    void releaseCurl()
    {
        if (m_multi && m_easy)
            curl().multi_remove_handle(m_multi, m_easy);
        m_easy.reset();
        m_multi.reset();
        if (m_timer)
            m_timer->stop();
        if (m_idle)
            m_idle->stop();
        if (m_deadline)
            m_deadline->stop();
        if (m_rate)
            m_rate->stop();
        while (!m_watches.empty())
            unwatch(m_watches.begin()->first);
    }

    // With sync, the data must be on disk before a rename makes it the file.
    void closeTarget(bool sync = false)
    {
        if (m_fd >= 0) {
            if (sync && ::fsync(m_fd) != 0)
                noteWriteFailure();
            if (::close(m_fd) != 0 && sync)
                noteWriteFailure();
        }
        m_fd = -1;
    }

    // The first failure says why: a full disc often shows first at the flush.
    void noteWriteFailure()
    {
        if (!m_writeFailed)
            m_writeErrno = errno;
        m_writeFailed = true;
    }

    static int32_t writeFailureCode(int error, int32_t otherwise)
    {
        return error == ENOSPC || error == EDQUOT ? kErrorDiskFull : otherwise;
    }

    // The whole temporary file becomes the target, or with keep-existing the first free name
    // beside it. errno says why when it cannot.
    bool commitTemp()
    {
        const String target = m_file.NativePath();
        if (!m_keepExisting)
            return ::rename(m_tempPath.c_str(), target.c_str()) == 0;
        const auto slash = target.rfind('/');
        const String dir = slash == String::npos ? String(".") : target.substr(0, slash);
        const String name = slash == String::npos ? target : target.substr(slash + 1);
        m_writtenPath = moveToFreeName(m_tempPath, dir, name);
        return !m_writtenPath.empty();
    }

    void discardTemp()
    {
        if (!m_tempPath.empty())
            ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        m_held.release();
    }

    HTTPSocket* m_owner;
    const String m_url;
    const FolderItem m_file;
    const bool m_safe;
    const ReplaceCheck m_check;
    AddressGuard m_guard;
    String m_tempPath;
    HeldTemporaryFile m_held; // the hold on m_tempPath
    String m_writtenPath; // where a keep-existing download went
    int m_fd = -1;
    // the easy handle goes first, out of its multi handle
    CurlMulti m_multi;
    CurlEasy m_easy;
    QObject* m_host = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_idle = nullptr;
    QTimer* m_deadline = nullptr;
    QTimer* m_rate = nullptr;
    int m_idleMs = 0;
    int64_t m_rateBytes = 0;
    int64_t m_rateMark = 0;
    QueryDone m_queryDone;
    BodyDone m_heldDone;
    String m_body;
    std::map<curl_socket_t, Watch> m_watches;
    ResponseTracker m_response;
    std::deque<Event> m_queue;
    String m_spareData;
    int64_t m_received = 0;
    bool m_connectedRaised = false;
    bool m_delivering = false;
    bool m_paused = false;
    bool m_writeFailed = false;
    int m_writeErrno = 0;
    bool m_keepExisting = false;
    bool m_tooLarge = false;
    int64_t m_maxBytes = 0;
    bool m_done = false;
    bool m_stopped = false;
};

HTTPSocket::HTTPSocket() = default;

HTTPSocket::~HTTPSocket() { Disconnect(); }

void HTTPSocket::Disconnect()
{
    if (!m_transfer)
        return;
    // the event loop may still hold the transfer for a moment; it stays silent
    auto transfer = std::move(m_transfer);
    transfer->stop();
}

bool HTTPSocket::IsConnected() const { return m_transfer && !m_transfer->finished(); }

void HTTPSocket::resetResults()
{
    m_status = 0;
    m_errorCode = 0;
    m_complete = false;
    m_headers.Clear();
    m_bytesReceived = 0;
    m_totalBytes = 0;
    m_reachedPublic = false;
    m_finalUrl.clear();
}

String HTTPSocket::Get(const String& url, int timeoutSeconds, int64_t maxBytes)
{
    Disconnect();
    resetResults();
    if (!CurlLibrary::get()) {
        m_errorCode = CURLE_FAILED_INIT;
        return String();
    }
    if (!isFetchable(url)) {
        m_errorCode = kErrorURLRefused;
        return String();
    }
    const CurlEasy easy(curl().easy_init());
    if (!easy) {
        m_errorCode = CURLE_FAILED_INIT;
        return String();
    }
    QueryState query;
    query.maxBytes = maxBytes;
    setCommonOptions(easy, url);
    AddressGuard guard(m_namedByPublic);
    guard.install(easy);
    setTracking(easy, &query);
    const CURLcode rc = performQuery(easy, timeoutSeconds);
    m_reachedPublic = guard.reachedPublic();
    m_finalUrl = effectiveUrl(easy);
    if (guard.refused() && !query.response.hopConnected) {
        m_errorCode = kErrorURLRefused;
        return String();
    }

    m_status = query.response.finalStatus();
    m_headers = query.response.headers();
    m_errorCode = rc == CURLE_OK ? 0 : connectionErrorCode(rc);
    m_bytesReceived = static_cast<int64_t>(query.body.size());
    m_totalBytes = query.response.announced();
    m_complete =
        rc == CURLE_OK && m_status >= 200 && m_status < 300 && query.response.lengthAsAnnounced(m_bytesReceived);
    if (query.tooLarge) {
        m_errorCode = kErrorTooLarge;
        return String();
    }
    return query.body;
}

void HTTPSocket::Get(const String& url, const FolderItem& file)
{
    Disconnect();
    resetResults();
    auto transfer = std::make_shared<Transfer>(this, url, file, m_safeReplace, m_safeReplace ? m_replaceCheck : nullptr,
                                               m_namedByPublic);
    transfer->setMaxBytes(m_maxBytes);
    transfer->setKeepExisting(m_safeReplace && m_keepExisting);
    if (!CurlLibrary::get()) {
        transfer->failLater(CURLE_FAILED_INIT);
        m_transfer = std::move(transfer);
        return;
    }
    if (!isFetchable(url)) {
        transfer->failLater(kErrorURLRefused);
        m_transfer = std::move(transfer);
        return;
    }
    if (!transfer->openTarget()) {
        // raised inside the call, as callers rely on: nothing of a window whose target cannot
        // be made is seen, and what the caller does after Get comes after the failure
        transfer->stop();
        m_errorCode = transfer->openFailureCode();
        if (auto fn = Error)
            fn(m_errorCode);
        return;
    }
    if (!transfer->begin(Transfer::downloadLimits(*this)))
        transfer->failLater(CURLE_FAILED_INIT);
    m_transfer = std::move(transfer);
}

void HTTPSocket::GetBody(const String& url, BodyDone done)
{
    Disconnect();
    resetResults();
    auto transfer = std::make_shared<Transfer>(this, url, FolderItem(), false, nullptr, m_namedByPublic);
    transfer->setHeld(done ? std::move(done) : [](int32_t, const String&) {});
    transfer->setMaxBytes(m_maxBytes);
    m_transfer = Transfer::started(std::move(transfer), url, Transfer::downloadLimits(*this));
}

void HTTPSocket::Query(const String& url, int timeoutSeconds, QueryDone done, int64_t maxBytes)
{
    Disconnect();
    resetResults();
    auto transfer = std::make_shared<Transfer>(this, url, FolderItem(), false, nullptr, m_namedByPublic);
    transfer->setQuery(done ? std::move(done) : [](const String&) {});
    transfer->setMaxBytes(maxBytes);
    Transfer::Limits limits;
    limits.deadlineSeconds = timeoutSeconds;
    m_transfer = Transfer::started(std::move(transfer), url, limits);
}

} // namespace fw
