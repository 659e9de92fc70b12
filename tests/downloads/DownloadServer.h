#pragma once

#include "support/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace dltest {

// Every byte value, NULs included, with no short period.
inline std::string makeBlob(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + (i >> 9) * 7 + seed) & 0xFF);
    return s;
}

inline const std::string& blob()
{
    static const std::string b = makeBlob(300 * 1024 + 17, 3);
    return b;
}

// The part sent before a gated response waits.
constexpr size_t kFirstPart = 64 * 1024;

// cpp-httplib on 127.0.0.1 in its own thread. Gated responses send their first part, then
// wait for release() (at the latest until the server goes away).
class DownloadServer {
public:
    DownloadServer()
    {
        routes();
        m_http.start();
    }
    ~DownloadServer()
    {
        release();
        m_http.stop();
    }
    DownloadServer(const DownloadServer&) = delete;
    DownloadServer& operator=(const DownloadServer&) = delete;

    std::string url(const std::string& path) const { return m_http.url(path); }
    int requests() const { return m_requests; }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }
    void rearm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = false;
    }

private:
    bool waitForRelease()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
    }

    void routes()
    {
        m_http.server().set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++m_requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_http.server().Get(R"(/file/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(blob(), "application/octet-stream");
        });
        m_http.server().Get("/missing.dmg", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
        });
        // announces the whole blob, sends half, then drops the connection
        m_http.server().Get("/cut.dmg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(blob().size(), "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             return sink.write(blob().data(), blob().size() / 2);
                                         return false;
                                     });
        });
        m_http.server().Get("/gated.dmg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(blob().size(), "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             return sink.write(blob().data(), kFirstPart);
                                         if (!waitForRelease())
                                             return false;
                                         return sink.write(blob().data() + offset, blob().size() - offset);
                                     });
        });
        // no Content-Length: chunked
        m_http.server().Get("/gated-nolength.dmg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 if (offset == 0)
                                                     return sink.write(blob().data(), kFirstPart);
                                                 if (offset >= blob().size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 if (!waitForRelease())
                                                     return false;
                                                 return sink.write(blob().data() + offset, blob().size() - offset);
                                             });
        });
        // "partial", then nothing until released
        m_http.server().Get("/stall.dmg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(12, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write("partial", 7);
                waitForRelease();
                return false;
            });
        });
        m_http.server().Get(R"(/redirect/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.matches[1].str());
        });
    }

    LoopbackServer m_http;
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
};

// Answers every connection with the same bytes and closes it cleanly: for responses a
// well-behaved server library will not send, such as a body shorter than announced.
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

using ::RefusingPort;

} // namespace dltest
