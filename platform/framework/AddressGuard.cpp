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

// The first variable set, as curl reads them: one set to nothing counts as not set.
const char* environmentValue(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

String lowered(String text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

String urlPart(const CurlLibrary& curl, CURLU* url, CURLUPart which, unsigned int flags)
{
    char* text = nullptr;
    if (curl.url_get(url, which, &text, flags) != CURLUE_OK || !text)
        return String();
    String out = text;
    curl.free(text);
    return out;
}

String withoutBrackets(String host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// A no_proxy name against a host name: the name itself, or a domain the host is in.
bool namesHost(String name, const String& host)
{
    name = lowered(name);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (!name.empty() && name.front() == '.')
        name.erase(0, 1);
    if (name.empty() || host.empty())
        return false;
    if (host == name)
        return true;
    return host.size() > name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0 &&
        host[host.size() - name.size() - 1] == '.';
}

// A no_proxy address, or network with the number of its bits after a slash, against a host
// written as an address.
bool namesAddress(const String& entry, const String& host)
{
    const auto slash = entry.find('/');
    const String network = withoutBrackets(entry.substr(0, slash));
    // an int, as curl reads it: "/4294967304" is a network of 8 bits to curl
    const long bits = slash == String::npos ? 0 : std::atoi(entry.c_str() + slash + 1);
    unsigned char a[16] = {};
    unsigned char b[16] = {};
    int width = 32;
    if (::inet_pton(AF_INET, host.c_str(), a) != 1 || ::inet_pton(AF_INET, network.c_str(), b) != 1) {
        width = 128;
        if (::inet_pton(AF_INET6, host.c_str(), a) != 1 || ::inet_pton(AF_INET6, network.c_str(), b) != 1)
            return false;
    }
    const int compared = bits <= 0 || bits >= width ? width : int(bits);
    for (int i = 0; i < compared / 8; ++i) {
        if (a[i] != b[i])
            return false;
    }
    const int rest = compared % 8;
    return rest == 0 || ((a[compared / 8] ^ b[compared / 8]) & (0xFF << (8 - rest)) & 0xFF) == 0;
}

// Whether curl connects to host directly under this no_proxy value: a comma or blank
// separated list of names, domains, addresses and networks, or "*" for every host. Where
// libcurl's versions read a value differently ("*" among other names, an IPv6 network), it
// reads as the one that connects directly: a direct connection must never pass for one to the
// proxy. The host is written as curl reads it against the list, a name in ASCII.
bool bypassesProxy(const String& noProxy, String host)
{
    host = lowered(withoutBrackets(host));
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (noProxy.empty() || host.empty())
        return false;
    size_t at = 0;
    while (at < noProxy.size()) {
        const size_t end = std::min(noProxy.find_first_of(", \t", at), noProxy.size());
        const String entry = noProxy.substr(at, end - at);
        at = end + 1;
        if (entry == "*" || namesHost(entry, host) || namesAddress(entry, host))
            return true;
    }
    return false;
}

// A host as curl connects to it, and reads no_proxy against it: a name not in ASCII in curl's
// own IDNA form, which no other converter is sure to give (a full-width "localhost" under an
// empty label is a name under localhost to curl, and no name to Qt). Empty when this libcurl
// cannot say, or cannot convert the name.
String hostAsCurlReadsIt(const CurlLibrary& curl, CURLU* url, unsigned int flags)
{
    String host;
#if LIBCURL_VERSION_NUM >= 0x075800
    char* text = nullptr;
    CURLUcode rc = curl.url_get(url, CURLUPART_HOST, &text, flags | CURLU_PUNYCODE);
    if (rc == CURLUE_LACKS_IDN) // such a curl connects to the name as written
        rc = curl.url_get(url, CURLUPART_HOST, &text, flags);
    if (rc != CURLUE_OK || !text)
        return String();
    host = text;
    curl.free(text);
#else
    host = urlPart(curl, url, CURLUPART_HOST, flags);
#endif
    // an older libcurl leaves the name as written, and converts it only to connect
    if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return c >= 0x80; }))
        return String();
    return host;
}

