// The Linux file backend: relative asset paths are looked up under the bundle root (the game's
// resource folder), the writable folder defaults to the user's data folder, and property lists
// are XML files read and written with tinyxml2.
#pragma once

#include "platform/PMFileUtils.h"

#include <string>

namespace pellum2d {

class FileUtilsLinux : public FileUtils {
public:
    // Settings read when the backend is created (set them before the first getInstance).
    // Bundle root: the folder relative asset names are found in; default the current folder.
    static void setBundleRoot(const std::string& path);
    static std::string getBundleRoot();
    // The platform's writable folder, used while no writable path has been set on the service;
    // default $XDG_DATA_HOME/pellum2d/ or ~/.local/share/pellum2d/. Always ends with "/".
    static void setPlatformWritablePath(const std::string& path);
    static std::string getPlatformWritablePath();

    FileUtilsLinux();
    ~FileUtilsLinux() override;

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool createDirectory(const std::string& path) override;
    bool removeDirectory(const std::string& path) override;

protected:
    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;
    void valueMapCompact(ValueMap& valueMap) override;
    void valueVectorCompact(ValueVector& valueVector) override;

private:
    std::string _bundleRoot;           // absolute, ends with "/"
    std::string _platformWritablePath; // ends with "/"
};

} // namespace pellum2d
