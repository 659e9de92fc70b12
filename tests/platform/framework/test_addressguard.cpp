// What a public server names may not reach the user's machine: redirects and requests named
// by a public page are refused there, while local servers among themselves stay free.

#include "framework/AddressGuard.h"
#include "framework/CurlLibrary.h"
#include "framework/HTTPSocket.h"

#include "support/HttpTestServer.h"
#include "support/ProgramHarness.h"
#include "support/ProxyRecorder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

namespace {

// The transfer libcurl makes of url on its own, reading the environment as it is: no guard,
// no option of ours. True when the body arrived.
bool curlAlone(const std::string& url)
{
    const fw::CurlLibrary& curl = *fw::CurlLibrary::get();
    const fw::CurlEasy easy(curl.easy_init());
    const fw::CurlMulti multi(curl.multi_init());
    std::string body;
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
    curl.easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        });
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl.multi_add_handle(multi, easy);
    for (int running = 1; running;) {
        curl.multi_perform(multi, &running);
        if (running)
            curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl.multi_remove_handle(multi, easy);
    return body == "reached";
}

// In a value, PROXY stands for the first recorder's address and port, OTHER for the second's,
// SIX for the recorder on ::1's, and PORT for the first one's port alone.
struct Setting {
    const char* name;
    const char* value;
};

std::string expand(std::string value, const ProxyRecorder& first, const ProxyRecorder& second, const ProxyRecorder& six)
{
    for (const auto& [word, text] : {std::pair<std::string, std::string>{"PROXY", first.hostPort()},
                                     {"OTHER", second.hostPort()},
                                     {"SIX", six.hostPort()},
                                     {"PORT", std::to_string(first.port())}}) {
        for (size_t at = value.find(word); at != std::string::npos; at = value.find(word, at + text.size()))
            value.replace(at, word.size(), text);
    }
    return value;
}

struct ProxyForm {
    const char* name;
    std::vector<Setting> settings;
    bool https = false; // the address asked for is https
    bool redirectedToHttps = false; // the public server's redirect leads to the https address
};

void PrintTo(const ProxyForm& f, std::ostream* os) { *os << f.name; }

const std::string kLongPath(100000, 'a');

