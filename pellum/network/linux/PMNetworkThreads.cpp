// Process-exit stop of the HTTP client's workers, the download sessions and the WebSocket thread.
#include "network/PMNetworkThreads.h"

#include "network/PMHttpClient.h"
#include "network/PMWebSocketTransport.h"
#include "network/linux/PMCurlSession.h"

namespace pellum2d {
namespace network {

void stopNetworkThreads()
{
    HttpClient::destroyInstance();
    CurlSession::invalidateAll();
    WebSocketTransport::stopAll();
}

} // namespace network
} // namespace pellum2d
