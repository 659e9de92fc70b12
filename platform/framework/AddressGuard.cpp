#include "framework/AddressGuard.h"

#include "framework/CurlLibrary.h"

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <arpa/inet.h>
#include <netdb.h>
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

const char* environmentValue(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

// The variable curl would read for url; http_proxy only in lower case, as curl has it (a web
// server's scripts get HTTP_PROXY from a request's header).
const char* proxyVariable(const String& url)
{
    const char* own = textEquals(url.substr(0, 6), "https:") ? environmentValue({"https_proxy", "HTTPS_PROXY"})
                                                             : environmentValue({"http_proxy"});
    return own ? own : environmentValue({"all_proxy", "ALL_PROXY"});
}

struct Proxy {
    String url; // as curl is given it, its port written out
    String host; // an IPv6 address without its brackets
    String port;
};

String lowered(String text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The proxy as curl reads it, with curl's default port when it names none.
bool readProxy(const char* value, Proxy& proxy)
{
    const CurlLibrary& curl = *CurlLibrary::get();
    const CurlUrl parsed(curl.url());
    if (!parsed ||
        curl.url_set(parsed, CURLUPART_URL, value, CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    const auto part = [&](CURLUPart which, String& out) {
        char* text = nullptr;
        if (curl.url_get(parsed, which, &text, 0) != CURLUE_OK)
            return false;
        out = text;
        curl.free(text);
        return true;
    };
    String scheme;
    if (!part(CURLUPART_SCHEME, scheme))
        return false;
    scheme = lowered(scheme);
    static const char* const kinds[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return scheme == k; }))
        return false;
    if (!part(CURLUPART_PORT, proxy.port)) {
        proxy.port = scheme == "https" ? "443" : "1080";
        if (curl.url_set(parsed, CURLUPART_PORT, proxy.port.c_str(), 0) != CURLUE_OK)
            return false;
    }
    if (!part(CURLUPART_HOST, proxy.host) || proxy.host.empty() || !part(CURLUPART_URL, proxy.url))
        return false;
    if (proxy.host.front() == '[' && proxy.host.back() == ']')
        proxy.host = proxy.host.substr(1, proxy.host.size() - 2);
    return true;
}

bool sameEndpoint(const sockaddr* a, const sockaddr_storage& b)
{
    if (a->sa_family != b.ss_family)
        return false;
    if (a->sa_family == AF_INET) {
        const auto* x = reinterpret_cast<const sockaddr_in*>(a);
        const auto* y = reinterpret_cast<const sockaddr_in*>(&b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    if (a->sa_family == AF_INET6) {
        const auto* x = reinterpret_cast<const sockaddr_in6*>(a);
        const auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
        return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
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
    // the proxy forwards to what it decides: what it reaches is not known here
    if (isProxy(address)) {
        m_public = true;
        return true;
    }
    const bool local = classify(address);
    if (local && m_public) {
        m_refused = true;
        return false;
    }
    if (!local)
        m_public = true;
    return true;
}

bool AddressGuard::isProxy(const sockaddr* address) const
{
    return std::any_of(m_proxy.begin(), m_proxy.end(), [address](const auto& p) { return sameEndpoint(address, p); });
}

AddressGuard::~AddressGuard()
{
    if (m_proxyResolved)
        CurlLibrary::get()->slist_free_all(m_proxyResolved);
}

void AddressGuard::install(void* curlEasy, const String& url)
{
    const CurlLibrary& curl = *CurlLibrary::get();
    curl.easy_setopt(curlEasy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl.easy_setopt(curlEasy, CURLOPT_OPENSOCKETDATA, this);
    // a connection kept from an earlier hop would skip the check
    curl.easy_setopt(curlEasy, CURLOPT_FORBID_REUSE, 1L);

    // set here, curl reads no variable of its own on a later hop
    const char* variable = proxyVariable(url);
    const char* noProxy = environmentValue({"no_proxy", "NO_PROXY"});
    curl.easy_setopt(curlEasy, CURLOPT_NOPROXY, noProxy ? noProxy : "");
    Proxy proxy;
    if (!variable || !readProxy(variable, proxy)) {
        // one that cannot be read is left to curl, which fails on it: no connection is the proxy's
        curl.easy_setopt(curlEasy, CURLOPT_PROXY, variable ? variable : "");
        return;
    }
    curl.easy_setopt(curlEasy, CURLOPT_PROXY, proxy.url.c_str());

    // curl connects to the proxy at the addresses looked up here, and at no other
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(proxy.host.c_str(), proxy.port.c_str(), &hints, &found) != 0)
        return;
    String addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage endpoint{};
        std::memcpy(&endpoint, a->ai_addr, a->ai_addrlen);
        m_proxy.push_back(endpoint);
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = a->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        ::inet_ntop(a->ai_family, raw, text, sizeof text);
        addresses +=
            (addresses.empty() ? "" : ",") + (a->ai_family == AF_INET6 ? "[" + String(text) + "]" : String(text));
    }
    ::freeaddrinfo(found);
    // an address is connected to as written
    in6_addr numeric{};
    if (addresses.empty() || proxy.host.find(':') != String::npos ||
        ::inet_pton(AF_INET, proxy.host.c_str(), &numeric) == 1)
        return;
    if (m_proxyResolved)
        curl.slist_free_all(m_proxyResolved);
    m_proxyResolved = curl.slist_append(nullptr, (proxy.host + ":" + proxy.port + ":" + addresses).c_str());
    if (m_proxyResolved)
        curl.easy_setopt(curlEasy, CURLOPT_RESOLVE, m_proxyResolved);
    else
        m_proxy.clear();
}

} // namespace fw
