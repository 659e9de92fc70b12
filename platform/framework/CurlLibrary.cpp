/*
 * Loads libcurl at run time and hands out a single table of its entry points. get opens the shared
 * object and binds every function inside std::call_once, so callers racing on the first use wait
 * for the same attempt, and a failed attempt stays failed for the rest of the run. The cleanup
 * functors release easy, multi and URL handles through that same table.
 */
#include "framework/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace fw {

namespace {

// Casts the dlsym result to the function-pointer type of out and reports whether the symbol was
// found; a missing symbol leaves out null.
template <typename F> bool bind(void* lib, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

bool open(CurlLibrary& c)
{
    // the soname the program was built against; RTLD_LOCAL keeps its symbols to itself
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    // The && chain stops at the first missing symbol, so later pointers stay unset; all is then
    // false and get never hands the table out.
    const bool all = bind(lib, "curl_global_init", c.global_init) && bind(lib, "curl_easy_init", c.easy_init) &&
        bind(lib, "curl_easy_cleanup", c.easy_cleanup) && bind(lib, "curl_easy_setopt", c.easy_setopt) &&
        bind(lib, "curl_easy_pause", c.easy_pause) && bind(lib, "curl_easy_getinfo", c.easy_getinfo) &&
        bind(lib, "curl_multi_init", c.multi_init) && bind(lib, "curl_multi_cleanup", c.multi_cleanup) &&
        bind(lib, "curl_multi_setopt", c.multi_setopt) && bind(lib, "curl_multi_add_handle", c.multi_add_handle) &&
        bind(lib, "curl_multi_remove_handle", c.multi_remove_handle) &&
        bind(lib, "curl_multi_perform", c.multi_perform) && bind(lib, "curl_multi_poll", c.multi_poll) &&
        bind(lib, "curl_multi_socket_action", c.multi_socket_action) &&
        bind(lib, "curl_multi_info_read", c.multi_info_read) && bind(lib, "curl_url", c.url) &&
        bind(lib, "curl_url_cleanup", c.url_cleanup) && bind(lib, "curl_url_set", c.url_set) &&
        bind(lib, "curl_url_get", c.url_get) && bind(lib, "curl_free", c.free) &&
        bind(lib, "curl_slist_append", c.slist_append) && bind(lib, "curl_slist_free_all", c.slist_free_all);
    // kept open for the run: transfers hold its handles until the program ends
    return all && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

} // namespace

const CurlLibrary* CurlLibrary::get()
{
    static CurlLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    // loaded is written only here, so every later call reads the outcome of the one attempt.
    std::call_once(once, [] { loaded = open(library); });
    return loaded ? &library : nullptr;
}

void CurlEasyCleanup::operator()(CURL* easy) const { CurlLibrary::get()->easy_cleanup(easy); }
void CurlMultiCleanup::operator()(CURLM* multi) const { CurlLibrary::get()->multi_cleanup(multi); }
void CurlUrlCleanup::operator()(CURLU* url) const { CurlLibrary::get()->url_cleanup(url); }

} // namespace fw
