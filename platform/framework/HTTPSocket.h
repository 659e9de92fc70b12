#pragma once

#include "framework/FolderItem.h"
#include "framework/InternetHeaders.h"
#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace fw {

// HTTP client over libcurl; only http and https URLs are fetched, and redirects
// are followed at most 5 hops, to http or https only.
//
// Get(url, timeout) is the blocking query: it runs no event loop, so no timer,
// socket or input handler can run inside it. Query(url, timeout, done) is the same
// query without the wait: the window goes on answering, and done follows the reply.
// Get(url, file) is the file download: it returns at once and reports through
// the events below, delivered later from the event loop of the calling thread.
// The one exception is a target that cannot be created: Error(kErrorTargetNotCreatable,
// or kErrorDiskFull) is raised inside Get, before it returns. The socket may be destroyed
// inside that event; the caller asks a WindowGuard after Get.
// A socket runs one transfer at a time: a new Get stops the running one silently.
class HTTPSocket {
public:
    // Codes of the Error event and of ErrorCode(). Every other code is libcurl's
    // CURLcode: in Error, for a connection that could not be established; in
    // ErrorCode(), also for a plain download cut short after it was established.
    static constexpr int32_t kErrorTargetNotCreatable = 1;
    static constexpr int32_t kErrorURLRefused = -1; // not http/https, malformed, or redirected elsewhere
    static constexpr int32_t kErrorIncomplete = -2; // safe replace: body shorter than announced, or cut
    static constexpr int32_t kErrorHTTPStatus = -3; // safe replace: status not 2xx
    static constexpr int32_t kErrorReplaceFailed = -4; // safe replace: the file could not be written or renamed
    static constexpr int32_t kErrorRejected = -5; // safe replace: the replace check refused the body
    static constexpr int32_t kErrorTooLarge = -6; // the body went past the size cap
    static constexpr int32_t kErrorDiskFull = -7; // the file could not be written: no room left
    // What the blocking query keeps at most: it answers with a few bytes (a version).
    static constexpr int64_t kQueryBodyCap = 64 * 1024;

    HTTPSocket();
    ~HTTPSocket();
    HTTPSocket(const HTTPSocket&) = delete;
    HTTPSocket& operator=(const HTTPSocket&) = delete;

    // The body, whatever the status; after timeoutSeconds from the start (<= 0: no
    // limit) or a failed connection, whatever arrived so far. The time-out is an overall
    // deadline: a server that trickles bytes cannot hold the caller longer. A body past
    // maxBytes ends the query at once with kErrorTooLarge and an empty answer.
    String Get(const String& url, int timeoutSeconds, int64_t maxBytes = kQueryBodyCap);

    // Get(url, timeout) without blocking: returns at once, and done runs later from the
    // event loop with the body Get would have returned, the results set as after Get.
    // Disconnect, a new Get or Query, or the socket's end cancels it: done never runs then.
    // Destroying the socket inside done is safe.
    using QueryDone = std::function<void(const String& body)>;
    void Query(const String& url, int timeoutSeconds, QueryDone done, int64_t maxBytes = kQueryBodyCap);

    // Downloads into file. Plain mode empties or creates the file at once and writes
    // the body into it as it arrives. Nothing is touched when the URL is refused.
    void Get(const String& url, const FolderItem& file);

    // Get(url, file) held in memory: the same limits, cap, guard and ReceiveProgress events,
    // but no file; done runs in place of DownloadComplete, with the status and the body.
    // Error follows a transfer that could not be made or went past the cap, as for Get.
    using BodyDone = std::function<void(int32_t httpStatus, const String& body)>;
    void GetBody(const String& url, BodyDone done);

    // Stops a running transfer; no event follows. A partly written target stays
    // (plain mode); a temporary file is removed (safe replace).
    void Disconnect();
    void Close() { Disconnect(); }
    bool IsConnected() const;

