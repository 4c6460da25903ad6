// Writes DragonBones JSON data in the binary "DBDT" form: a JSON header for the structure and
// the six value arrays as the JSON reader builds them. Used to make test fixtures and seeds.
#pragma once

#include <string>

namespace dbdt {

// Returns the binary form, or an empty string when the JSON data is not accepted.
std::string writeDbdt(const std::string& json);

} // namespace dbdt