const ProxyForm kProxyForms[] = {
    {"NoScheme", {{"http_proxy", "PROXY"}}},
    {"NoSchemeSlash", {{"http_proxy", "PROXY/"}}},
    {"SchemeInCapitals", {{"http_proxy", "HTTP://PROXY"}}},
    {"Credentials", {{"http_proxy", "http://user:s%40cret@PROXY"}}},
    {"CredentialsNoScheme", {{"http_proxy", "user:pass@PROXY"}}},
    {"UserAlone", {{"http_proxy", "user@PROXY"}}},
    {"AName", {{"http_proxy", "localhost:PORT"}}},
    {"ANameInCapitals", {{"http_proxy", "LocalHost:PORT"}}},
    {"ANameNotInAscii", {{"http_proxy", "\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54:PORT"}}},
    {"IPv6Literal", {{"http_proxy", "SIX"}}},
    {"IPv6LiteralWithScheme", {{"http_proxy", "http://SIX/"}}},
    {"Socks", {{"http_proxy", "socks://PROXY"}}},
    {"Socks4", {{"http_proxy", "socks4://PROXY"}}},
    {"Socks4a", {{"http_proxy", "socks4a://localhost:PORT"}}},
    {"Socks5", {{"http_proxy", "socks5://PROXY"}}},
    {"Socks5Credentials", {{"http_proxy", "socks5://me:pw@PROXY"}}},
    {"Socks5h", {{"http_proxy", "SOCKS5H://PROXY"}}},
    {"Socks5hIPv6", {{"all_proxy", "socks5h://SIX"}}},
    {"HttpsProxyScheme", {{"http_proxy", "https://PROXY"}}},
    {"HttpProxyInCapitalsIgnored", {{"HTTP_PROXY", "PROXY"}}},
    {"HttpsAddress", {{"https_proxy", "PROXY"}}, true},
    {"HttpsAddressCapitals", {{"HTTPS_PROXY", "PROXY"}}, true},
    {"LowerCaseWins", {{"https_proxy", "PROXY"}, {"HTTPS_PROXY", "OTHER"}}, true},
    {"OwnSchemeWins", {{"http_proxy", "PROXY"}, {"all_proxy", "OTHER"}}},
    {"AllProxy", {{"all_proxy", "PROXY"}}},
    {"AllProxyCapitals", {{"ALL_PROXY", "PROXY"}}},
    {"AllProxyLowerWins", {{"all_proxy", "PROXY"}, {"ALL_PROXY", "OTHER"}}},
    {"HttpVariableNotForHttps", {{"http_proxy", "PROXY"}, {"all_proxy", "OTHER"}}, true},
    {.name = "EachHopTakesItsSchemesProxy",
     .settings = {{"http_proxy", "PROXY"}, {"https_proxy", "OTHER"}},
     .redirectedToHttps = true},
    {"EmptyCountsAsUnset", {{"http_proxy", ""}, {"all_proxy", "PROXY"}}},
    {"EmptyLowerCase", {{"https_proxy", ""}, {"HTTPS_PROXY", "PROXY"}}, true},
    // curl's own port when the variable names none: 1080, 443 for an https proxy
    {"DefaultPort", {{"http_proxy", "127.0.0.1"}}},
    {"DefaultPortSocks", {{"http_proxy", "socks5h://localhost"}}},
    {"DefaultPortHttps", {{"http_proxy", "https://127.0.0.1/"}}},
    // what curl refuses, it refuses before any connection
    {"GuessedFtpScheme", {{"http_proxy", "ftp.localhost:PORT"}}},
    {"UnknownScheme", {{"http_proxy", "gopher://PROXY"}}},
    {"Unclosed", {{"http_proxy", "http://[::1"}}},
    {"Garbage", {{"http_proxy", "::::"}}},
    {"Blank", {{"http_proxy", " "}}},
    {"LeadingBlank", {{"http_proxy", " PROXY"}}},
    {"PortZero", {{"http_proxy", "127.0.0.1:0"}}},
    {"PortTooLarge", {{"http_proxy", "127.0.0.1:65536"}}},
    {"PortHuge", {{"http_proxy", "127.0.0.1:99999999999999999999"}}},
    {"PortNotANumber", {{"http_proxy", "127.0.0.1:x"}}},
    {"PortTwice", {{"http_proxy", "PROXY:PORT"}}},
    {"Huge", {{"http_proxy", "PROXY/LONG"}}},
};

class ProxyForms : public AddressGuardTest, public ::testing::WithParamInterface<ProxyForm> { };

} // namespace

