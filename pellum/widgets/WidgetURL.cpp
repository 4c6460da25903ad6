// Schemes, percent escapes, file URLs and the game's folders.
#include "widgets/WidgetURL.h"

#include <climits>
#include <cstdlib>

#include "base/PMStringUtils.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMFileUtils-linux.h"

namespace pellum2d {
namespace widgets {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// "." and ".." of an absolute path resolved lexically; ".." at the root stays at the root.
std::string lexicallyNormal(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    if (out.empty() || (!path.empty() && path.back() == '/' && out != "/")) out += "/";
    return out.empty() ? "/" : out;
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
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    std::string checked;
    StringUtils::UTF8LooseFix(out, checked);
    if (checked.size() != out.size()) return false;
    *decoded = std::move(out);
    return true;
}

std::string fileURLFromPath(const std::string& path)
{
    static const char* digits = "0123456789ABCDEF";
    std::string url = "file://";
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
    if (url.size() < prefix.size() + 1 || url.compare(0, prefix.size(), prefix) != 0 || url[prefix.size()] != '/')
        return false;
    std::string rest = url.substr(prefix.size());
    // Neither query nor fragment names a file.
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    std::string decoded;
    if (!percentDecode(rest, &decoded) || decoded.find('\0') != std::string::npos) return false;
    *path = lexicallyNormal(decoded);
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
        if (folder.empty() || folder[0] != '/') continue;
        const std::string given = withSlash(lexicallyNormal(folder));
        folders.push_back(given);
        const std::string real = resolved(given);
        if (!real.empty() && withSlash(real) != given) folders.push_back(withSlash(real));
    }
    return folders;
}

bool isInGameFolders(const std::string& path)
{
    if (path.empty() || path[0] != '/') return false;
    // A file that does not exist (yet) is where its nearest existing folder is.
    std::string existing = lexicallyNormal(path);
    std::string rest;
    std::string real = resolved(existing);
    while (real.empty() && existing.size() > 1) {
        if (existing.back() == '/') existing.pop_back();
        const size_t slash = existing.rfind('/');
        rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
        existing.resize(slash == 0 ? 1 : slash);
        real = resolved(existing);
    }
    if (real.empty()) return false;
    if (!rest.empty()) real = withSlash(real) + rest;
    for (const std::string& folder : gameFolders()) {
        const std::string folderReal = withSlash(resolved(folder));
        // The folder itself, or anything below it.
        if (folderReal.size() > 1 && (real + "/").compare(0, folderReal.size(), folderReal) == 0) return true;
    }
    return false;
}

} // namespace widgets
} // namespace pellum2d
