// The hot-update assets manager: compares the game's local manifest with a remote one,
// downloads the changed assets into a temporary folder, verifies and unpacks them, and installs
// them into the storage folder, reporting every step as an event to one callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMRef.h"
#include "extensions/assets-manager/PMManifest.h"

namespace pellum2d {

class FileUtils;

namespace network {
class Downloader;
class DownloadTask;
} // namespace network

namespace extension {

class AssetsManagerEx;
struct InstallPlan;

class EventAssetsManagerEx : public Ref {
public:
    enum class EventCode : int32_t {
        NoLocalManifest = 0,
        ManifestDownloadError = 1,
        ManifestParseError = 2,
        NewVersionFound = 3,
        AlreadyUpToDate = 4,
        UpdateProgression = 5,
        AssetUpdated = 6,
        AssetError = 7,
        UpdateFinished = 8,
        UpdateFailed = 9,
        DecompressError = 10,
    };

    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, const EventCode& code,
                         const std::string& assetId = "", const std::string& message = "", int curleCode = 0,
                         int curlmCode = 0);

    EventCode getEventCode() const { return _code; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    std::string getMessage() const { return _message; }
    std::string getAssetId() const { return _assetId; }
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }

    float getPercent() const;
    float getPercentByFile() const;
    double getDownloadedBytes() const;
    double getTotalBytes() const;
    int getDownloadedFiles() const;
    int getTotalFiles() const;
    bool isResuming() const;

private:
    EventCode _code;
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
};

// Caps on what one downloaded zip may unpack to; an archive over any of them is refused whole.
struct ZipLimits {
    uint32_t maxEntries = 10000;
    uint64_t maxTotalBytes = uint64_t(512) * 1024 * 1024;
    // Largest uncompressed ÷ compressed size of one entry (small entries are exempt).
    uint32_t maxRatio = 1000;
};

class AssetsManagerEx : public Ref {
public:
    enum class State {
        Uninitialised = 0,
        NotChecked,
        VersionPending,
        VersionDownloading,
        VersionDownloaded,
        ManifestPending,
        ManifestDownloading,
        ManifestDownloaded,
        UpdateNeeded,
        UpdatePrepared,
        Updating,
        Unzipping,
        UpToDate,
        UpdateFailed,
    };

    using VersionCompareHandle = std::function<int(const std::string& versionA, const std::string& versionB)>;
    using VerifyCallback = std::function<bool(const std::string path, ManifestAsset asset)>;
    using EventCallback = std::function<void(EventAssetsManagerEx* event)>;

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                    const VersionCompareHandle& handle);
    ~AssetsManagerEx() override;

    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);

    void checkUpdate();
    void prepareUpdate();
    void update();
    void downloadFailedAssets();
    void cancelUpdate();

    bool loadLocalManifest(const std::string& manifestUrl);
    bool loadLocalManifest(Manifest* localManifest, const std::string& storagePath);
    bool loadRemoteManifest(Manifest* remoteManifest);

    State getState() const { return _updateState; }
    const std::string& getStoragePath() const { return _storagePath; }
    Manifest* getLocalManifest() const { return _localManifest; }
    Manifest* getRemoteManifest() const { return _remoteManifest; }
    bool isResuming() const { return _isResuming; }
    double getTotalBytes() const { return _totalSize; }
    double getDownloadedBytes() const { return _totalDownloaded; }
    int getTotalFiles() const { return _totalToDownload; }
    int getDownloadedFiles() const { return _totalToDownload - _totalWaitToDownload; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    void setVersionCompareHandle(const VersionCompareHandle& handle) { _versionCompareHandle = handle; }
    void setVerifyCallback(const VerifyCallback& callback) { _verifyCallback = callback; }
    void setEventCallback(const EventCallback& callback) { _eventCallback = callback; }

    // Process-wide caps on unpacking downloaded zips.
    static void setZipLimits(const ZipLimits& limits);
    static ZipLimits getZipLimits();
    // Process-wide cap on the bytes of one downloaded file (an asset, the remote manifest, the
    // version file); 0: none. An asset whose manifest gives its size may not exceed that size
    // either. A file over its limit is refused (AssetError) and leaves no partial file.
    static void setDownloadLimit(uint64_t bytes);
    static uint64_t getDownloadLimit();

    // Finishes every install of an update that an earlier run began and did not end, wherever
    // its storage folder is. Called at start-up before the game's first script runs, so that no
    // script ever reads a storage folder holding part of one version and part of another (a
    // game may search storage, or keep it in the writable "update/" folder, before it makes
    // its manager).
    static void finishBegunInstalls();

protected:
    virtual void onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                         const std::string& errorStr);
    virtual void onProgress(double total, double downloaded, const std::string& url, const std::string& customId);
    virtual void onSuccess(const std::string& srcUrl, const std::string& storagePath, const std::string& customId);

    void init(const std::string& manifestUrl, const std::string& storagePath);
    void setStoragePath(const std::string& storagePath);
    void adjustPath(std::string& path);
    std::string basename(const std::string& path) const;
    void initManifests();
    void dispatchUpdateEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId = "",
                             const std::string& message = "", int curleCode = 0, int curlmCode = 0);
    void downloadVersion();
    void parseVersion();
    void downloadManifest();
    void parseManifest();
    void startUpdate();
    void batchDownload();
    void queueDowload();
    void fileSuccess(const std::string& customId, const std::string& storagePath);
    void fileError(const std::string& identifier, const std::string& errorStr, int errorCode = 0,
                   int errorCodeInternal = 0);
    void decompressDownloadedZip(const std::string& customId, const std::string& storagePath);
    // Unpacks a zip next to itself; on success `unpacked` holds the relative paths written.
    static bool decompress(const std::string& zip, std::vector<std::string>* unpacked);
    void onDownloadUnitsFinished();
    void updateAssets(const DownloadUnits& assets);
    void updateSucceed();

