#pragma once

#include <curl/curl.h>

#include <memory>

namespace fw {

// libcurl, opened on the first transfer instead of at start-up: with the libraries it
// pulls in, mapping it cost more before the first window than anything the program does.
struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_pause)(CURL*, int);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multi_socket_action)(CURLM*, curl_socket_t, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*free)(void*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);

    // Opens and initialises the library once; null when it cannot be loaded, and every
    // transfer then fails as a connection that could not start.
    static const CurlLibrary* get();
};

// Release through the opened library: a handle exists only once it has been opened.
struct CurlEasyCleanup {
    void operator()(CURL* easy) const;
};
struct CurlMultiCleanup {
    void operator()(CURLM* multi) const;
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const;
};

// A libcurl handle with one owner, which reads as the raw handle where a libcurl call takes one
// (as QPointer does for objects).
template <typename Handle, typename Cleanup> class CurlHandle {
public:
    CurlHandle() = default;
    explicit CurlHandle(Handle* handle)
        : m_handle(handle)
    { }
    operator Handle*() const { return m_handle.get(); }
    void reset(Handle* handle = nullptr) { m_handle.reset(handle); }

private:
    std::unique_ptr<Handle, Cleanup> m_handle;
};

using CurlEasy = CurlHandle<CURL, CurlEasyCleanup>;
using CurlMulti = CurlHandle<CURLM, CurlMultiCleanup>;
using CurlUrl = CurlHandle<CURLU, CurlUrlCleanup>;

} // namespace fw
