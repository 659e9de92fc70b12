// What a public server names may not reach the user's machine: redirects and requests named
// by a public page are refused there, while local servers among themselves stay free.

#include "framework/AddressGuard.h"
#include "framework/HTTPSocket.h"

#include "support/HttpTestServer.h"
#include "support/ProgramHarness.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>

namespace {

using fw::AddressGuard;
using fw::HTTPSocket;

// The tests' servers all live on 127.0.0.1: the one on this port stands for the public network.
std::atomic<int> g_publicPort{0};

bool localUnlessPublicPort(const sockaddr* address)
{
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return address->sa_family != AF_INET || ntohs(in->sin_port) != g_publicPort;
}

// Serves /text, and /to?url=... redirecting there; counts what it was asked.
class Site {
public:
    Site()
    {
        m_http.handle("/text", [this](const httplib::Request&, httplib::Response& res) {
            ++texts;
            res.set_content("reached", "text/plain");
        });
        m_http.handle("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.get_param_value("url"));
        });
    }
    std::string url(const std::string& path) const { return m_http.url(path); }
    std::string redirectTo(const std::string& target) const
    {
        return url("/to?url=" + httplib::detail::encode_query_param(target));
    }
    int port() const { return m_http.port(); }
    std::atomic<int> texts{0};

private:
    HttpTestServer m_http;
};

class AddressGuardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_addressguard";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv); // lives for the whole run
        }
    }
    static void unsetProxies()
    {
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                  "no_proxy", "NO_PROXY"})
            unsetenv(proxy);
    }
    void SetUp() override
    {
        unsetProxies();
        g_publicPort = m_public.port();
        AddressGuard::setClassifierForTests(&localUnlessPublicPort);
    }
    void TearDown() override
    {
        unsetProxies();
        AddressGuard::setClassifierForTests(nullptr);
    }

    // Runs the query or the download; true when the body arrived.
    bool fetch(HTTPSocket& s, const std::string& url, bool download)
    {
        if (!download)
            return s.Get(url, 20) == "reached";
        bool ended = false;
        bool complete = false;
        s.DownloadComplete = [&](const fw::String&, int32_t, const fw::InternetHeaders&, const fw::FolderItem&) {
            ended = complete = true;
        };
        s.Error = [&](int32_t) { ended = true; };
        s.Get(url, fw::FolderItem(m_dir.filePath("body").toStdString()));
        EXPECT_TRUE(harness::pumpUntil([&] { return ended; }, 20000));
        return complete;
    }

    QTemporaryDir m_dir;
    Site m_public;
    Site m_local;
    Site m_otherLocal;
};

struct Route {
    const char* name;
    // builds the address asked for from the three sites
    std::string (*url)(const Site& pub, const Site& local, const Site& otherLocal);
    bool namedByPublic;
    bool reaches; // the body arrives
    int localTexts; // what the first local site was asked for /text
};

const Route kRoutes[] = {
    {"PublicRedirectsToLocal", [](const Site& p, const Site& l, const Site&) { return p.redirectTo(l.url("/text")); },
     false, false, 0},
    {"LocalRedirectsToLocal", [](const Site&, const Site& l, const Site& o) { return o.redirectTo(l.url("/text")); },
     false, true, 1},
    {"LocalRedirectsToPublic", [](const Site& p, const Site& l, const Site&) { return l.redirectTo(p.url("/text")); },
     false, true, 0},
    {"LocalThroughPublicBackToLocal",
     [](const Site& p, const Site& l, const Site&) { return l.redirectTo(p.redirectTo(l.url("/text"))); }, false, false,
     0},
    {"PublicPageNamesLocal", [](const Site&, const Site& l, const Site&) { return l.url("/text"); }, true, false, 0},
    {"PublicPageNamesPublic", [](const Site& p, const Site&, const Site&) { return p.url("/text"); }, true, true, 0},
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class AddressGuardRoutes : public AddressGuardTest, public ::testing::WithParamInterface<std::tuple<Route, bool>> { };

} // namespace

