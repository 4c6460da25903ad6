// The platform-independent half of the file service: resolution, cache, reads, zip entries,
// writes and the file-system helpers. The platform backend supplies existence tests, the
// writable folder and property lists.
#include "platform/PMFileUtils.h"

#include "base/PMAtomicFile.h"
#include "base/PMLog.h"
#include "base/ZipUtils.h"
#include "platform/PMTinyDir.h"
#include "platform/linux/PMFileUtils-linux.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pellum2d {

FileUtils* FileUtils::s_sharedFileUtils = nullptr;
bool FileUtils::s_popupNotify = false;

namespace {

constexpr char kEncodeSign[] = "encode";
constexpr size_t kEncodeSignLength = 6;
// The sign, then the key byte, then at least one payload byte.
constexpr size_t kEncodeMinimumSize = kEncodeSignLength + 2;

bool hasEncodeLayer(const unsigned char* bytes, size_t size)
{
    return bytes && size >= kEncodeMinimumSize && memcmp(bytes, kEncodeSign, kEncodeSignLength) == 0;
}

// Shifts the payload to the front, XOR-ing it with the key; returns the clear length.
size_t unscrambleInPlace(unsigned char* bytes, size_t size)
{
    const unsigned char key = bytes[kEncodeSignLength];
    const size_t clearSize = size - kEncodeSignLength - 1;
    const unsigned char* payload = bytes + kEncodeSignLength + 1;
    for (size_t i = 0; i < clearSize; ++i) {
        bytes[i] = payload[i] ^ key;
    }
    return clearSize;
}

int removeEntryReportingErrno(const char* path, const struct stat*, int, struct FTW*)
{
    if (::remove(path) != 0) {
        log("%s: %s", path, strerror(errno));
        return -1;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Buffers

void ResizableBufferAdapter<Data>::resize(size_t size)
{
    if (static_cast<size_t>(_buffer->getSize()) == size) return;
    ssize_t oldSize = 0;
    unsigned char* old = _buffer->takeBuffer(&oldSize);
    if (size == 0) {
        free(old);
        return;
    }
    auto* bytes = static_cast<unsigned char*>(realloc(old, size));
    if (!bytes) {
        // Leaves the Data empty so that nobody writes past the old, smaller buffer.
        free(old);
        log("FileUtils: cannot allocate %zu bytes", size);
        return;
    }
    _buffer->fastSet(bytes, static_cast<ssize_t>(size));
}

// ---------------------------------------------------------------------------------------------
// Singleton

FileUtils* FileUtils::getInstance()
{
    if (!s_sharedFileUtils) {
        auto* created = new (std::nothrow) FileUtilsLinux();
        if (!created) return nullptr;
        s_sharedFileUtils = created;
        if (!created->init()) {
            delete created;
            s_sharedFileUtils = nullptr;
            log("FileUtils: the file service could not start");
        }
    }
    return s_sharedFileUtils;
}

void FileUtils::setDelegate(FileUtils* delegate)
{
    if (s_sharedFileUtils == delegate) return;
    delete s_sharedFileUtils;
    s_sharedFileUtils = delegate;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

bool FileUtils::init()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _searchPaths.push_back(_defaultResourceRootPath);
    _searchResolutionsOrder.push_back("");
    return true;
}

void FileUtils::purgeCachedEntries()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _fullPathCache.clear();
}

// ---------------------------------------------------------------------------------------------
// Reading

bool FileUtils::removeEncodeLayer(Data& data)
{
    const size_t size = static_cast<size_t>(std::max<ssize_t>(data.getSize(), 0));
    if (!hasEncodeLayer(data.getBytes(), size)) return false;
    ssize_t taken = 0;
    unsigned char* bytes = data.takeBuffer(&taken);
    const size_t clearSize = unscrambleInPlace(bytes, size);
    // Shrinking cannot lose bytes; if the allocator declines, the larger block is kept.
    auto* shrunk = static_cast<unsigned char*>(realloc(bytes, clearSize));
    data.fastSet(shrunk ? shrunk : bytes, static_cast<ssize_t>(clearSize));
    return true;
}

bool FileUtils::removeEncodeLayer(std::string& data)
{
    if (!hasEncodeLayer(reinterpret_cast<const unsigned char*>(data.data()), data.size())) return false;
    const size_t clearSize = unscrambleInPlace(reinterpret_cast<unsigned char*>(&data[0]), data.size());
    data.resize(clearSize);
    return true;
}

FileUtils::Status FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer)
{
    if (!buffer) {
        log("FileUtils::getContents: no destination for \"%s\"", filename.c_str());
        return Status::ReadFailed;
    }
    if (filename.empty()) return Status::NotFound;

    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        log("FileUtils: can't find \"%s\"", filename.c_str());
        return Status::NotFound;
    }