    // Inactivity time-out of downloads, in seconds since the last byte received (or
    // since the start, so it covers connecting too); 0 for none. Applies to the next Get.
    void SetTimeout(int seconds) { m_timeout = seconds; }
    int Timeout() const { return m_timeout; }
    // Overall deadline of downloads in seconds from the start (0: none): however the server
    // keeps the transfer alive, it ends then, cut short. Applies to the next Get.
    void SetDeadline(int seconds) { m_deadline = seconds; }
    // Downloads that bring fewer than bytes of body in any window of seconds end, cut
    // short: headers or interim replies that keep the line busy do not count. 0: none.
    void SetMinimumRate(int64_t bytes, int seconds)
    {
        m_minRateBytes = bytes;
        m_minRateSeconds = seconds;
    }
    // Size cap of downloads in bytes (0: none): a longer body ends the transfer with
    // Error(kErrorTooLarge). Applies to the next Get.
    void SetMaxBytes(int64_t bytes) { m_maxBytes = bytes; }

    // Opt-in: download beside the target and rename over it only after a complete
    // body with a 2xx status; otherwise Error (kErrorIncomplete, kErrorHTTPStatus,
    // kErrorReplaceFailed, kErrorDiskFull) instead of DownloadComplete, and the target stays
    // as it was.
    void SetSafeReplace(bool on) { m_safeReplace = on; }
    bool SafeReplace() const { return m_safeReplace; }
    // With safe replace: asked about the complete temporary file just before it would
    // replace the target; false keeps the target and raises Error(kErrorRejected).
    // It must not stop or destroy the socket. Applies to the next Get.
    using ReplaceCheck = std::function<bool(const FolderItem& candidate)>;
    void SetReplaceCheck(ReplaceCheck check) { m_replaceCheck = std::move(check); }
    // With safe replace: a file already at the target stays; the download takes the first free
    // name "name 2.ext", "name 3.ext"... and DownloadComplete names the file it took. Applies
    // to the next Get.
    void SetKeepExisting(bool on) { m_keepExisting = on; }

    // The address was named by a page or a server on the public network: the request may
    // not reach the user's machine or local network (Error and ErrorCode kErrorURLRefused).
    // Without it only redirects are held to that, once a hop reached a public address.
    // Applies to the next Get.
    void SetNamedByPublicOrigin(bool on) { m_namedByPublic = on; }
    // The last transfer reached a public address, so what its answer names is held as above.
    bool ReachedPublicNetwork() const { return m_reachedPublic; }

    // Results of the last query, or of the download as of its last event.
    int32_t HTTPStatusCode() const { return m_status; } // 0 when no response came
    int32_t ErrorCode() const { return m_errorCode; } // 0 when the transfer ended cleanly
    bool LastQueryComplete() const { return m_complete; } // whole body, status 2xx
    const InternetHeaders& ResponseHeaders() const { return m_headers; }
    // The address the last transfer ended at, after its redirects; empty when none was reached.
    String FinalURL() const { return m_finalUrl; }
    int64_t BytesReceived64() const { return m_bytesReceived; }
    int64_t TotalBytes64() const { return m_totalBytes; } // Content-Length, 0 when none

    // Design values; the URL carries host and port, so these do not affect a Get.
    String Address() const { return m_address; }
    void setAddress(const String& address) { m_address = address; }
    int32_t Port() const { return m_port; }
    void setPort(int32_t port) { m_port = port; }
    bool Yield() const { return m_yield; }
    void setYield(bool on) { m_yield = on; }

    // Events of the download. Destroying the socket inside any of them is safe.
    std::function<void()> Connected;
    // Byte counts saturate at 2^31-1; the 64-bit getters hold the real ones.
    std::function<void(int32_t bytesReceived, int32_t totalBytes, const String& newData)> ReceiveProgress;
    std::function<void(const String& url, int32_t httpStatus, const InternetHeaders& headers, const FolderItem& file)>
        DownloadComplete;
    std::function<void(int32_t code)> Error;

private:
    class Transfer;
    void resetResults();

    std::shared_ptr<Transfer> m_transfer;
    int m_timeout = 80;
    int m_deadline = 0;
    int64_t m_minRateBytes = 0;
    int m_minRateSeconds = 0;
    int64_t m_maxBytes = 0;
    bool m_safeReplace = false;
    bool m_keepExisting = false;
    bool m_namedByPublic = false;
    bool m_reachedPublic = false;
    ReplaceCheck m_replaceCheck;
    int32_t m_status = 0;
    String m_finalUrl;
    int32_t m_errorCode = 0;
    bool m_complete = false;
    InternetHeaders m_headers;
    int64_t m_bytesReceived = 0;
    int64_t m_totalBytes = 0;
    String m_address;
    int32_t m_port = 0;
    bool m_yield = false;
};

} // namespace fw
