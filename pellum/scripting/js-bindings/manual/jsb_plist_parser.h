// Script class jsb.PlistParser: turns the text of an XML property list into a script object.
#pragma once

#include <string>

namespace se {
class Class;
class Object;
}

extern se::Object* __jsb_pellum2d_SAXParser_proto;
extern se::Class* __jsb_pellum2d_SAXParser_class;

// Installs the class PlistParser (no constructor; the prototype function init) into ns.
bool js_register_engine_SAXParser(se::Object* ns);

// Adds the static getInstance and the prototype function parse. Returns true.
bool jsb_register_plist_parser_manual(se::Object* global);

namespace pellum2d {
namespace jsbinternal {

// The JSON text that PlistParser.parse builds from property-list XML (before its line feeds
// become blanks). Empty when the text is not well-formed XML.
std::string plistTextToJson(const std::string& plistText);

} // namespace jsbinternal
} // namespace pellum2d