    const int fd = ::open(getSuitableFOpen(fullPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log("FileUtils: can't open \"%s\": %s", fullPath.c_str(), strerror(errno));
        return Status::OpenFailed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        log("FileUtils: can't query the size of \"%s\"", fullPath.c_str());
        ::close(fd);
        return Status::ReadFailed;
    }
    if (S_ISDIR(st.st_mode)) {
        log("FileUtils: can't read \"%s\": it is a folder", fullPath.c_str());
        ::close(fd);
        return Status::OpenFailed;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    try {
        buffer->resize(size);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        log("FileUtils: cannot allocate %zu bytes for \"%s\"", size, fullPath.c_str());
        return Status::ReadFailed;
    }
    auto* dest = static_cast<char*>(buffer->buffer());
    if (size > 0 && !dest) {
        ::close(fd);
        return Status::ReadFailed;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, dest + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done < size) {
        log("FileUtils: read %zu of %zu bytes of \"%s\"", done, size, fullPath.c_str());
        buffer->resize(done);
        return Status::ReadFailed;
    }
    return Status::Ok;
}

std::string FileUtils::getStringFromFile(const std::string& filename)
{
    std::string s;
    getContents(filename, &s);
    removeEncodeLayer(s);
    return s;
}

Data FileUtils::getDataFromFile(const std::string& filename)
{
    Data d;
    getContents(filename, &d);
    removeEncodeLayer(d);
    return d;
}

unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size)
{
    ssize_t ignored = 0;
    if (!size) size = &ignored;
    Data d;
    if (getContents(filename, &d) != Status::Ok) {
        *size = 0;
        return nullptr;
    }
    return d.takeBuffer(size);
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size)
{
    ssize_t ignored = 0;
    if (!size) size = &ignored;
    *size = 0;
    if (zipFilePath.empty()) return nullptr;

    unzFile file = unzOpen(getSuitableFOpen(zipFilePath).c_str());
    if (!file) {
        log("FileUtils: can't open the zip archive \"%s\"", zipFilePath.c_str());
        return nullptr;
    }
    unsigned char* buffer = nullptr;
    do {
        if (unzLocateFile(file, filename.c_str(), 1) != UNZ_OK) {
            log("FileUtils: no entry \"%s\" in \"%s\"", filename.c_str(), zipFilePath.c_str());
            break;
        }
        char entryName[260];
        unz_file_info info;
        if (unzGetCurrentFileInfo(file, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) != UNZ_OK) {
            log("FileUtils: can't read the entry \"%s\" of \"%s\"", filename.c_str(), zipFilePath.c_str());
            break;
        }
        if (unzOpenCurrentFile(file) != UNZ_OK) {
            log("FileUtils: can't open the entry \"%s\" of \"%s\"", filename.c_str(), zipFilePath.c_str());
            break;
        }
        const size_t expected = info.uncompressed_size;
        // The header may claim anything: more than deflate can make of the entry's compressed
        // bytes, or more than the inflate limit, is damage and is refused before allocating.
        if (expected > static_cast<size_t>(std::max<ssize_t>(ZipUtils::getMaxInflatedSize(), 0)) ||
            expected > static_cast<uint64_t>(info.compressed_size) * 1032 + 64) {
            log("FileUtils: the entry \"%s\" of \"%s\" claims %zu bytes from %lu", filename.c_str(),
                zipFilePath.c_str(), expected, static_cast<unsigned long>(info.compressed_size));
            unzCloseCurrentFile(file);
            break;
        }
        // One spare byte so that an empty entry still gives a buffer.
        buffer = static_cast<unsigned char*>(malloc(expected + 1));
        if (!buffer) {
            log("FileUtils: cannot allocate %zu bytes for \"%s\"", expected, filename.c_str());
            unzCloseCurrentFile(file);
            break;
        }
        size_t done = 0;
        bool failed = false;
        while (done < expected) {
            const unsigned chunk = static_cast<unsigned>(std::min<size_t>(expected - done, 1u << 30));
            const int n = unzReadCurrentFile(file, buffer + done, chunk);
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        // The entry must end where its header says, and its checksum must match.
        if (!failed) {
            char probe;
            if (unzReadCurrentFile(file, &probe, 1) != 0) failed = true;
        }
        const int closeResult = unzCloseCurrentFile(file);
        if (failed || closeResult != UNZ_OK) {
            log("FileUtils: the entry \"%s\" of \"%s\" is corrupt (%s)", filename.c_str(), zipFilePath.c_str(),
                closeResult == UNZ_CRCERROR ? "checksum mismatch" : "short or bad data");
            free(buffer);
            buffer = nullptr;
            break;
        }
        *size = static_cast<ssize_t>(expected);
    } while (false);
    unzClose(file);
    return buffer;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename)
{
    return ValueMap();
}

ValueMap FileUtils::getValueMapFromData(const char* filedata, int filesize)
{
    return ValueMap();
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename)
{
    return ValueVector();
}

// ---------------------------------------------------------------------------------------------
// Resolution

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    if (filename.empty()) return "";
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (isAbsolutePath(filename)) return normalizePath(filename);

    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) return cached->second;

