// What every libcurl transfer of the engine shares: libcurl itself, loaded on first use, its
// one-time set-up, and the options that keep a transfer to plain web fetches with verified peers.
// Loading on first use keeps libcurl (and the TLS, compression and name-resolution libraries it
// brings) out of runs that never go on the network.
#pragma once

#include <curl/curl.h>

namespace pellum2d {
namespace network {

constexpr long kCurlMaxRedirects = 10;

// The libcurl functions the engine calls.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
};

// Loads libcurl and runs curl_global_init, once per process. curl_global_init (with OpenSSL's
// set-up under it) is not safe beside other threads, so the main thread calls this before a
// worker's first transfer (prepareHttpTransfers, the CurlSession constructor); workers then
// find it done. False, with a log line the first time, when the library cannot be loaded:
// callers then fail their transfer.
bool curlInitOnce();

// The loaded library; only after curlInitOnce() answered true.
const CurlLibrary& curl();

// http and https only (also for redirects), redirects followed up to kCurlMaxRedirects, no
// signals (transfers run on worker threads), certificate and host-name checks on.
void curlSetWebDefaults(CURL* easy);

} // namespace network
} // namespace pellum2d
