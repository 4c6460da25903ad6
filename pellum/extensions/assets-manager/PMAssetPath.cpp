// Relative-path checks for manifest and archive entries.
#include "extensions/assets-manager/PMAssetPath.h"

namespace pellum2d {
namespace extension {

bool isSafeRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return false;
    }
    if (path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") {
            return false;
        }
        // Only a trailing "/" (a folder entry) may leave an empty segment.
        if (segment.empty() && end != path.size() - 1) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace extension
} // namespace pellum2d