    const std::string newFilename = getNewFilename(filename);
    auto confused = _confuseMap.find(newFilename);
    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _searchResolutionsOrder) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (fullPath.empty() && confused != _confuseMap.end()) {
                fullPath = getPathForFilename(confused->second, resolution, searchPath);
            }
            if (!fullPath.empty()) {
                _fullPathCache.emplace(filename, fullPath);
                return fullPath;
            }
        }
    }
    return "";
}

std::string FileUtils::getNewFilename(const std::string& filename) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto it = _filenameLookupDictionary.find(filename);
    if (it == _filenameLookupDictionary.end()) return filename;
    return it->second.asString();
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const
{
    std::string file = filename;
    std::string filePath;
    const size_t pos = filename.find_last_of('/');
    if (pos != std::string::npos) {
        filePath = filename.substr(0, pos + 1);
        file = filename.substr(pos + 1);
    }
    return getFullPathForDirectoryAndFilename(searchPath + filePath + resolutionDirectory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const
{
    std::string ret = directory;
    if (!directory.empty() && directory.back() != '/') ret += '/';
    ret += filename;
    ret = normalizePath(ret);
    return isFileExistInternal(ret) ? ret : "";
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile)
{
    const size_t pos = relativeFile.rfind('/');
    const std::string folder = pos == std::string::npos ? std::string() : relativeFile.substr(0, pos + 1);
    return folder + getNewFilename(filename);
}

std::string FileUtils::normalizePath(const std::string& path) const
{
    // "/./" becomes "/", left to right and without overlap.
    std::string ret;
    ret.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        if (path.compare(i, 3, "/./") == 0) {
            ret += '/';
            i += 3;
        } else {
            ret += path[i++];
        }
    }
    // A trailing "/." goes.
    if (ret.size() >= 2 && ret.compare(ret.size() - 2, 2, "/.") == 0) ret.resize(ret.size() - 2);

    // "dir/.." collapses; only a whole ".." component counts, so "file..png" is a name.
    while (ret.size() >= 2) {
        size_t pos = 0;
        bool found = false;
        while ((pos = ret.find("..", pos)) != std::string::npos) {
            const bool startsComponent = pos == 0 || ret[pos - 1] == '/';
            const bool endsComponent = pos + 2 == ret.size() || ret[pos + 2] == '/';
            if (startsComponent && endsComponent) {
                found = true;
                break;
            }
            // Skip the whole run of dots so that "..." is not re-examined from its middle.
            while (pos < ret.size() && ret[pos] == '.') ++pos;
        }
        if (!found || pos <= 2) break;
        const size_t slash = ret.rfind('/', pos - 2);
        if (slash == std::string::npos) break;
        ret.erase(slash, pos + 2 - slash);
    }
    return ret;
}

bool FileUtils::isAbsolutePath(const std::string& path) const
{
    return !path.empty() && path[0] == '/';
}

std::string FileUtils::getFileDir(const std::string& path) const
{
    const size_t pos = path.rfind('/');
    if (pos == std::string::npos || pos == 0) return "";
    return normalizePath(path.substr(0, pos));
}

std::string FileUtils::getFileExtension(const std::string& filePath) const
{
    const size_t pos = filePath.rfind('.');
    if (pos == std::string::npos) return "";
    std::string ext = filePath.substr(pos);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const
{
    return filenameUtf8;
}

// ---------------------------------------------------------------------------------------------
// Search configuration

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    bool hasDefaultRoot = false;
    // The argument may be _originalSearchPaths itself: build the new list before storing it.
    std::vector<std::string> built;
    built.reserve(searchPaths.size() + 1);
    for (const auto& path : searchPaths) {
        std::string fullPath = isAbsolutePath(path) ? path : _defaultResourceRootPath + path;
        if (!path.empty() && path.back() != '/') fullPath += '/';
        if (path == _defaultResourceRootPath) hasDefaultRoot = true;
        built.push_back(std::move(fullPath));
    }
    if (!hasDefaultRoot) built.push_back(_defaultResourceRootPath);
    if (&searchPaths != &_originalSearchPaths) _originalSearchPaths = searchPaths;
    _fullPathCache.clear();
    _searchPaths = std::move(built);
}

void FileUtils::addSearchPath(const std::string& searchpath, bool front)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::string path = isAbsolutePath(searchpath) ? searchpath : _defaultResourceRootPath + searchpath;
    if (!path.empty() && path.back() != '/') path += '/';
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), searchpath);
        _searchPaths.insert(_searchPaths.begin(), path);
    } else {
        _originalSearchPaths.push_back(searchpath);
        _searchPaths.push_back(path);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _searchPaths;
}

