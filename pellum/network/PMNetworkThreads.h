// The end of the network layer's threads at process exit. Transfers and connections run on
// worker threads that use libcurl and OpenSSL; the exit handlers tear those libraries down, so
// every such thread must be gone first, whatever it was doing.
#pragma once

namespace pellum2d {
namespace network {

// Main thread, once the script engine has ended: stops every HTTP transfer, download and
// WebSocket connection still under way (nothing more is delivered) and joins their threads.
void stopNetworkThreads();

} // namespace network
} // namespace pellum2d
