// A hot-update manifest: one version of the downloadable assets (package URL, files with
// checksums and sizes, group versions, extra search paths). The parsed JSON document is kept so
// that saving writes back every key that was read, known or not.
#pragma once

#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "base/PMRef.h"

namespace pellum2d {

class FileUtils;

namespace extension {

struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false;
    float size = 0;
    int downloadState = 3;
};

// One file to fetch. Its texts take their memory from the table that holds it (DownloadUnits):
// the units of a large update then lie together in the table's own memory instead of being
// three separate heap blocks each. A unit copied elsewhere gets memory of its own.
struct DownloadUnit {
    using allocator_type = std::pmr::polymorphic_allocator<char>;

    std::pmr::string url;
    std::pmr::string storagePath;
    std::pmr::string key;
    float size = 0;

    DownloadUnit() = default;
    explicit DownloadUnit(const allocator_type& allocator) : url(allocator), storagePath(allocator), key(allocator) {}
    DownloadUnit(std::string_view url, std::string_view storagePath, std::string_view key, float size,
                 const allocator_type& allocator = {})
        : url(url, allocator), storagePath(storagePath, allocator), key(key, allocator), size(size) {}
    DownloadUnit(const DownloadUnit& other, const allocator_type& allocator)
        : url(other.url, allocator), storagePath(other.storagePath, allocator), key(other.key, allocator),
          size(other.size) {}
    DownloadUnit(DownloadUnit&& other, const allocator_type& allocator)
        : url(std::move(other.url), allocator), storagePath(std::move(other.storagePath), allocator),
          key(std::move(other.key), allocator), size(other.size) {}
};

// The files to fetch by asset key. Nodes and unit texts come from the table's memory resource
// (the default heap unless the owner gives one).
using DownloadUnits = std::pmr::unordered_map<std::string, DownloadUnit>;

class AssetsManagerEx;

// Compares "a.b.c.d" versions field by field; texts that do not start with a number compare
// byte-wise. Negative, zero or positive.
int cmpVersion(const std::string& a, const std::string& b);

class Manifest : public Ref {
public:
    enum class DownloadState { NotStarted = 0, Downloading = 1, Succeeded = 2, Unmarked = 3 };

    struct AssetDiff {
        enum class DiffType { Added = 0, Deleted = 1, Modified = 2 };
        ManifestAsset asset;
        DiffType type = DiffType::Added;
    };

    using VersionCompare = std::function<int(const std::string& versionA, const std::string& versionB)>;

    explicit Manifest(const std::string& manifestUrl = "");
    Manifest(const std::string& content, const std::string& manifestRoot);

    void parseFile(const std::string& path);
    void parseJSONString(const std::string& content, const std::string& manifestRoot);
    void parseVersion(const std::string& path);

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }
    void setUpdating(bool updating);

    const std::string& getManifestRoot() const { return _manifestRoot; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getVersion() const { return _version; }
    const std::unordered_map<std::string, ManifestAsset>& getAssets() const { return _assets; }

    void setAssetDownloadState(const std::string& key, DownloadState state);

    bool versionEquals(const Manifest* b) const;
    bool versionGreater(const Manifest* b, const VersionCompare& handle) const;
    bool versionGreaterOrEquals(const Manifest* b, const VersionCompare& handle) const;

    std::unordered_map<std::string, AssetDiff> genDiff(const Manifest* b) const;
    void genResumeAssetsList(DownloadUnits* units) const;
    std::vector<std::string> getSearchPaths() const;
    void prependSearchPaths();
    // Replaces the file at `path` with the whole document; false (and a log line) when it cannot,
    // the old file then left as it was. `durable`: on the disk before the new file takes the name.
    bool saveToFile(const std::string& path, bool durable = false);

private:
    // The manager moves an installed manifest's root to its storage folder.
    friend class AssetsManagerEx;

    void clear();
    void loadJson(const std::string& path);
    void loadJsonFromString(const std::string& content);
    void loadVersion(const rapidjson::Document& json);
    void loadManifest(const rapidjson::Document& json);
    ManifestAsset parseAsset(const std::string& key, const rapidjson::Value& json) const;
    std::string joinSearchPath(const std::string& path) const;

    bool _versionLoaded = false;
    bool _loaded = false;
    bool _updating = false;
    FileUtils* _fileUtils = nullptr;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVer;
    std::string _engineVer;
    std::unordered_map<std::string, ManifestAsset> _assets;
    // Each asset of the document's "assets" object: its entry in the asset map and where its
    // (first) member sits in that object, so that recording a download state, once per asset of
    // an update, searches neither. Keyed by views of the asset map's own keys, which stay put
    // until the map is cleared.
    struct AssetSlot {
        std::pair<const std::string, ManifestAsset>* asset = nullptr;
        rapidjson::SizeType member = 0;
    };
    std::unordered_map<std::string_view, AssetSlot> _assetSlots;
    // The same in document order: the asset of each member of "assets" (null for a member whose
    // key came earlier), for walks over every asset that go through memory in order.
    std::vector<std::pair<const std::string, ManifestAsset>*> _assetsInOrder;
    // The state of the asset of `slot`, in the map and in the document, without a lookup.
    void setSlotDownloadState(const AssetSlot& slot, std::string_view key, DownloadState state);
    std::vector<std::string> _searchPaths;
    rapidjson::Document _json;
};

} // namespace extension
} // namespace pellum2d
