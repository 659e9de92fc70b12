#pragma once

#include "support/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// How the site answers one path.
enum class Reply {
    Whole, // the status (200 unless told) with Content-Length
    NotFound, // 404 with the body
    Dropped, // announces the body, sends half, closes
    Stalled, // announces the body, sends half, waits for release()
    Unsized, // 200, chunked: no length announced
    Trickle, // announces the body, sends a byte every 100 ms until release()
    Silent, // accepts the request and never answers until release()
};

struct Route {
    Reply reply;
    std::string body;
    int status = 200;
};

// A web server on 127.0.0.1 whose paths answer as scripted, counting the requests. Routes go
// in before start(); a stalled answer goes on once release() is called (or after 20 s).
class ScriptedSite {
public:
    ScriptedSite() = default;
    ~ScriptedSite()
    {
        release();
        m_http.stop();
    }
    ScriptedSite(const ScriptedSite&) = delete;
    ScriptedSite& operator=(const ScriptedSite&) = delete;

    void serve(const std::string& path, Route route)
    {
        std::atomic<int>& counter = *(m_requests[path] = std::make_unique<std::atomic<int>>(0));
        m_http.server().Get(path, [this, route, &counter](const httplib::Request&, httplib::Response& res) {
            ++counter;
            const std::string body = route.body;
            switch (route.reply) {
            case Reply::Whole:
            case Reply::NotFound:
                res.status = route.reply == Reply::NotFound ? 404 : route.status;
                res.set_content(body, "text/plain");
                return;
            case Reply::Dropped:
            case Reply::Stalled:
                res.set_content_provider(body.size(), "text/plain",
                                         [this, body, route](size_t offset, size_t, httplib::DataSink& sink) {
                                             const size_t half = body.size() / 2;
                                             if (offset == 0)
                                                 return sink.write(body.data(), half);
                                             if (route.reply == Reply::Dropped || !waitForRelease())
                                                 return false;
                                             return sink.write(body.data() + half, body.size() - half);
                                         });
                return;
            case Reply::Trickle:
                res.set_content_provider(body.size(), "text/plain",
                                         [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset >= body.size() || waitForRelease(100))
                                                 return false;
                                             return sink.write(body.data() + offset, 1);
                                         });
                return;
            case Reply::Silent:
                waitForRelease();
                res.set_content(body, "text/plain");
                return;
            case Reply::Unsized:
                res.set_chunked_content_provider("text/plain", [body](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body.size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(body.data() + offset, std::min<size_t>(700, body.size() - offset));
                });
                return;
            }
        });
    }

    void start() { m_http.start(); }
    std::string base() const { return m_http.url(); }
    int requests(const std::string& path) const
    {
        const auto it = m_requests.find(path);
        return it == m_requests.end() ? 0 : it->second->load();
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    bool waitForRelease(int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_released; });
    }

    std::map<std::string, std::unique_ptr<std::atomic<int>>> m_requests;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    // last: stopped first, while the state its handlers use still exists
    LoopbackServer m_http;
};
