// The browser-style global script class WebSocket over network::WebSocket.
#pragma once

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* __jsb_WebSocket_class;

// Module register callback: installs WebSocket on the global object.
bool register_all_websocket(se::Object* global);
