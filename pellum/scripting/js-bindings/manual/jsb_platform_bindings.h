// Run-time fonts for scripts: jsb.loadFont(familyName, source) registers a font file with the
// process's font configuration and answers the family name text drawing must ask for.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace se {
class Object;
}

// Installs jsb.loadFont and the clean-up that unregisters the loaded fonts when the script
// engine is cleaned up. Returns true.
bool register_platform_bindings(se::Object* global);

// Script family name -> the family name the font configuration lists for it (kept by the
// platform font registry).
std::unordered_map<std::string, std::string>& getFontFamilyNameMap();

// The family that a registration added: the first name of after that before lacks (the first
// of after when before is empty, the last of after when none is new); empty when after is not
// longer than before.
std::string getFontFamilyByCompareAvailableFontFamilyNames(const std::vector<std::string>& before,
                                                           const std::vector<std::string>& after);

// The file path of the first url('<path>') of a CSS-style font source (single quotes only; the
// path stays on one line and the blanks around it are not part of it); empty when there is none.
std::string fontPathFromSource(const std::string& source);
