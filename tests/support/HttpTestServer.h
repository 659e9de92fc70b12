#pragma once

#include "framework/AddressGuard.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// How a scripted path answers.
enum class Reply {
    Whole, // the status with the body
    NotFound, // 404 with the body
    Dropped, // announces the body, sends the first part, closes
    Stalled, // sends the first part, waits for release(), then the rest
    Trickle, // a byte every `everyMs` until the body is sent or release() comes, then closes
    Silent, // reads the request and answers nothing until release(), then the whole
    Redirect, // the status (302 unless told) to the body as its Location
};

struct Route {
    Reply reply;
    std::string body;
    int status = 200;
    std::string type = "text/plain";
    // false: chunked, no length announced
    bool sized = true;
    // what Dropped and Stalled send first; 0 for half the body
    size_t firstPart = 0;
    size_t chunk = 700;
    int everyMs = 100;
    // headers added to the answer
    std::vector<std::pair<std::string, std::string>> headers = {};
};

// A web server on 127.0.0.1, on a free port, listening in its own thread from its construction.
// Each path answers as its route scripts (serve), or as a handler says (handle); a path may be
// a regular expression, and a route may be replaced while the server runs. It counts the
// requests, by route and in all. What waits (Stalled, Trickle, Silent, or a handler calling
// waitForRelease) goes on at release(), at the latest after 20 s, and always before the server
// goes away.
class HttpTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    HttpTestServer()
    {
        m_server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++m_requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); });
        // one request a connection: an idle kept-alive connection held the server's end for 5 s
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HttpTestServer() { stop(); }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    void serve(const std::string& path, Route route)
    {
        add(path, [this, route](const httplib::Request&, httplib::Response& res) { answer(route, res); });
    }
    void handle(const std::string& path, Handler handler) { add(path, std::move(handler)); }

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string url(const std::string& path = {}) const { return base() + path; }
    int requests() const { return m_requests; }
    // Of the route served or handled under that path.
    int requests(const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_counts.find(path);
        return it == m_counts.end() ? 0 : it->second->load();
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }
    // What waits from now on waits for the next release().
    void rearm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = false;
    }
    // Releases what waits and ends the server; safe to call again. A subclass whose handlers use
    // its own state calls it in its destructor, before that state goes away.
    void stop()
    {
        release();
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }
    // For handlers: whether release() came within ms.
    bool waitForRelease(int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_released; });
    }

