#pragma once

#include "framework/Text.h"

#include <sys/socket.h>

#include <vector>

struct curl_slist;

namespace fw {

// Keeps what a public server names (a page's pictures and links, a redirect) away from the
// user's machine and local network: once a request comes from, or has reached, a public
// address, it may not connect to a loopback, link-local, private or unspecified one.
// A request among local servers stays free. Every address curl connects to goes through
// the check, so a name that resolves differently the second time gains nothing.
//
// A proxy from the environment (http_proxy, https_proxy, all_proxy, no_proxy) is curl's own
// business: curl reads the variables on every hop, as it would for any program. The guard
// reads them as curl does to know, for each connection, whether curl makes it through a proxy.
// Only such a connection, to that proxy's address and port, goes through unjudged: what the
// proxy forwards to is the proxy's decision, and whatever it reaches counts as the public
// network. Every connection made directly (a no_proxy host, a scheme no variable covers) is
// judged, whatever address and port it goes to.
class AddressGuard {
public:
    explicit AddressGuard(bool namedByPublicOrigin = false)
        : m_public(namedByPublicOrigin)
    { }
    ~AddressGuard();
    AddressGuard(const AddressGuard&) = delete;
    AddressGuard& operator=(const AddressGuard&) = delete;

    // Makes curl open the easy handle's sockets through the guard, and open a new connection
    // for every hop so each one is checked. The guard must outlive the transfer.
    void install(void* curlEasy);

    bool refused() const { return m_refused; } // an address was refused
    bool reachedPublic() const { return m_public; } // named by, or connected to, a public address

    // Loopback, link-local, private, shared, unspecified, multicast or reserved addresses,
    // IPv4 ones inside IPv6 included.
    static bool isLocal(const sockaddr* address);
    // Whether the server of an http or https address lies on this machine or its network, as
    // far as the address tells: an IP address by the classes above (or the tests'),
    // "localhost" as loopback. A host name is not looked up: it counts as public.
    static bool namesLocalServer(const String& url);

    // Tests decide which of their loopback servers stand for the public network.
    using Classifier = bool (*)(const sockaddr* address);
    static void setClassifierForTests(Classifier isLocal);

    bool allows(const sockaddr* address);

private:
    // A proxy variable as curl reads it: where curl connects to reach it.
    struct Proxy {
        bool read = false; // set, and read by curl as a proxy
        String host; // an IPv6 address without its brackets
        String port;
        std::vector<sockaddr_storage> endpoints; // as looked up here, and pinned for curl
    };
    // The proxy curl uses for the hop it is connecting for; null when it connects directly.
    const Proxy* hopProxy() const;
    void pin(void* curlEasy);

    bool m_public;
    bool m_refused = false;
    void* m_easy = nullptr;
    String m_noProxy;
    Proxy m_httpProxy;
    Proxy m_httpsProxy;
    curl_slist* m_proxyResolved = nullptr;
};

} // namespace fw
