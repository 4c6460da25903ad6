// What every libcurl transfer of the engine shares: the one-time library set-up and the
// options that keep a transfer to plain web fetches with verified peers.
#pragma once

#include <curl/curl.h>

namespace pellum2d {
namespace network {

constexpr long kCurlMaxRedirects = 10;

// curl_global_init, once per process, from any thread.
void curlInitOnce();

// http and https only (also for redirects), redirects followed up to kCurlMaxRedirects, no
// signals (transfers run on worker threads), certificate and host-name checks on.
void curlSetWebDefaults(CURL* easy);

} // namespace network
} // namespace pellum2d
