// Downloaded hot-update zips as the assets manager unpacks them: any bytes as the archive,
// unpacked next to itself under small caps. Whatever the archive says, every file written must
// lie inside the archive's folder and be one the unpacker reports as written; an archive that
// fails leaves neither files nor folders.
#include "extensions/assets-manager/PMAssetPath.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "platform/PMFileUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string s_dir;

class Unpacker : public pellum2d::extension::AssetsManagerEx {
public:
    using AssetsManagerEx::decompress;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/pellum-fuzz-hotzip-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    s_dir = std::string(pattern) + "/";
    atexit([] { pellum2d::FileUtils::getInstance()->removeDirectory(s_dir); });
    pellum2d::extension::ZipLimits limits;
    limits.maxEntries = 200;
    limits.maxTotalBytes = 4u << 20;
    pellum2d::extension::AssetsManagerEx::setZipLimits(limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* files = pellum2d::FileUtils::getInstance();
    const std::string folder = s_dir + "pkg/";
    files->createDirectory(folder);
    const std::string zip = folder + "p.zip";
    FILE* file = fopen(zip.c_str(), "wb");
    if (!file) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);

    std::vector<std::string> unpacked;
    // A failure takes back whatever it wrote: it reports nothing and leaves nothing.
    const bool succeeded = Unpacker::decompress(zip, &unpacked);
    remove(zip.c_str());
    if (!succeeded && !unpacked.empty()) abort();
    for (const auto& path : unpacked) {
        if (!pellum2d::extension::isSafeRelativePath(path)) abort();
    }
    // Nothing but the package folder may appear beside it.
    std::vector<std::string> around = files->listFiles(s_dir);
    for (const auto& path : around) {
        const bool self = path == s_dir + "./" || path == s_dir + "../";
        if (!self && path != folder) abort();
    }
    std::vector<std::string> written;
    files->listFilesRecursively(folder, &written);
    if (!succeeded && !written.empty()) abort();
    for (const auto& path : written) {
        if (path.back() == '/') continue;
        const std::string relative = path.substr(folder.size());
        if (std::find(unpacked.begin(), unpacked.end(), relative) == unpacked.end()) abort();
    }
    files->removeDirectory(folder);
    return 0;
}
