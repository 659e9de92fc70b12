#include "framework/AddressGuard.h"

#include "framework/CurlLibrary.h"

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fw {

namespace {

std::atomic<AddressGuard::Classifier> g_classifier{nullptr};

bool isLocalV4(uint32_t a)
{
    const auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8) // "this network", 0.0.0.0 reaches the machine itself
        || in(0x7F000000, 8) // loopback
        || in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) // private
        || in(0xA9FE0000, 16) // link-local
        || in(0x64400000, 10) // shared address space (carrier NAT)
        || in(0xC0000000, 24) // protocol assignments
        || in(0xC6120000, 15) // benchmarking
        || in(0xE0000000, 4) // multicast
        || in(0xF0000000, 4); // reserved and broadcast
}

uint32_t v4At(const unsigned char* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

bool isLocalV6(const unsigned char* b)
{
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char zeros[12] = {};
    static const unsigned char nat64[12] = {0, 0x64, 0xFF, 0x9B};
    // ::, ::1 and the deprecated IPv4-compatible addresses
    if (std::memcmp(b, zeros, 12) == 0)
        return true;
    // an IPv4 address carried inside
    if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, nat64, 12) == 0)
        return isLocalV4(v4At(b + 12));
    return (b[0] & 0xFE) == 0xFC // unique local
        || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) // link-local
        || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) // site-local
        || b[0] == 0xFF; // multicast
}

bool proxyConfigured()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* guard = static_cast<AddressGuard*>(user);
    if (!guard->allows(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace

bool AddressGuard::isLocal(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return isLocalV4(ntohl(in->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return isLocalV6(in6->sin6_addr.s6_addr);
    }
    return true;
}

void AddressGuard::setClassifierForTests(Classifier isLocal) { g_classifier = isLocal; }

namespace {
bool classify(const sockaddr* address)
{
    const AddressGuard::Classifier test = g_classifier;
    return test ? test(address) : AddressGuard::isLocal(address);
}
} // namespace

bool AddressGuard::namesLocalServer(const String& url)
{
    const QUrl u(QString::fromStdString(url));
    QString host = u.host().toLower();
    // "localhost." is the same host; a zone names an interface, not the address
    if (host.endsWith(u'.'))
        host.chop(1);
    host = host.section(u'%', 0, 0);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QByteArray name = host.toLatin1();
    const auto port = htons(static_cast<uint16_t>(u.port(u.scheme().toLower() == QLatin1String("https") ? 443 : 80)));
    sockaddr_in in{};
    if (::inet_pton(AF_INET, name.constData(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        in.sin_port = port;
        return classify(reinterpret_cast<const sockaddr*>(&in));
    }
    sockaddr_in6 in6{};
    if (::inet_pton(AF_INET6, name.constData(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        in6.sin6_port = port;
        return classify(reinterpret_cast<const sockaddr*>(&in6));
    }
    return false;
}

bool AddressGuard::allows(const sockaddr* address)
{
    const bool local = classify(address);
    if (local && m_public) {
        m_refused = true;
        return false;
    }
    if (!local)
        m_public = true;
    return true;
}

void AddressGuard::install(void* curlEasy)
{
    if (proxyConfigured())
        return;
    const CurlLibrary& curl = *CurlLibrary::get();
    curl.easy_setopt(curlEasy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl.easy_setopt(curlEasy, CURLOPT_OPENSOCKETDATA, this);
    // a connection kept from an earlier hop would skip the check
    curl.easy_setopt(curlEasy, CURLOPT_FORBID_REUSE, 1L);
}

} // namespace fw