TEST_P(AddressGuardRoutes, APublicOriginNeverLeadsToALocalAddress)
{
    const auto& [route, download] = GetParam();
    HTTPSocket s;
    s.SetNamedByPublicOrigin(route.namedByPublic);
    const std::string url = route.url(m_public, m_local, m_otherLocal);
    EXPECT_EQ(fetch(s, url, download), route.reaches) << url;
    EXPECT_EQ(m_local.texts.load(), route.localTexts);
    if (!route.reaches) {
        EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, AddressGuardRoutes,
                         ::testing::Combine(::testing::ValuesIn(kRoutes), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<AddressGuardRoutes::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                 (std::get<1>(info.param) ? "Download" : "Query");
                         });

namespace {

// An HTTP proxy on 127.0.0.1: takes the absolute address a client sends a proxy and asks the
// server on 127.0.0.1 at that address's port, whatever its host; counts what it forwarded.
class TinyProxy {
public:
    TinyProxy()
    {
        m_http.handle(".*", [this](const httplib::Request& req, httplib::Response& res) {
            static const std::regex absolute(R"(http://[^/]+:([0-9]+)(/.*))");
            std::smatch parts;
            if (!std::regex_match(req.target, parts, absolute)) {
                res.status = 400;
                return;
            }
            ++forwarded;
            httplib::Client client("127.0.0.1", std::stoi(parts[1].str()));
            const auto answer = client.Get(parts[2].str().c_str());
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            if (answer->has_header("Location"))
                res.set_header("Location", answer->get_header_value("Location"));
            res.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
        });
    }
    std::string url() const { return m_http.base(); }
    std::atomic<int> forwarded{0};

private:
    HttpTestServer m_http;
};

struct ProxyCase {
    const char* name;
    const char* variable;
    const char* value; // PROXY stands for the tiny proxy's address
    const char* noProxy; // null: not set
    bool namedByPublic;
    bool redirected; // asked by the name "localhost" through the other local site's redirect
    bool reaches;
    bool refused; // the guard refused a connection
    int forwarded;
};

const ProxyCase kProxyCases[] = {
    // what the proxy forwards to is its own decision
    {"ThroughTheProxy", "http_proxy", "PROXY", nullptr, true, false, true, false, 1},
    {"ThroughAllProxy", "all_proxy", "PROXY", nullptr, true, false, true, false, 1},
    {"NoProxyHost", "http_proxy", "PROXY", "127.0.0.1", true, false, false, true, 0},
    {"SchemeNoVariableCovers", "https_proxy", "PROXY", nullptr, true, false, false, true, 0},
    {"UnreadableVariable", "http_proxy", "http://[::1", nullptr, true, false, false, false, 0},
    {"NotAProxyScheme", "http_proxy", "ftp://127.0.0.1:9", nullptr, true, false, false, false, 0},
    {"NoProxyHostAmongLocalServers", "http_proxy", "PROXY", "127.0.0.1", false, false, true, false, 0},
    // the first hop went through the proxy, the next would connect directly
    {"RedirectToANoProxyHost", "http_proxy", "PROXY", "127.0.0.1", false, true, false, true, 1},
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class AddressGuardProxies : public AddressGuardTest,
                            public ::testing::WithParamInterface<std::tuple<ProxyCase, bool>> { };

} // namespace

// With a proxy in the environment, the connection to the proxy is the only one the guard does
// not judge: every connection made directly is held as without a proxy.
TEST_P(AddressGuardProxies, EveryDirectConnectionIsJudged)
{
    const auto& [c, download] = GetParam();
    TinyProxy proxy;
    const std::string value = std::string(c.value) == "PROXY" ? proxy.url() : std::string(c.value);
    setenv(c.variable, value.c_str(), 1);
    if (c.noProxy)
        setenv("no_proxy", c.noProxy, 1);
    std::string url = m_local.url("/text");
    if (c.redirected)
        url = "http://localhost:" + std::to_string(m_otherLocal.port()) +
            "/to?url=" + httplib::detail::encode_query_param(url);
    HTTPSocket s;
    s.SetNamedByPublicOrigin(c.namedByPublic);
    EXPECT_EQ(fetch(s, url, download), c.reaches) << url;
    EXPECT_EQ(m_local.texts.load(), c.reaches ? 1 : 0);
    EXPECT_EQ(proxy.forwarded.load(), c.forwarded);
    if (c.refused) {
        EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
    }
}

INSTANTIATE_TEST_SUITE_P(Proxies, AddressGuardProxies,
                         ::testing::Combine(::testing::ValuesIn(kProxyCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<AddressGuardProxies::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                 (std::get<1>(info.param) ? "Download" : "Query");
                         });

TEST(AddressGuardClasses, TellsTheLocalNetworkFromThePublicOne)
{
    struct Case {
        const char* address;
        bool local;
    } const cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"224.0.0.1", true},
        {"255.255.255.255", true},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fd00::1", true},
        {"fc12::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:192.168.0.1", true},
        {"64:ff9b::a00:1", true},
        {"8.8.8.8", false},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"100.128.0.1", false},
        {"93.184.216.34", false},
        {"2001:4860:4860::8888", false},
        {"::ffff:8.8.8.8", false},
    };
    for (const Case& c : cases) {
        sockaddr_in6 six{};
        sockaddr_in four{};
        const sockaddr* address = nullptr;
        if (inet_pton(AF_INET, c.address, &four.sin_addr) == 1) {
            four.sin_family = AF_INET;
            address = reinterpret_cast<const sockaddr*>(&four);
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &six.sin6_addr), 1) << c.address;
            six.sin6_family = AF_INET6;
            address = reinterpret_cast<const sockaddr*>(&six);
        }
        EXPECT_EQ(AddressGuard::isLocal(address), c.local) << c.address;
    }
}

// The server an address names, as far as the address tells without a look-up.
TEST(AddressGuardClasses, TellsALocalServerFromTheAddress)
{
    struct Case {
        const char* url;
        bool local;
    } const cases[] = {
        {"http://127.0.0.1:9", true},
        {"http://10.0.0.1/icon.png", true},
        {"https://192.168.1.1:8443/", true},
        {"http://[::1]:8080/x", true},
        {"http://[fe80::1]/", true},
        {"http://localhost:8080/", true},
        {"http://LocalHost/", true},
        {"http://mirror.localhost/", true},
        {"http://localhost.:8080/", true},
        {"http://127.0.0.1./", true},
        {"http://[fe80::1%25eth0]/", true},
        {"http://8.8.8.8/", false},
        {"https://[2001:4860:4860::8888]/", false},
        {"http://www.tallowmarch.example", false},
        {"http://localhost.example.org/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressGuard::namesLocalServer(c.url), c.local) << c.url;
}