// The variable curl reads for a hop of this scheme; http_proxy only in lower case, as curl
// has it (a web server's scripts get HTTP_PROXY from a request's header).
const char* proxyVariable(const String& scheme)
{
    const char* own = scheme == "https" ? environmentValue({"https_proxy", "HTTPS_PROXY"})
        : scheme == "http"              ? environmentValue({"http_proxy"})
                                        : nullptr;
    return own ? own : environmentValue({"all_proxy", "ALL_PROXY"});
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
    const Proxy* proxy = hopProxy();
    if (proxy && std::any_of(proxy->endpoints.begin(), proxy->endpoints.end(), [address](const auto& p) {
            return sameEndpoint(address, p);
        })) {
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

const AddressGuard::Proxy* AddressGuard::hopProxy() const
{
    const CurlLibrary& curl = *CurlLibrary::get();
    char* address = nullptr;
    if (!m_easy || curl.easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || !address)
        return nullptr;
    // read as curl reads the address it connects for
    const CurlUrl hop(curl.url());
    if (!hop || curl.url_set(hop, CURLUPART_URL, address, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
        return nullptr;
    const String scheme = lowered(urlPart(curl, hop, CURLUPART_SCHEME, 0));
    if (!m_noProxy.empty()) {
        const String host = hostAsCurlReadsIt(curl, hop, 0);
        if (host.empty() || bypassesProxy(m_noProxy, host))
            return nullptr;
    }
    const Proxy* proxy = scheme == "https" ? &m_httpsProxy : scheme == "http" ? &m_httpProxy : nullptr;
    return proxy && proxy->read ? proxy : nullptr;
}

AddressGuard::~AddressGuard()
{
    if (m_proxyResolved)
        CurlLibrary::get()->slist_free_all(m_proxyResolved);
}

namespace {

// A proxy variable as curl reads it: no scheme is http, a host name's prefix may say another
// (ftp., which curl refuses); its port, or 443 for an https proxy and 1080 for the others.
bool readProxy(const char* value, String& host, String& port)
{
    if (!value)
        return false;
    const CurlLibrary& curl = *CurlLibrary::get();
    const CurlUrl parsed(curl.url());
    if (!parsed ||
        curl.url_set(parsed, CURLUPART_URL, value, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK)
        return false;
    const String scheme = lowered(urlPart(curl, parsed, CURLUPART_SCHEME, 0));
    static const char* const kinds[] = {"http", "https", "socks", "socks4", "socks4a", "socks5", "socks5h"};
    if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return scheme == k; }))
        return false;
    const String written = urlPart(curl, parsed, CURLUPART_PORT, 0);
    port = !written.empty() ? std::to_string(std::strtol(written.c_str(), nullptr, 10))
        : scheme == "https" ? "443"
                            : "1080";
    host = withoutBrackets(hostAsCurlReadsIt(curl, parsed, CURLU_URLDECODE));
    return !host.empty();
}

} // namespace

void AddressGuard::install(void* curlEasy)
{
    const CurlLibrary& curl = *CurlLibrary::get();
    curl.easy_setopt(curlEasy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl.easy_setopt(curlEasy, CURLOPT_OPENSOCKETDATA, this);
    // a connection kept from an earlier hop would skip the check
    curl.easy_setopt(curlEasy, CURLOPT_FORBID_REUSE, 1L);
    m_easy = curlEasy;

    // curl reads the variables itself, for every hop; these are read to know its choice
    const char* noProxy = environmentValue({"no_proxy", "NO_PROXY"});
    m_noProxy = noProxy ? noProxy : "";
    m_httpProxy.read = readProxy(proxyVariable("http"), m_httpProxy.host, m_httpProxy.port);
    m_httpsProxy.read = readProxy(proxyVariable("https"), m_httpsProxy.host, m_httpsProxy.port);
    pin(curlEasy);
}

// Looks up where each proxy listens, and has curl connect to a proxy named by a host name at
// those addresses, and at no other.
void AddressGuard::pin(void* curlEasy)
{
    const CurlLibrary& curl = *CurlLibrary::get();
    String entries[2];
    Proxy* const proxies[2] = {&m_httpProxy, &m_httpsProxy};
    for (int i = 0; i < 2; ++i) {
        Proxy& proxy = *proxies[i];
        if (!proxy.read)
            continue;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (::getaddrinfo(proxy.host.c_str(), proxy.port.c_str(), &hints, &found) != 0)
            continue;
        String addresses;
        for (const addrinfo* a = found; a; a = a->ai_next) {
            if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            sockaddr_storage endpoint{};
            std::memcpy(&endpoint, a->ai_addr, a->ai_addrlen);
            proxy.endpoints.push_back(endpoint);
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
        if (!addresses.empty() && proxy.host.find(':') == String::npos &&
            ::inet_pton(AF_INET, proxy.host.c_str(), &numeric) != 1)
            entries[i] = proxy.host + ":" + proxy.port + ":" + addresses;
    }
    if (entries[1] == entries[0])
        entries[1].clear();
    for (const String& entry : entries) {
        if (entry.empty())
            continue;
        curl_slist* list = curl.slist_append(m_proxyResolved, entry.c_str());
        if (!list) {
            // unpinned, curl might find the proxy elsewhere: then no connection is the proxy's
            m_httpProxy.endpoints.clear();
            m_httpsProxy.endpoints.clear();
            return;
        }
        m_proxyResolved = list;
    }
    if (m_proxyResolved)
        curl.easy_setopt(curlEasy, CURLOPT_RESOLVE, m_proxyResolved);
}

} // namespace fw