std::vector<std::string> FileUtils::getOriginalSearchPaths() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _originalSearchPaths;
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (searchResolutionsOrder == _searchResolutionsOrder) return;
    std::vector<std::string> built;
    bool hasDefault = false;
    for (const auto& entry : searchResolutionsOrder) {
        std::string resolution = entry;
        if (resolution.empty()) {
            hasDefault = true;
        } else if (resolution.back() != '/') {
            resolution += '/';
        }
        built.push_back(std::move(resolution));
    }
    if (!hasDefault) built.push_back("");
    _fullPathCache.clear();
    _searchResolutionsOrder = std::move(built);
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::string resolution = order;
    if (!resolution.empty() && resolution.back() != '/') resolution += '/';
    if (front) {
        _searchResolutionsOrder.insert(_searchResolutionsOrder.begin(), resolution);
    } else {
        _searchResolutionsOrder.push_back(resolution);
    }
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _searchResolutionsOrder;
}

std::string FileUtils::getDefaultResourceRootPath() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _defaultResourceRootPath;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (path == _defaultResourceRootPath) return;
    _fullPathCache.clear();
    _defaultResourceRootPath = path;
    if (!_defaultResourceRootPath.empty() && _defaultResourceRootPath.back() != '/') {
        _defaultResourceRootPath += '/';
    }
    setSearchPaths(_originalSearchPaths);
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _fullPathCache.clear();
    if (&filenameLookupDict != &_filenameLookupDictionary) _filenameLookupDictionary = filenameLookupDict;
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        log("FileUtils: can't find the lookup dictionary \"%s\"", filename.c_str());
        return;
    }
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) return;
    auto metadata = dict.find("metadata");
    auto filenames = dict.find("filenames");
    const bool versionOk = metadata != dict.end() && metadata->second.getType() == Value::Type::MAP && [&] {
        const ValueMap& meta = metadata->second.asValueMap();
        auto version = meta.find("version");
        return version != meta.end() && version->second.asInt() == 1;
    }();
    if (!versionOk || filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) {
        log("FileUtils: \"%s\" is not a version 1 lookup dictionary", filename.c_str());
        return;
    }
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

