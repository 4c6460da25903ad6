// The global script class SocketIO over the network::SocketIO client.
#pragma once

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* __jsb_SocketIO_class;

// Module register callback: installs SocketIO on the global object.
bool register_all_socketio(se::Object* global);
