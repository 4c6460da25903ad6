// The engine's file service: turns asset names into full paths (search paths, resolution
// folders, the filename lookup dictionary and the asset renaming map), caches what it found,
// reads files (removing the "encode" scramble layer), reads zip entries, writes files and
// property lists, and lists, creates and removes folders. One process-wide instance, created
// as the platform backend; image decoder threads use it too, so its state sits behind a lock.
#pragma once

#include "base/PMData.h"
#include "base/PMValue.h"

#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pellum2d {

// A destination that getContents sizes once and then fills.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(size_t size) = 0;
    virtual void* buffer() const = 0;
};

template <typename T, typename Enable = void>
class ResizableBufferAdapter;

// Over a byte string: new bytes are zero; an empty string has no buffer.
template <typename CharT, typename Traits, typename Allocator>
class ResizableBufferAdapter<std::basic_string<CharT, Traits, Allocator>> : public ResizableBuffer {
    using BufferType = std::basic_string<CharT, Traits, Allocator>;
    BufferType* _buffer;

public:
    explicit ResizableBufferAdapter(BufferType* buffer) : _buffer(buffer) {}
    void resize(size_t size) override { _buffer->resize((size + sizeof(CharT) - 1) / sizeof(CharT)); }
    void* buffer() const override
    {
        return _buffer->empty() ? nullptr : &_buffer->front();
    }
};

// Over a Data: keeps the common prefix when the size changes.
template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
    Data* _buffer;

public:
    explicit ResizableBufferAdapter(Data* buffer) : _buffer(buffer) {}
    void resize(size_t size) override;
    void* buffer() const override { return _buffer->getBytes(); }
};

// The destinations that have an adapter.
template <typename T>
struct IsResizableBufferTarget : std::false_type {};
template <typename CharT, typename Traits, typename Allocator>
struct IsResizableBufferTarget<std::basic_string<CharT, Traits, Allocator>> : std::true_type {};
template <>
struct IsResizableBufferTarget<Data> : std::true_type {};

class FileUtils {
public:
    // What getContents reports.
    enum class Status {
        Ok = 0,
        NotFound = 1,   // empty name, or the name does not resolve
        OpenFailed = 2, // the resolved file cannot be opened for reading
        ReadFailed = 3, // its size cannot be queried, or the read came up short
    };

    // Creates the platform backend on first use; null when it cannot start.
    static FileUtils* getInstance();
    // Destroys the current instance (if any) and installs the given one, which must be
    // initialised already (or null).
    static void setDelegate(FileUtils* delegate);

    virtual ~FileUtils();

    // Fills the search configuration with its default entries.
    virtual bool init();

    virtual void purgeCachedEntries();

    // Reads a file, removing the "encode" layer. Missing files give empty results.
    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    // Reads the raw bytes of a file into the buffer in one call.
    virtual Status getContents(const std::string& filename, ResizableBuffer* buffer);
    // The same into a std::string or a Data.
    template <typename T, typename = typename std::enable_if<IsResizableBufferTarget<T>::value>::type>
    Status getContents(const std::string& filename, T* buffer)
    {
        ResizableBufferAdapter<T> adapter(buffer);
        return getContents(filename, static_cast<ResizableBuffer*>(&adapter));
    }
    // Raw bytes of a file; the caller frees them. Null and size 0 when it cannot be read.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
    // One entry of a zip archive (the archive path is used as given); the caller frees it.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              ssize_t* size);

    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual std::vector<std::string> getSearchPaths() const;
    virtual std::vector<std::string> getOriginalSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    // Stored as given: no "/" is added.
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    // Property lists; the base forms give empty results, the platform backend reads and writes.
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);
    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename) const;
    // From the last "." on, lower case; empty without a dot.
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    virtual std::vector<std::string> listFiles(const std::string& dirPath) const;
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const;
    virtual bool createDirectory(const std::string& dirPath);
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    // -1 when the file system cannot tell; 0 for a relative name that does not resolve.
    virtual int64_t getFileSize(const std::string& filepath);

    std::string normalizePath(const std::string& path) const;
    void addSearchPath(const std::string& path, bool front = false);
    std::string getDefaultResourceRootPath() const;
    void setDefaultResourceRootPath(const std::string& path);
    // Loads the asset renaming map: one "requested<TAB>stored" pair per line.
    void setConfuseFile(const std::string& filename);
    // The folder part of a path, without its last "/".
    std::string getFileDir(const std::string& path) const;
    // Hands a titled message to the script engine's exception callbacks.
    void sendLog(const std::string& title, const std::string& message);

    // Removes the "encode" scramble layer in place; true when there was one.
    static bool removeEncodeLayer(Data& data);
    static bool removeEncodeLayer(std::string& data);

protected:
    FileUtils();

    virtual std::string getNewFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filename) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;
    virtual void valueMapCompact(ValueMap& valueMap);
    virtual void valueVectorCompact(ValueVector& valueVector);

    // Writes the bytes next to the path and renames them into place, so that a failed write
    // never leaves a partial file where a good one was.
    bool writeBytesAtomically(const void* bytes, size_t size, const std::string& fullPath) const;

    mutable std::recursive_mutex _mutex;
    ValueMap _filenameLookupDictionary;
    std::vector<std::string> _searchResolutionsOrder;
    std::vector<std::string> _searchPaths;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResourceRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::unordered_map<std::string, std::string> _confuseMap;
    std::string _writablePath;

    static FileUtils* s_sharedFileUtils;
    static bool s_popupNotify;
};

} // namespace pellum2d