void FileUtils::setConfuseFile(const std::string& filename)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _confuseMap.clear();

    Data data = getDataFromFile(filename);
    if (data.isNull()) {
        log("FileUtils: the renaming map \"%s\" is missing or empty", filename.c_str());
        return;
    }
    // The map may carry the layer twice.
    removeEncodeLayer(data);
    std::string_view text(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));

    std::unordered_map<std::string, std::string> map;
    size_t badLines = 0;
    size_t firstBadLine = 0;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size(); // the last line needs no line end
        std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        const size_t tab = line.find('\t');
        if (tab != std::string_view::npos) {
            map.emplace(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
        } else if (!line.empty()) {
            if (badLines++ == 0) firstBadLine = lineNumber;
        }
        start = end + 1;
    }
    if (badLines > 0) {
        log("FileUtils: %zu line(s) of \"%s\" hold no tab and were skipped (first: line %zu)", badLines,
            filename.c_str(), firstBadLine);
    }
    _confuseMap = std::move(map);
}

void FileUtils::setWritablePath(const std::string& writablePath)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify)
{
    s_popupNotify = notify;
}

bool FileUtils::isPopupNotify() const
{
    return s_popupNotify;
}

// ---------------------------------------------------------------------------------------------
// Existence and listing

bool FileUtils::isFileExist(const std::string& filename) const
{
    if (isAbsolutePath(filename)) return isFileExistInternal(normalizePath(filename));
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const
{
    struct stat st;
    return !dirPath.empty() && stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (isAbsolutePath(dirPath)) return isDirectoryExistInternal(normalizePath(dirPath));

    auto cached = _fullPathCache.find(dirPath);
    if (cached != _fullPathCache.end()) return isDirectoryExistInternal(cached->second);

    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _searchResolutionsOrder) {
            const std::string fullPath = fullPathForFilename(searchPath + dirPath + resolution);
            if (isDirectoryExistInternal(fullPath)) {
                _fullPathCache.emplace(dirPath, fullPath);
                return true;
            }
        }
    }
    return false;
}

int64_t FileUtils::getFileSize(const std::string& filepath)
{
    std::string path = filepath;
    if (!isAbsolutePath(path)) {
        path = fullPathForFilename(path);
        if (path.empty()) return 0;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const
{
    std::vector<std::string> files;
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath)) return files;

    auto dir = std::make_unique<tinydir_dir>();
    if (tinydir_open(dir.get(), fullPath.c_str()) != 0) return files;
    auto file = std::make_unique<tinydir_file>();
    while (dir->has_next) {
        if (tinydir_readfile(dir.get(), file.get()) != 0) break;
        std::string path = file->path;
        if (file->is_dir) path += '/';
        files.push_back(std::move(path));
        if (tinydir_next(dir.get()) != 0) break;
    }
    tinydir_close(dir.get());
    return files;
}

