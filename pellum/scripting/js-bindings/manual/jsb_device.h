// Script class jsb.Device: static functions over the platform's device queries.
#pragma once

namespace se {
class Class;
class Object;
}

extern se::Object* __jsb_pellum2d_Device_proto;
extern se::Class* __jsb_pellum2d_Device_class;

// Installs the class Device (no constructor, static functions only) into ns.
bool js_register_engine_Device(se::Object* ns);