private:
    // The body from provide(offset, sink), with its length announced or in chunks as the route says.
    template <class Provide>
    static void provideBody(httplib::Response& res, const Route& route, size_t size, Provide provide)
    {
        if (route.sized)
            res.set_content_provider(
                size, route.type,
                [provide](size_t offset, size_t, httplib::DataSink& sink) mutable { return provide(offset, sink); });
        else
            res.set_chunked_content_provider(route.type, provide);
    }

    struct Entry {
        std::string path;
        std::regex pattern;
        Handler handler;
        std::atomic<int>* count;
    };

    void add(const std::string& path, Handler handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& count = m_counts[path];
        if (!count)
            count = std::make_unique<std::atomic<int>>(0);
        auto entry = std::make_shared<const Entry>(Entry{path, std::regex(path), std::move(handler), count.get()});
        const auto same =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->path == path; });
        if (same != m_entries.end())
            *same = entry;
        else
            m_entries.push_back(entry);
    }

    // A path as written first, then as a pattern; the entry runs outside the lock.
    void dispatch(const httplib::Request& req, httplib::Response& res)
    {
        std::shared_ptr<const Entry> entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& e : m_entries) {
                if (e->path == req.path) {
                    entry = e;
                    break;
                }
            }
            for (const auto& e : m_entries) {
                if (!entry && std::regex_match(req.path, e->pattern))
                    entry = e;
            }
        }
        if (!entry) {
            res.status = 404;
            return;
        }
        ++*entry->count;
        // a handler reads its pattern's groups, as from the server's own routing
        httplib::Request matched = req;
        std::regex_match(matched.path, matched.matches, entry->pattern);
        entry->handler(matched, res);
    }

    void answer(const Route& route, httplib::Response& res)
    {
        for (const auto& [name, value] : route.headers)
            res.set_header(name, value);
        const std::string body = route.body;
        const size_t first = route.firstPart ? route.firstPart : body.size() / 2;
        switch (route.reply) {
        case Reply::Redirect:
            res.set_redirect(body, route.status == 200 ? 302 : route.status);
            return;
        case Reply::Silent:
            waitForRelease();
            [[fallthrough]];
        case Reply::Whole:
        case Reply::NotFound:
            res.status = route.reply == Reply::NotFound ? 404 : route.status;
            if (route.sized) {
                res.set_content(body, route.type);
                return;
            }
            res.set_chunked_content_provider(route.type, [body, route](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                return sink.write(body.data() + offset, std::min(route.chunk, body.size() - offset));
            });
            return;
        case Reply::Dropped:
        case Reply::Stalled: {
            auto provide = [this, body, route, first](size_t offset, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write(body.data(), first);
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                if (route.reply == Reply::Dropped || !waitForRelease())
                    return false;
                return sink.write(body.data() + offset, body.size() - offset);
            };
            provideBody(res, route, body.size(), provide);
            return;
        }
        case Reply::Trickle: {
            auto provide = [this, body, route](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size() || waitForRelease(route.everyMs)) {
                    if (route.sized)
                        return false;
                    sink.done();
                    return true;
                }
                return sink.write(body.data() + offset, 1);
            };
            provideBody(res, route, body.size(), provide);
            return;
        }
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    std::vector<std::shared_ptr<const Entry>> m_entries;
    std::map<std::string, std::unique_ptr<std::atomic<int>>> m_counts;
    std::atomic<int> m_requests{0};
    // last: stopped first, while the state its handlers use still exists
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A TCP socket bound to a free port of 127.0.0.1, not listening; its port goes to port.
inline int bindLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// A loopback port that refuses connections: bound, never listening, held while it lives.
class RefusingPort {
public:
    RefusingPort() { m_fd = bindLoopbackSocket(m_port); }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path = {}) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Answers every connection with the same bytes, once its request has come, and closes it
// cleanly: for answers a well-behaved server library will not send, such as a body shorter
// than announced.
class RawServer {
public:
    explicit RawServer(std::string response)
        : m_response(std::move(response))
    {
        m_fd = bindLoopbackSocket(m_port);
        ::listen(m_fd, 8);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    void serve()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            size_t sent = 0;
            while (sent < m_response.size()) {
                const ssize_t n = ::send(c, m_response.data() + sent, m_response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    std::string m_response;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The address guard takes every server on 127.0.0.1 for the local network. While this lives,
// the servers it names stand for the public network (a catalogue's icon and screenshot
// servers), and every other loopback server stays local.
class PublicTestServers {
public:
    explicit PublicTestServers(std::initializer_list<const HttpTestServer*> servers)
    {
        for (const HttpTestServer* s : servers)
            ports().push_back(s->port());
        fw::AddressGuard::setClassifierForTests(&isLocal);
    }
    ~PublicTestServers()
    {
        fw::AddressGuard::setClassifierForTests(nullptr);
        ports().clear();
    }
    PublicTestServers(const PublicTestServers&) = delete;
    PublicTestServers& operator=(const PublicTestServers&) = delete;

private:
    static std::vector<int>& ports()
    {
        static std::vector<int> held;
        return held;
    }
    static bool isLocal(const sockaddr* address)
    {
        if (address->sa_family == AF_INET) {
            const int port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
            if (std::find(ports().begin(), ports().end(), port) != ports().end())
                return false;
        }
        return fw::AddressGuard::isLocal(address);
    }
};
