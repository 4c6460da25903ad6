// Shared libcurl set-up for the downloader and the HTTP client: the library loaded on first use.
#include "network/linux/PMCurlCommon.h"

#include <mutex>

#include "base/PMLazyLibrary.h"
#include "base/PMLog.h"

namespace pellum2d {
namespace network {

namespace {

// Loads libcurl at run time, keeps its function pointers in one process-wide table and applies the
// options that web transfers share. curlInitOnce fills the table and remembers the outcome; after
// that, callers reach the library through curl() and prepare an easy handle with
// curlSetWebDefaults. Before the load, the table holds null pointers.
CurlLibrary s_curl;
bool s_loaded = false;

bool load()
{
    LazyLibrary library("libcurl.so.4", "HTTP transfers and downloads fail");
    CurlLibrary& c = s_curl;
    // The chain stops at the first failure, so a library lacking even one of these functions
    // counts as not loaded.
    if (!library.open() || !library.bind("curl_global_init", &c.global_init) ||
        !library.bind("curl_easy_init", &c.easy_init) || !library.bind("curl_easy_cleanup", &c.easy_cleanup) ||
        !library.bind("curl_easy_setopt", &c.easy_setopt) || !library.bind("curl_easy_getinfo", &c.easy_getinfo) ||
        !library.bind("curl_easy_perform", &c.easy_perform) || !library.bind("curl_easy_strerror", &c.easy_strerror) ||
        !library.bind("curl_slist_append", &c.slist_append) || !library.bind("curl_slist_free_all", &c.slist_free_all) ||
        !library.bind("curl_multi_init", &c.multi_init) || !library.bind("curl_multi_cleanup", &c.multi_cleanup) ||
        !library.bind("curl_multi_add_handle", &c.multi_add_handle) ||
        !library.bind("curl_multi_remove_handle", &c.multi_remove_handle) ||
        !library.bind("curl_multi_perform", &c.multi_perform) ||
        !library.bind("curl_multi_info_read", &c.multi_info_read) ||
        !library.bind("curl_multi_poll", &c.multi_poll) || !library.bind("curl_multi_wakeup", &c.multi_wakeup))
        return false;
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        log("network: libcurl could not be set up; HTTP transfers and downloads fail");
        return false;
    }
    return true;
}

} // namespace

bool curlInitOnce()
{
    static std::once_flag once;
    // Concurrent callers wait here until the first load has finished. A failed load is not tried
    // again.
    std::call_once(once, [] { s_loaded = load(); });
    return s_loaded;
}

const CurlLibrary& curl()
{
    return s_curl;
}

void curlSetWebDefaults(CURL* e)
{
    const CurlLibrary& c = curl();
    c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // easy_setopt is variadic, so numeric options must be passed as long, hence the L suffixes.
    c.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(e, CURLOPT_MAXREDIRS, kCurlMaxRedirects);
    c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    c.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
}

} // namespace network
} // namespace pellum2d