private:
    // Counts one unit as failed without touching the transfer count.
    void markFailed(const std::string& key, const std::string& message, int code1, int code2);
    bool verifyMd5(const std::string& path, const ManifestAsset& asset) const;
    void setDownloadState(const std::string& key, Manifest::DownloadState state);
    // The byte limit of one download: the cap, and the asset's own size when the manifest gives it.
    static int64_t downloadLimit(float manifestSize);
    void releaseManifests();
    // Empties the unit set and gives its memory back in one piece.
    void clearDownloadUnits();
    void recordUnpacked(const std::vector<std::string>& paths);
    std::vector<std::string> readUnpacked() const;
    // The install of updateSucceed, in two halves: writing down what it will do (false when it
    // could not, storage then untouched), and doing it (false when a file could not be moved in;
    // the plan then stays for the next start). finishBegunInstall() runs the second half at
    // start-up for an install that an earlier run began and did not end.
    bool beginInstall(Manifest* installed, InstallPlan* plan);
    void finishBegunInstall();
    // Empties the storage folder for a shipped package newer than the installed update.
    void discardStorage();
    std::string discardedStoragePath() const;

    std::string _eventName;
    FileUtils* _fileUtils = nullptr;
    State _updateState = State::Uninitialised;
    std::shared_ptr<network::Downloader> _downloader;
    const std::unordered_map<std::string, ManifestAsset>* _assets = nullptr;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _cacheVersionPath;
    std::string _cacheManifestPath;
    std::string _tempManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    enum class UpdateEntry : uint8_t { None = 0, Check = 1, Update = 2 };
    UpdateEntry _updateEntry = UpdateEntry::None;
    bool beginEntry(UpdateEntry entry);
    // The memory of the current unit set (tables, nodes and texts), handed back whole when the
    // set is replaced (clearDownloadUnits). An update of 100,000 files makes 100,000 units at
    // once: taken from blocks that hold hundreds of them, they lie together and cost a few hundred
    // heap allocations instead of three each. Blocks stay small (at most 512 units of a size), so
    // that the heap keeps them for the next set rather than mapping fresh pages for each one.
    std::pmr::unsynchronized_pool_resource _unitsMemory{std::pmr::pool_options{512, 256}};
    DownloadUnits _downloadUnits{&_unitsMemory};
    DownloadUnits _failedUnits;
    std::vector<std::string> _queue;
    bool _isResuming = false;
    int _maxConcurrentTask = 32;
    int _currConcurrentTask = 0;
    float _percent = 0;
    float _percentByFile = 0;
    int _totalEnabled = 0;
    int _sizeCollected = 0;
    double _totalSize = 0;
    double _totalDownloaded = 0;
    std::unordered_map<std::string, double> _downloadedSize;
    int _totalToDownload = 0;
    int _totalWaitToDownload = 0;
    float _nextSavePoint = 0;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    EventCallback _eventCallback;
    bool _inited = false;
    bool _canceled = false;
    std::unordered_map<std::string, std::shared_ptr<const network::DownloadTask>> _downloadingTask;
};

} // namespace extension
} // namespace pellum2d