namespace {

// Lists one folder, then each subfolder right after its own entry. A folder reached again
// through a link (same device and inode) is listed as an entry but not read twice, so links
// to a parent cannot make the walk endless.
void listFolderRecursively(const std::string& fullPath, std::set<std::pair<dev_t, ino_t>>* visited,
                           std::vector<std::string>* files)
{
    struct stat info;
    if (stat(fullPath.c_str(), &info) != 0 || !visited->emplace(info.st_dev, info.st_ino).second) return;
    // Records live on the heap: a deep tree must not exhaust the stack.
    auto dir = std::make_unique<tinydir_dir>();
    if (tinydir_open(dir.get(), fullPath.c_str()) != 0) return;
    auto file = std::make_unique<tinydir_file>();
    while (dir->has_next) {
        // An entry that cannot be read is skipped; the rest of the folder is still listed.
        if (tinydir_readfile(dir.get(), file.get()) == 0 && file->name[0] != '.') {
            std::string path = file->path;
            if (file->is_dir) {
                path += '/';
                files->push_back(path);
                listFolderRecursively(path, visited, files);
            } else {
                files->push_back(std::move(path));
            }
        }
        if (tinydir_next(dir.get()) != 0) break;
    }
    tinydir_close(dir.get());
}

} // namespace

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const
{
    if (!files) return;
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath)) return;
    std::set<std::pair<dev_t, ino_t>> visited;
    listFolderRecursively(fullPath, &visited, files);
}

// ---------------------------------------------------------------------------------------------
// Writing and file-system operations

bool FileUtils::writeBytesAtomically(const void* bytes, size_t size, const std::string& fullPath) const
{
    const std::string path = getSuitableFOpen(fullPath);
    if (path.empty()) {
        log("FileUtils: can't write to an empty path");
        return false;
    }
    int error = 0;
    if (!writeFileAtomically(path, bytes, size, &error)) {
        log("FileUtils: can't write \"%s\": %s", path.c_str(), strerror(error));
        return false;
    }
    return true;
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath)
{
    return writeBytesAtomically(dataStr.data(), dataStr.size(), fullPath);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath)
{
    const size_t size = data.getBytes() ? static_cast<size_t>(std::max<ssize_t>(data.getSize(), 0)) : 0;
    return writeBytesAtomically(data.getBytes(), size, fullPath);
}

bool FileUtils::writeToFile(ValueMap& dict, const std::string& fullPath)
{
    return false;
}

bool FileUtils::writeValueMapToFile(ValueMap& dict, const std::string& fullPath)
{
    return false;
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath)
{
    return false;
}

void FileUtils::valueMapCompact(ValueMap& valueMap) {}

void FileUtils::valueVectorCompact(ValueVector& valueVector) {}

bool FileUtils::createDirectory(const std::string& path)
{
    if (isDirectoryExist(path)) return true;
    // Every prefix ending at a separator is made in turn; what follows the last one is not.
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        const std::string prefix = path.substr(0, i + 1);
        struct stat st;
        if (stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            log("FileUtils: can't create \"%s\": %s", prefix.c_str(), strerror(errno));
            return false;
        }
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& path)
{
    return nftw(path.c_str(), removeEntryReportingErrno, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool FileUtils::removeFile(const std::string& filepath)
{
    return ::remove(filepath.c_str()) == 0;
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name)
{
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath)
{
    return ::rename(oldfullpath.c_str(), newfullpath.c_str()) == 0;
}

void FileUtils::sendLog(const std::string& title, const std::string& message)
{
    se::ScriptEngine::getInstance()->sendLog(title, message);
}

} // namespace pellum2d