// Each form of a proxy variable takes the transfer where libcurl on its own takes it, and the
// guard lets the connection to that proxy through, though the proxy is on this machine and the
// address was named by a public page.
TEST_P(ProxyForms, ReachWhatCurlAloneReaches)
{
    const ProxyForm& form = GetParam();
    ProxyRecorder first;
    ProxyRecorder second;
    ProxyRecorder six(AF_INET6);
    for (const Setting& s : form.settings) {
        std::string value = expand(s.value, first, second, six);
        if (const auto at = value.find("LONG"); at != std::string::npos)
            value.replace(at, 4, kLongPath);
        setenv(s.name, value.c_str(), 1);
    }
    const std::string https = "https" + m_public.url("/text").substr(4);
    const std::string url = form.redirectedToHttps ? m_public.redirectTo(https)
        : form.https                               ? https
                                                   : m_public.url("/text");

    const bool curlReached = curlAlone(url);
    const auto curlSaw = std::make_tuple(first.take(), second.take(), six.take(), m_public.texts.exchange(0));

    HTTPSocket s;
    s.SetNamedByPublicOrigin(true);
    EXPECT_EQ(s.Get(url, 20) == "reached", curlReached);
    EXPECT_NE(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
    const auto weSaw = std::make_tuple(first.take(), second.take(), six.take(), m_public.texts.load());
    EXPECT_EQ(weSaw, curlSaw);
}

INSTANTIATE_TEST_SUITE_P(Forms, ProxyForms, ::testing::ValuesIn(kProxyForms),
                         [](const ::testing::TestParamInfo<ProxyForm>& info) { return std::string(info.param.name); });

namespace {

struct DirectCase {
    const char* name;
    const char* noProxy; // null: not set
    const char* host; // of the address asked for, at the proxy's own port
    const char* noProxyCapitals = nullptr; // NO_PROXY
    bool six = false; // the proxy and the address are on ::1
    bool redirected = false; // a public server's redirect leads there
    // read as the libcurl versions that go direct read it, though this one may use the proxy
    bool cautious = false;
    bool https = false; // the address asked for is https
    const char* variable = "http_proxy"; // names the proxy
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

const DirectCase kDirectCases[] = {
    {"LocalhostAndLoopbackByAddress", "localhost,127.0.0.1", "127.0.0.1"},
    {"LocalhostAndLoopbackByName", "localhost,127.0.0.1", "localhost"},
    {.name = "LocalhostAndLoopbackRedirect", .noProxy = "localhost,127.0.0.1", .host = "127.0.0.1", .redirected = true},
    {"Star", "*", "127.0.0.1"},
    {"StarByName", "*", "localhost"},
    {.name = "StarRedirect", .noProxy = "*", .host = "127.0.0.1", .redirected = true},
    {.name = "LocalhostRedirectByName", .noProxy = "localhost", .host = "localhost", .redirected = true},
    {.name = "StarAmongOthers", .noProxy = "example.com,*", .host = "127.0.0.1", .cautious = true},
    {.name = "Capitals", .noProxy = nullptr, .host = "127.0.0.1", .noProxyCapitals = "127.0.0.1"},
    {.name = "LowerCaseWins", .noProxy = "example.com", .host = "127.0.0.1", .noProxyCapitals = "127.0.0.1"},
    {.name = "EmptyCountsAsUnset", .noProxy = "", .host = "127.0.0.1", .noProxyCapitals = "127.0.0.1"},
    {"Network", "127.0.0.0/8", "127.0.0.1"},
    {"NetworkOfOne", "127.0.0.1/32", "127.0.0.1"},
    {"OtherNetwork", "10.0.0.0/8", "127.0.0.1"},
    {"LeadingDot", ".localhost", "localhost"},
    {"HostInCapitals", "localhost", "LOCALHOST"},
    {"NameWithTrailingDot", "localhost.", "localhost"},
    {"Blanks", " example.com , 127.0.0.1 ", "127.0.0.1"},
    {"BlankSeparated", "example.com 127.0.0.1", "127.0.0.1"},
    {"NotADomainSuffix", "host", "localhost"},
    {"NameWithPort", "127.0.0.1:80", "127.0.0.1"},
    {"OtherHosts", "example.com,localhost", "127.0.0.1"},
    {"NotSet", nullptr, "127.0.0.1"},
    // the address as curl writes it out
    {"ShortAddress", "127.0.0.1", "127.1"},
    {"HexAddress", "127.0.0.1", "0x7f.0.0.1"},
    {.name = "IPv6", .noProxy = "::1", .host = "[::1]", .six = true},
    {.name = "IPv6Network", .noProxy = "::1/128", .host = "[::1]", .six = true, .cautious = true},
    {.name = "IPv6Star", .noProxy = "*", .host = "[::1]", .six = true},
    {.name = "IPv6NotListed", .noProxy = "127.0.0.1", .host = "[::1]", .six = true},
    {.name = "IPv6WithAZone", .noProxy = "::1", .host = "[::1%25lo]", .six = true},
    {.name = "IPv6WithAZoneRedirect", .noProxy = "::1", .host = "[::1%251]", .six = true, .redirected = true},
    {"NetworkBitsPastAnInt", "127.0.0.0/4294967304", "127.0.0.1"},
    // a redirect to the other scheme takes that scheme's variable, or none
    {.name = "HttpsWithoutItsVariable", .noProxy = nullptr, .host = "127.0.0.1", .redirected = true, .https = true},
    {.name = "HttpWithTheHttpsVariableAlone",
     .noProxy = nullptr,
     .host = "127.0.0.1",
     .redirected = true,
     .variable = "https_proxy"},
    {.name = "HttpsWithItsVariable",
     .noProxy = nullptr,
     .host = "127.0.0.1",
     .redirected = true,
     .https = true,
     .variable = "https_proxy"},
    {.name = "HttpsNoProxyStar", .noProxy = "*", .host = "127.0.0.1", .https = true, .variable = "all_proxy"},
    {"PercentEncodedName", "localhost", "%6cocalhost"},
    {"EmptyLabelName", "localhost", "a..localhost"},
    // a name curl writes out in ASCII before it reads no_proxy, as "a..localhost"
    {"FullWidthName", "localhost", "\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54"},
    {"FullWidthUnderAnEmptyLabel", "localhost", "a..\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54"},
    {"FullWidthAfterADot", "localhost", ".\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54"},
    {"FullWidthUnderATilde", "localhost", "a~b.\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54"},
    {.name = "FullWidthRedirect",
     .noProxy = "localhost",
     .host = "a..\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54",
     .redirected = true},
};

class DirectToTheProxy : public AddressGuardTest,
                         public ::testing::WithParamInterface<std::tuple<DirectCase, bool>> { };

// A request for the proxy's own path, or a TLS greeting: no proxy here speaks TLS.
bool direct(const std::string& seen) { return seen.rfind("GET /", 0) == 0 || seen.rfind("16", 0) == 0; }

} // namespace

// A connection libcurl makes directly (a no_proxy host, a redirect to one) is judged by the
// guard even when it goes to the proxy's own address and port; one it makes through the proxy
// is not. Each row is first run by libcurl alone, which says which it is.
TEST_P(DirectToTheProxy, IsJudgedLikeAnyOther)
{
    const auto& [c, download] = GetParam();
    ProxyRecorder proxy(c.six ? AF_INET6 : AF_INET);
    setenv(c.variable, ("http://" + proxy.hostPort()).c_str(), 1);
    if (c.noProxy)
        setenv("no_proxy", c.noProxy, 1);
    if (c.noProxyCapitals)
        setenv("NO_PROXY", c.noProxyCapitals, 1);
    std::string url =
        (c.https ? "https://" : "http://") + std::string(c.host) + ":" + std::to_string(proxy.port()) + "/text";
    if (c.redirected)
        url = m_public.redirectTo(url);

    const bool curlReached = curlAlone(url);
    const std::vector<std::string> curlSaw = proxy.take();
    ASSERT_FALSE(curlSaw.empty());
    const bool curlWentDirect = std::any_of(curlSaw.begin(), curlSaw.end(), direct);

    HTTPSocket s;
    s.SetNamedByPublicOrigin(!c.redirected);
    const bool reached = fetch(s, url, download);
    const std::vector<std::string> weSaw = proxy.take();
    EXPECT_FALSE(std::any_of(weSaw.begin(), weSaw.end(), direct));
    if (c.cautious) {
        EXPECT_TRUE(weSaw.empty());
        EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
        return;
    }
    std::vector<std::string> throughTheProxy;
    std::copy_if(curlSaw.begin(), curlSaw.end(), std::back_inserter(throughTheProxy),
                 [](const std::string& seen) { return !direct(seen); });
    EXPECT_EQ(weSaw, throughTheProxy);
    EXPECT_EQ(reached, curlReached && !curlWentDirect);
    if (curlWentDirect) {
        EXPECT_EQ(s.ErrorCode(), HTTPSocket::kErrorURLRefused);
    }
}

INSTANTIATE_TEST_SUITE_P(NoProxy, DirectToTheProxy,
                         ::testing::Combine(::testing::ValuesIn(kDirectCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<DirectToTheProxy::ParamType>& info) {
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
