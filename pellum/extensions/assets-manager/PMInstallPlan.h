// The plan of one install of a downloaded update: which files move from the temporary folder
// into the storage folder and which leave it. Written into the temporary folder before the first
// file moves, it is what tells a later start that an install was begun, and what it has to do.
#pragma once

#include <string>
#include <vector>

namespace pellum2d {
namespace extension {

struct InstallPlan {
    // The version being installed; only said in log lines.
    std::string version;
    // Paths relative to both folders, moved in this order.
    std::vector<std::string> moves;
    // Paths relative to the storage folder, removed after the moves.
    std::vector<std::string> deletes;
};

std::string formatInstallPlan(const InstallPlan& plan);

// False, with `plan` left as it was, for a text that is not a plan as formatInstallPlan writes
// it, or that names a path that is not a plain relative path to a file.
bool parseInstallPlan(const std::string& text, InstallPlan* plan);

// The temporary folder of a storage folder (which ends with "/"): "<storage>_temp/".
std::string temporaryFolderOf(const std::string& storagePath);

} // namespace extension
} // namespace pellum2d
