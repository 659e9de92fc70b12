#pragma once

#include "support/HttpTestServer.h"

#include <string>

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

// The test server with the download tests' paths. Gated responses send their first part, then
// wait for release().
class DownloadServer : public HttpTestServer {
public:
    DownloadServer()
    {
        const std::string binary = "application/octet-stream";
        serve("/file/.*", {.reply = Reply::Whole, .body = blob(), .type = binary});
        serve("/missing.dmg", {.reply = Reply::NotFound, .body = "<html>not here</html>", .type = "text/html"});
        // announces the whole blob, sends half, then drops the connection
        serve("/cut.dmg", {.reply = Reply::Dropped, .body = blob(), .type = binary});
        serve("/gated.dmg", {.reply = Reply::Stalled, .body = blob(), .type = binary, .firstPart = kFirstPart});
        serve("/gated-nolength.dmg",
              {.reply = Reply::Stalled, .body = blob(), .type = binary, .sized = false, .firstPart = kFirstPart});
        // "partial", then nothing until released
        serve("/stall.dmg", {.reply = Reply::Stalled, .body = "partial-rest", .firstPart = 7});
        handle("/redirect/(.*)",
               [](const httplib::Request& req, httplib::Response& res) { res.set_redirect(req.matches[1].str()); });
    }
};

} // namespace dltest
