// Schemes, percent escapes, file URLs and the game's folders.
#include "widgets/WidgetURL.h"

#include <climits>
#include <cstdlib>

#include "base/PMPercentEncoding.h"
#include "base/PMStringUtils.h"
#include "widgets/FileConfinement.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMFileUtils-linux.h"

namespace pellum2d {
namespace widgets {

namespace {

// Compares ASCII ranges directly, so the locale has no influence and bytes from 128 up are
// refused.
bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

std::string urlScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return "";
    }
    return url.substr(0, colon);
}

std::string withLowerCaseScheme(const std::string& url)
{
    std::string out = url;
    const size_t length = urlScheme(url).size();
    for (size_t i = 0; i < length; ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

bool percentDecode(const std::string& text, std::string* decoded)
{
    std::string out;
    if (!percentDecodeBytes(text, &out)) return false;
    std::string checked;
    StringUtils::UTF8LooseFix(out, checked);
    // A size changed by the UTF-8 repair is taken as the sign of bad bytes. The output is written
    // only after this check, so it keeps its old value on failure.
    if (checked.size() != out.size()) return false;
    *decoded = std::move(out);
    return true;
}

std::string fileURLFromPath(const std::string& path)
{
    static const char* digits = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned for the shift below to stay within the 16 digits. A space (hex
    // 20) becomes "%20", and "%" itself becomes "%25", so a name containing "%20" survives
    // decoding.
    for (unsigned char c : path) {
        if (isUnreserved(c) || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

bool pathFromFileURL(const std::string& url, std::string* path)
{
    static const std::string prefix = "file://";
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::string raw;
    if (!rawPathFromFileURL(url, &raw)) return false;
    // Decodable as the navigation rule decodes addresses.
    std::string checked;
    StringUtils::UTF8LooseFix(raw, checked);
    if (checked.size() != raw.size()) return false;
    *path = lexicallyNormal(raw);
    return true;
}

std::string bundleFolder()
{
    return FileUtilsLinux::getBundleRoot();
}

std::vector<std::string> gameFolders()
{
    std::vector<std::string> folders;
    for (const std::string& folder : {bundleFolder(), FileUtils::getInstance()->getWritablePath()}) {
        // Empty or relative folders are left out, as only absolute paths can be compared by the
        // callers.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string given = withTrailingSlash(lexicallyNormal(folder));
        folders.push_back(given);
        const std::string real = realPathOf(given);
        // If "/game/" is a link to "/data/game", both "/game/" and "/data/game/" are listed, so a
        // path matches in either spelling.
        if (!real.empty() && withTrailingSlash(real) != given) folders.push_back(withTrailingSlash(real));
    }
    return folders;
}

bool isInGameFolders(const std::string& path)
{
    return isInsideFolders(path, gameFolders());
}

bool isGameFileURL(const std::string& url)
{
    std::string path;
    // The first call only rejects addresses that are not decodable file URLs; its path is dropped,
    // and the folder test works on the URL itself.
    return pathFromFileURL(url, &path) && fileURLInsideFolders(url, gameFolders());
}

} // namespace widgets
} // namespace pellum2d
