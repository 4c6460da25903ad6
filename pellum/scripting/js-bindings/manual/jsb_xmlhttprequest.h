// The global script class XMLHttpRequest.
#pragma once

namespace se {
class Class;
class Object;
} // namespace se

extern se::Class* __jsb_XMLHttpRequest_class;

// Module register callback: installs XMLHttpRequest on the global object.
bool register_all_xmlhttprequest(se::Object* global);
