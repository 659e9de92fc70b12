/*
 * A recording proxy for tests. The constructor binds a listening socket on the loopback address of
 * the chosen family and starts one thread that accepts and handles connections one at a time. Each
 * connection is classified by its first byte, noted as one text line under a mutex, and sometimes
 * answered. take() drains those notes from the test's thread. The destructor shuts the socket down
 * so that accept fails and the thread ends before the join.
 */
#pragma once

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A proxy on 127.0.0.1 or ::1, on a free port, that notes how each connection to it began: an
// HTTP request's first line (with its Proxy-Authorization), or the first bytes of a SOCKS or
// TLS greeting. It forwards an absolute-form GET to the server on 127.0.0.1 at that address's
// port, as an HTTP proxy would, and answers "reached" for its own port, whether asked as a
// proxy or directly. Nothing else is answered.
class ProxyRecorder {
public:
    explicit ProxyRecorder(int family = AF_INET)
        : m_family(family)
    {
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        // Any family other than AF_INET6 gets the IPv4 loopback address.
        if (family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *in;
        }
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The bind used port 0, so the system picked a free port; getsockname reads back which one
        // it was.
        m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        ::listen(m_fd, 16);
        m_thread = std::thread([this] { serve(); });
    }
    // shutdown makes the blocking accept4 in serve fail, so the thread returns and join does not
    // hang; a connection already being answered finishes first.
    ~ProxyRecorder()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    ProxyRecorder(const ProxyRecorder&) = delete;
    ProxyRecorder& operator=(const ProxyRecorder&) = delete;

    int port() const { return m_port; }
    std::string hostPort() const { return (m_family == AF_INET6 ? "[::1]:" : "127.0.0.1:") + std::to_string(m_port); }
    // What came since the last call.
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // exchange returns the list and leaves it empty, so two calls never return the same entry.
        return std::exchange(m_seen, {});
    }

private:
    void serve()
    {
        for (;;) {
            // Any accept4 failure ends the loop, and the destructor's shutdown is what causes one.
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            // A five-second receive timeout keeps a silent client from holding the single serving
            // thread forever.
            const timeval wait{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            answer(c);
            ::close(c);
        }
    }

    void answer(int c)
    {
        std::string in;
        char buf[4096];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, static_cast<size_t>(n));
        // An HTTP request begins with an uppercase method; anything else is noted as hex of its
        // first bytes. That is 3 bytes for a record starting 0x16 and up to 9 otherwise, e.g. a
        // greeting 05 01 00 becomes "050100".
        if (!std::isupper(static_cast<unsigned char>(in[0]))) {
            // SOCKS sends its version first; TLS a record whose random part differs every time
            static const char hex[] = "0123456789abcdef";
            std::string bytes;
            for (size_t i = 0; i < std::min<size_t>(in.size(), in[0] == 0x16 ? 3 : 9); ++i)
                bytes += std::string{hex[(in[i] >> 4) & 0xF], hex[in[i] & 0xF]};
            note(bytes);
            return;
        }
        // Reads until the headers end, the input reaches 64 KiB, or recv fails or times out; a
        // request body is never awaited.
        while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536 && (n = ::recv(c, buf, sizeof buf, 0)) > 0)
            in.append(buf, static_cast<size_t>(n));
        std::string seen = in.substr(0, in.find("\r\n"));
        static const std::regex authorization(R"(\r\nProxy-Authorization: ([^\r]*))", std::regex::icase);
        std::smatch parts;
        if (std::regex_search(in, parts, authorization))
            seen += " + " + parts[1].str();
        note(seen);
        // Only a GET in origin form, or in absolute form with an explicit port, matches. Any other
        // method, an authority without a port, or HTTP/1.0 is noted but gets no reply.
        static const std::regex get(R"(GET (?:http://[^/]+:([0-9]+))?(/\S*) HTTP/1\.1)");
        if (!std::regex_match(seen, parts, get))
            return;
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nreached";
        if (parts[1].matched && std::stoi(parts[1].str()) != m_port) {
            httplib::Client client("127.0.0.1", std::stoi(parts[1].str()));
            const auto forwarded = client.Get(parts[2].str().c_str());
            // When the forwarded request fails, nothing is sent back and the client only sees the
            // connection close.
            if (!forwarded)
                return;
            reply = "HTTP/1.1 " + std::to_string(forwarded->status) +
                " Forwarded\r\nContent-Length: " + std::to_string(forwarded->body.size()) + "\r\nConnection: close\r\n";
            // Only the status, the body, Content-Type and Location are passed back; every other
            // header is dropped, and the reason phrase is always Forwarded.
            for (const char* header : {"Content-Type", "Location"}) {
                if (forwarded->has_header(header))
                    reply += std::string(header) + ": " + forwarded->get_header_value(header) + "\r\n";
            }
            reply += "\r\n" + forwarded->body;
        }
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    void note(const std::string& seen)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(seen);
    }

    int m_family;
    int m_fd = -1;
    int m_port = 0;
    // Guards m_seen, which the serving thread appends to and take drains from the test's thread.
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
    std::thread m_thread;
};
