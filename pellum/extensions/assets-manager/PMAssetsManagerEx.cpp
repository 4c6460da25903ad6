// The assets manager's set-up, manifests, version check and events; the update phase itself
// is in PMAssetsManagerUpdate.cpp.
#include "extensions/assets-manager/PMAssetsManagerEx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/PMLog.h"
#include "extensions/assets-manager/PMInstallPlan.h"
#include "network/PMDownloader.h"
#include "network/PMStoragePath.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace extension {

namespace {

// Works out whether a newer set of assets exists and steers the way to downloading it. init() sets
// up the downloader and the storage paths, then the local manifest is chosen between the shipped
// one and the one in storage. checkUpdate() and update() enter through beginEntry() and move
// _updateState from version file to manifest to update, and the downloader's hooks start the next
// step when a file arrives or fails. Results reach the caller as events from
// dispatchUpdateEvent(), which also closes the running entry.
constexpr const char* VersionId = "@version";
// These two ids travel with the download tasks, and the hooks tell the version file and the
// manifest from asset files by them.
constexpr const char* ManifestId = "@manifest";
constexpr const char* VersionFilename = "version.manifest";
// The name of a downloaded manifest in the temporary folder, where initManifests() also looks for
// one left by an earlier run.
constexpr const char* TempManifestFilename = "project.manifest.temp";
constexpr const char* ManifestFilename = "project.manifest";
// Storage on its way out: the storage path with this before its final "/".
constexpr const char* DiscardedSuffix = "_discarded";
constexpr int DefaultConcurrentTasks = 32;
constexpr int DownloadTimeoutSeconds = 45;

} // namespace

// ---------------------------------------------------------------------------------------------
// Events

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager,
                                           const EventCode& code, const std::string& assetId,
                                           const std::string& message, int curleCode, int curlmCode)
    : _code(code), _manager(manager), _message(message), _assetId(assetId), _curleCode(curleCode),
      _curlmCode(curlmCode) {
    (void)eventName;
}

// A fraction, not a percentage: 50 of 200 bytes gives 0.25. The event holds only a pointer to the
// manager, so this and the getters below read the counters as they are at the time of the call,
// not as they were when the event was made.
float EventAssetsManagerEx::getPercent() const {
    if (_manager == nullptr || _manager->getTotalBytes() <= 0) {
        return 0;
    }
    return static_cast<float>(_manager->getDownloadedBytes() / _manager->getTotalBytes());
}

float EventAssetsManagerEx::getPercentByFile() const {
    if (_manager == nullptr || _manager->getTotalFiles() <= 0) {
        return 0;
    }
    // Both counts are cast first, since dividing whole numbers would give 0 until the last file.
    return static_cast<float>(_manager->getDownloadedFiles()) / static_cast<float>(_manager->getTotalFiles());
}

double EventAssetsManagerEx::getDownloadedBytes() const { return _manager ? _manager->getDownloadedBytes() : 0; }
double EventAssetsManagerEx::getTotalBytes() const { return _manager ? _manager->getTotalBytes() : 0; }
int EventAssetsManagerEx::getDownloadedFiles() const { return _manager ? _manager->getDownloadedFiles() : 0; }
int EventAssetsManagerEx::getTotalFiles() const { return _manager ? _manager->getTotalFiles() : 0; }
bool EventAssetsManagerEx::isResuming() const { return _manager ? _manager->isResuming() : false; }

// ---------------------------------------------------------------------------------------------
// Construction

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath) {
    init(manifestUrl, storagePath);
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                                 const VersionCompareHandle& handle)
    : _versionCompareHandle(handle) {
    // The compare handle has to be set by now, because init() may load the local manifest and
    // compare versions with it.
    init(manifestUrl, storagePath);
}

// Returns null only if the allocation fails. A manager whose local manifest did not load is still
// handed out, and beginEntry() reports the problem on the first check or update. The object is
// autoreleased, so a caller that keeps it has to retain it.
AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath) {
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    if (manager != nullptr) {
        manager->autorelease();
    }
    return manager;
}

AssetsManagerEx::~AssetsManagerEx() {
    if (_downloader) {
        // The hooks capture this and the downloader is held by a shared pointer, so they are cut
        // before the members they use are released.
        _downloader->onTaskError = nullptr;
        _downloader->onFileTaskSuccess = nullptr;
        _downloader->onTaskProgress = nullptr;
    }
    releaseManifests();
    _downloader.reset();
}

void AssetsManagerEx::releaseManifests() {
    // The temporary pointer may refer to the same object as one of the other two, and releasing it
    // here as well would drop one reference too many.
    if (_tempManifest != nullptr && _tempManifest != _localManifest && _tempManifest != _remoteManifest) {
        _tempManifest->release();
    }
    _tempManifest = nullptr;
    if (_localManifest != nullptr) {
        _localManifest->release();
        _localManifest = nullptr;
    }
    if (_remoteManifest != nullptr) {
        _remoteManifest->release();
        _remoteManifest = nullptr;
    }
    // Points into the local manifest, which has just been released.
    _assets = nullptr;
}

void AssetsManagerEx::init(const std::string& manifestUrl, const std::string& storagePath) {
    char name[64];
    // The object's address keeps the names of managers that live at the same time apart.
    std::snprintf(name, sizeof(name), "__pm_assets_manager_%p", static_cast<void*>(this));
    _eventName = name;
    _fileUtils = FileUtils::getInstance();

    network::DownloaderHints hints{static_cast<uint32_t>(DefaultConcurrentTasks), DownloadTimeoutSeconds, ".tmp"};
    _downloader = std::make_shared<network::Downloader>(hints);
    _downloader->onTaskError = [this](const network::DownloadTask& task, int errorCode, int internalCode,
                                      const std::string& message) { onError(task, errorCode, internalCode, message); };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t totalReceived,
                                         int64_t totalExpected) {
        // The order is turned round here: onProgress() takes the expected total first and the
        // received bytes second.
        onProgress(static_cast<double>(totalExpected), static_cast<double>(totalReceived), task.requestURL,
                   task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task) {
        onSuccess(task.requestURL, task.storagePath, task.identifier);
    };

    setStoragePath(storagePath);
    // These paths are built from the folders set just above, so a later change of the storage path
    // has to rebuild them, as the second loadLocalManifest() does.
    _cacheVersionPath = _tempStoragePath + VersionFilename;
    _cacheManifestPath = _storagePath + ManifestFilename;
    _tempManifestPath = _tempStoragePath + TempManifestFilename;

    // Comes last, because loading needs the file utilities and the paths from above.
    if (!manifestUrl.empty()) {
        loadLocalManifest(manifestUrl);
    }
}

void AssetsManagerEx::setStoragePath(const std::string& storagePath) {
    if (storagePath.empty()) {
        // "_temp" goes before the last "/", which an empty path lacks: no folder to work in.
        log("AssetsManagerEx : an empty storage path can't hold an update");
        return;
    }
    // A relative storage path lives in the writable folder, wherever the process was started.
    _storagePath = network::resolveStoragePath(storagePath);
    // With both folders left empty, the two loadLocalManifest() methods refuse to go on.
    if (_storagePath.empty()) {
        log("AssetsManagerEx : the storage path %s does not lead into the writable folder", storagePath.c_str());
        _tempStoragePath.clear();
        return;
    }
    // The final "/" has to be there before the other folders are named, since
    // discardedStoragePath() inserts its suffix in front of the last character.
    adjustPath(_storagePath);
    _fileUtils->createDirectory(_storagePath);
    _tempStoragePath = temporaryFolderOf(_storagePath);
    _fileUtils->createDirectory(_tempStoragePath);
    // Left by a run that died while it discarded storage.
    _fileUtils->removeDirectory(discardedStoragePath());
}

// Needs a storage path that is not empty and ends in "/". A path of "/data/update/" becomes
// "/data/update_discarded/".
std::string AssetsManagerEx::discardedStoragePath() const {
    std::string path = _storagePath;
    path.insert(path.size() - 1, DiscardedSuffix);
    return path;
}

void AssetsManagerEx::discardStorage() {
    // Renamed aside before it is removed: a run that dies part-way leaves no storage at all,
    // never an old update's files without its manifest, where they would be found before the
    // shipped ones once storage is searched again.
    const std::string aside = discardedStoragePath();
    // Makes room for the rename, in case a folder of that name is still there.
    _fileUtils->removeDirectory(aside);
    if (!_fileUtils->renameFile(_storagePath, aside)) {
        log("AssetsManagerEx : could not move %s aside: %s", _storagePath.c_str(), std::strerror(errno));
    }
    _fileUtils->removeDirectory(aside);
    // Does the work when the rename failed; after a successful one nothing is left under this
    // path.
    _fileUtils->removeDirectory(_storagePath);
    _fileUtils->createDirectory(_storagePath);
}

void AssetsManagerEx::adjustPath(std::string& path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
}

// Returns the folder part without its final separator: "a/b/c.png" gives "a/b". A path without a
// separator comes back whole.
std::string AssetsManagerEx::basename(const std::string& path) const {
    const size_t found = path.find_last_of("/\\");
    return found == std::string::npos ? path : path.substr(0, found);
}

// ---------------------------------------------------------------------------------------------
// Manifests

bool AssetsManagerEx::loadLocalManifest(const std::string& manifestUrl) {
    // Success moves the state on, so a manifest can be loaded only once. After a failure the state
    // is still Uninitialised and the call may be repeated, which is why an earlier _localManifest
    // is released below.
    if (manifestUrl.empty() || _updateState != State::Uninitialised || _storagePath.empty()) {
        return false;
    }
    _manifestUrl = manifestUrl;
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    _localManifest = new (std::nothrow) Manifest();
    if (_localManifest == nullptr) {
        return false;
    }

    // Has to come before storage is looked at, so that the manifest read next is the one this call
    // leaves there.
    finishBegunInstall();
    Manifest* cachedManifest = nullptr;
    if (_fileUtils->isFileExist(_cacheManifestPath)) {
        cachedManifest = new (std::nothrow) Manifest();
        if (cachedManifest != nullptr) {
            cachedManifest->parseFile(_cacheManifestPath);
            if (!cachedManifest->isLoaded()) {
                // A stored manifest that can't be parsed is deleted, so the next start doesn't
                // meet it again, and the shipped one is used.
                _fileUtils->removeFile(_cacheManifestPath);
                cachedManifest->release();
                cachedManifest = nullptr;
            }
        }
    }

    const std::vector<std::string> searchPaths = _fileUtils->getSearchPaths();
    if (cachedManifest != nullptr) {
        // The shipped manifest must be found, not an earlier update's copy of it.
        std::vector<std::string> trimmed = searchPaths;
        for (const auto& path : cachedManifest->getSearchPaths()) {
            for (auto it = trimmed.begin(); it != trimmed.end();) {
                // erase() already returns the following element, so the iterator moves on only
                // when nothing was removed. A path listed twice goes both times.
                it = *it == path ? trimmed.erase(it) : it + 1;
            }
        }
        _fileUtils->setSearchPaths(trimmed);
    }
    _localManifest->parseFile(_manifestUrl);
    if (cachedManifest != nullptr) {
        // Restored whether or not the parse succeeded.
        _fileUtils->setSearchPaths(searchPaths);
    }

    if (_localManifest->isLoaded()) {
        if (cachedManifest != nullptr) {
            // Strictly greater, so with equal versions the stored manifest wins and storage is
            // kept.
            if (_localManifest->versionGreater(cachedManifest, _versionCompareHandle)) {
                // The shipped package is newer than the installed update.
                discardStorage();
                cachedManifest->release();
            } else {
                _localManifest->release();
                // The reference passes to _localManifest, and the pointer is cleared afterwards so
                // that the clean-up further down doesn't release it.
                _localManifest = cachedManifest;
            }
            cachedManifest = nullptr;
        }
        // Set only after the choice, as it has to point into the manifest that won.
        _assets = &_localManifest->getAssets();
        _localManifest->prependSearchPaths();
    }
    if (cachedManifest != nullptr) {
        cachedManifest->release();
    }

    if (!_localManifest->isLoaded()) {
        log("AssetsManagerEx : No local manifest file found error.");
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::NoLocalManifest);
        return false;
    }
    initManifests();
    _updateState = State::NotChecked;
    return true;
}

// Makes the same choice between local and stored manifest for one the caller has already parsed,
// so the search paths need no trimming here. An empty storagePath keeps the folder given at
// construction, and the manager takes its own reference to the manifest.
bool AssetsManagerEx::loadLocalManifest(Manifest* localManifest, const std::string& storagePath) {
    if (localManifest == nullptr || _updateState != State::Uninitialised || !localManifest->isLoaded()) {
        return false;
    }
    _inited = true;
    if (!storagePath.empty()) {
        setStoragePath(storagePath);
        _cacheVersionPath = _tempStoragePath + VersionFilename;
        _cacheManifestPath = _storagePath + ManifestFilename;
        _tempManifestPath = _tempStoragePath + TempManifestFilename;
    }
    if (_storagePath.empty()) {
        _inited = false;
        return false;
    }
    // Retained before the old one is released, in case both are the same object.
    localManifest->retain();
    if (_localManifest != nullptr) {
        _localManifest->release();
    }
    _localManifest = localManifest;

    finishBegunInstall();
    if (_fileUtils->isFileExist(_cacheManifestPath)) {
        auto* cachedManifest = new (std::nothrow) Manifest();
        if (cachedManifest != nullptr) {
            cachedManifest->parseFile(_cacheManifestPath);
            if (!cachedManifest->isLoaded()) {
                _fileUtils->removeFile(_cacheManifestPath);
                cachedManifest->release();
            } else if (_localManifest->versionGreater(cachedManifest, _versionCompareHandle)) {
                discardStorage();
                cachedManifest->release();
            } else {
                _localManifest->release();
                _localManifest = cachedManifest;
            }
        }
    }

    _assets = &_localManifest->getAssets();
    _localManifest->prependSearchPaths();
    initManifests();
    // initManifests() clears this flag and releases the manifests when an allocation fails.
    if (!_inited) {
        return false;
    }
    _updateState = State::NotChecked;
    return true;
}

// Sets up the two manifests beside the local one: the temporary one is read from what an earlier
// run downloaded, and the remote one starts empty for parseVersion() and parseManifest() to fill.
// If either can't be allocated, all of them are released and _inited ends up false.
void AssetsManagerEx::initManifests() {
    _inited = true;
    _canceled = false;
    if (_tempManifest != nullptr && _tempManifest != _remoteManifest && _tempManifest != _localManifest) {
        _tempManifest->release();
    }
    _tempManifest = new (std::nothrow) Manifest();
    if (_tempManifest != nullptr) {
        _tempManifest->parseFile(_tempManifestPath);
        // A file that is there but doesn't parse makes the temporary folder useless, so the folder
        // goes with it. With no file at all, the empty manifest stays.
        if (_fileUtils->isFileExist(_tempManifestPath) && !_tempManifest->isLoaded()) {
            _fileUtils->removeDirectory(_tempStoragePath);
            _tempManifest->release();
            _tempManifest = nullptr;
        }
    } else {
        _inited = false;
    }

    if (_remoteManifest != nullptr) {
        _remoteManifest->release();
    }
    _remoteManifest = new (std::nothrow) Manifest();
    if (_remoteManifest == nullptr) {
        _inited = false;
    }

    if (!_inited) {
        releaseManifests();
    }
}

// Lets the caller supply the remote manifest instead of having it downloaded, as long as no check
// has moved the state on. If it is newer, a following update() finds it loaded and goes straight
// to startUpdate(). The manager takes its own reference.
bool AssetsManagerEx::loadRemoteManifest(Manifest* remoteManifest) {
    if (!_inited || remoteManifest == nullptr || !remoteManifest->isLoaded() ||
        (_updateState != State::NotChecked && _updateState != State::Uninitialised) ||
        _localManifest == nullptr) {
        return false;
    }
    remoteManifest->retain();
    if (_remoteManifest != nullptr) {
        // The temporary pointer may refer to the object released next and would be left dangling.
        if (_tempManifest == _remoteManifest) {
            _tempManifest = nullptr;
        }
        _remoteManifest->release();
    }
    _remoteManifest = remoteManifest;
    if (_localManifest->versionGreaterOrEquals(_remoteManifest, _versionCompareHandle)) {
        _updateState = State::UpToDate;
        _fileUtils->removeDirectory(_tempStoragePath);
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::AlreadyUpToDate);
    } else {
        _updateState = State::UpdateNeeded;
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::NewVersionFound);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Events and the version check

void AssetsManagerEx::dispatchUpdateEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId,
                                          const std::string& message, int curleCode, int curlmCode) {
    using Code = EventAssetsManagerEx::EventCode;
    // The entry is closed before the callback runs, so that beginEntry() accepts a new check or
    // update started from inside the event.
    switch (code) {
    case Code::NoLocalManifest:
    case Code::ManifestDownloadError:
    case Code::ManifestParseError:
    case Code::AlreadyUpToDate:
    case Code::AssetError:
    case Code::UpdateFinished:
    case Code::UpdateFailed:
    case Code::DecompressError:
        _updateEntry = UpdateEntry::None;
        break;
    case Code::NewVersionFound:
        // An update carries on after this event, so only a check ends here.
        if (_updateEntry == UpdateEntry::Check) {
            _updateEntry = UpdateEntry::None;
        }
        break;
    default:
        break;
    }
    if (_eventCallback) {
        auto* event = new (std::nothrow) EventAssetsManagerEx(_eventName, this, code, assetId, message, curleCode,
                                                              curlmCode);
        if (event == nullptr) {
            return;
        }
        // A copy: the callback may replace itself.
        EventCallback callback = _eventCallback;
        callback(event);
        // Drops the manager's own reference; a callback that wants the event for longer has to
        // retain it.
        event->release();
    }
}

// Starts a check or an update unless one is running; without a loaded local manifest it reports
// NoLocalManifest instead.
bool AssetsManagerEx::beginEntry(UpdateEntry entry) {
    if (_updateEntry != UpdateEntry::None) {
        return false;
    }
    if (!_inited || _localManifest == nullptr || !_localManifest->isLoaded()) {
        log("AssetsManagerEx : Manifests uninited.");
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::NoLocalManifest);
        return false;
    }
    _updateEntry = entry;
    return true;
}

// Once a result is known, the check repeats its event without any download; otherwise it starts
// with the version file.
void AssetsManagerEx::checkUpdate() {
    if (!beginEntry(UpdateEntry::Check)) {
        return;
    }
    switch (_updateState) {
    case State::UpdateFailed:
        // downloadVersion() turns away states past VersionPending, so a failed update has to be
        // set back first.
        _updateState = State::NotChecked;
        downloadVersion();
        break;
    case State::NotChecked:
    case State::VersionPending:
        downloadVersion();
        break;
    case State::UpToDate:
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::AlreadyUpToDate);
        break;
    case State::UpdateNeeded:
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::NewVersionFound);
        break;
    default:
        break;
    }
}

// Picks up at the step the state has reached, so it works with or without a check before it. After
// a check that found a new version, the version file and the manifest are not fetched again.
void AssetsManagerEx::update() {
    if (!beginEntry(UpdateEntry::Update)) {
        return;
    }
    switch (_updateState) {
    case State::NotChecked:
        _updateState = State::VersionPending;
        downloadVersion();
        break;
    case State::VersionPending:
        downloadVersion();
        break;
    case State::VersionDownloaded:
        parseVersion();
        break;
    case State::ManifestPending:
        downloadManifest();
        break;
    case State::ManifestDownloaded:
        parseManifest();
        break;
    case State::UpdateNeeded:
    case State::UpdatePrepared:
    case State::UpdateFailed:
        // A loaded remote manifest, from a check or from loadRemoteManifest(), lets the update
        // start at once; without one it is downloaded first.
        if (_remoteManifest != nullptr && _remoteManifest->isLoaded()) {
            startUpdate();
        } else {
            _updateState = State::ManifestPending;
            downloadManifest();
        }
        break;
    case State::Updating:
    case State::Unzipping:
    case State::UpToDate:
        // These states start nothing and send no event, so the entry is closed here; left open, it
        // would make beginEntry() refuse later calls.
        _updateEntry = UpdateEntry::None;
        break;
    default:
        break;
    }
}

void AssetsManagerEx::downloadVersion() {
    // Relies on the order in which the State values are declared.
    if (_updateState > State::VersionPending) {
        return;
    }
    const std::string& versionUrl = _localManifest->getVersionFileUrl();
    if (!versionUrl.empty()) {
        // Set before the task is created, so that its hooks find the state already moved on.
        _updateState = State::VersionDownloading;
        _downloader->createDownloadFileTask(versionUrl, _cacheVersionPath, {}, VersionId, downloadLimit(0));
    } else {
        log("AssetsManagerEx : No version file found, step skipped");
        _updateState = State::ManifestPending;
        downloadManifest();
    }
}

void AssetsManagerEx::parseVersion() {
    if (_updateState != State::VersionDownloaded) {
        return;
    }
    _remoteManifest->parseVersion(_cacheVersionPath);
    // The version file is a short cut that saves the manifest download when the local version is
    // at least as new. A newer remote version and an unreadable file both lead on to the manifest.
    if (_remoteManifest->isVersionLoaded() &&
        _localManifest->versionGreaterOrEquals(_remoteManifest, _versionCompareHandle)) {
        _updateState = State::UpToDate;
        _fileUtils->removeDirectory(_tempStoragePath);
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::AlreadyUpToDate);
        return;
    }
    if (!_remoteManifest->isVersionLoaded()) {
        log("AssetsManagerEx : Fail to parse version file, step skipped");
    }
    _updateState = State::ManifestPending;
    downloadManifest();
}

void AssetsManagerEx::downloadManifest() {
    if (_updateState != State::ManifestPending) {
        return;
    }
    const std::string& manifestUrl = _localManifest->getManifestFileUrl();
    if (!manifestUrl.empty()) {
        _updateState = State::ManifestDownloading;
        _downloader->createDownloadFileTask(manifestUrl, _tempManifestPath, {}, ManifestId, downloadLimit(0));
    } else {
        log("AssetsManagerEx : No manifest file found, check update failed");
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::ManifestDownloadError);
        _updateState = State::NotChecked;
    }
}

void AssetsManagerEx::parseManifest() {
    if (_updateState != State::ManifestDownloaded) {
        return;
    }
    _remoteManifest->parseFile(_tempManifestPath);
    if (!_remoteManifest->isLoaded()) {
        log("AssetsManagerEx : Error parsing manifest file, %s", _tempManifestPath.c_str());
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::ManifestParseError);
        _updateState = State::NotChecked;
        return;
    }
    // Compared again although parseVersion() may have done so, because the version file can be
    // absent, fail to download or be unreadable.
    if (_localManifest->versionGreaterOrEquals(_remoteManifest, _versionCompareHandle)) {
        _updateState = State::UpToDate;
        _fileUtils->removeDirectory(_tempStoragePath);
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::AlreadyUpToDate);
        return;
    }
    _updateState = State::UpdateNeeded;
    // The entry decides how far this goes: a check only prepares the update, while an update
    // starts it.
    if (_updateEntry == UpdateEntry::Check) {
        prepareUpdate();
    } else if (_updateEntry == UpdateEntry::Update) {
        startUpdate();
    }
    // For a check this event closes the entry; for an update it leaves the entry open.
    dispatchUpdateEvent(EventAssetsManagerEx::EventCode::NewVersionFound);
}

// ---------------------------------------------------------------------------------------------
// Downloader hooks

void AssetsManagerEx::onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                              const std::string& errorStr) {
    if (task.identifier == VersionId) {
        // A missing version file is no failure: the manifest decides.
        log("AssetsManagerEx : Fail to download version file, step skipped");
        _updateState = State::ManifestPending;
        downloadManifest();
    } else if (task.identifier == ManifestId) {
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::ManifestDownloadError, task.identifier, errorStr,
                            errorCode, errorCodeInternal);
        _updateState = State::UpdateFailed;
    } else {
        _downloadingTask.erase(task.identifier);
        fileError(task.identifier, errorStr, errorCode, errorCodeInternal);
    }
}

void AssetsManagerEx::onProgress(double total, double downloaded, const std::string& url,
                                 const std::string& customId) {
    (void)url;
    if (customId == VersionId || customId == ManifestId) {
        // Without a known total the percentage stays at 0 instead of dividing by zero or a
        // negative length.
        _percent = total > 0 ? static_cast<float>(100 * downloaded / total) : 0;
        dispatchUpdateEvent(EventAssetsManagerEx::EventCode::UpdateProgression, customId);
        return;
    }
    bool found = false;
    double totalDownloaded = 0;
    // A report carries the bytes of its file so far, not an increment, so the file's figure is
    // replaced and the sum built anew. With files at 30 and 50, a report of 70 for the second
    // gives 100.
    for (auto& entry : _downloadedSize) {
        if (entry.first == customId) {
            entry.second = downloaded;
            found = true;
        }
        totalDownloaded += entry.second;
    }
    _totalDownloaded = totalDownloaded;
    if (!found) {
        setDownloadState(customId, Manifest::DownloadState::Downloading);
        _downloadedSize.emplace(customId, downloaded);
        // The loop above could not count this file yet, so its bytes are added separately on its
        // first report.
        _totalDownloaded += downloaded;
        auto unit = _downloadUnits.find(customId);
        // A size of 0 means the length has to come from the server. It is added only on the first
        // report, as later ones would count it again.
        if (unit != _downloadUnits.end() && unit->second.size == 0) {
            // -1: the server did not announce a length.
            _totalSize += total > 0 ? total : 0;
            // Counted even when the length is unknown; otherwise the total could never be complete
            // and _totalEnabled would not be set here.
            ++_sizeCollected;
            if (_sizeCollected == _totalToDownload) {
                _totalEnabled = 1;
            }
        }
    }
    if (_totalEnabled && _updateState == State::Updating && _totalSize > 0) {
        const float percent = static_cast<float>(100 * _totalDownloaded / _totalSize);
        // Sends an event only when the whole percent changes: going from 41.2 to 41.9 is silent,
        // reaching 42.0 is reported.
        if (static_cast<int>(percent) != static_cast<int>(_percent)) {
            _percent = percent;
            dispatchUpdateEvent(EventAssetsManagerEx::EventCode::UpdateProgression, customId);
        }
    }
}

void AssetsManagerEx::onSuccess(const std::string& srcUrl, const std::string& storagePath,
                                const std::string& customId) {
    (void)srcUrl;
    if (customId == VersionId) {
        _updateState = State::VersionDownloaded;
        // The downloaded state has to be set first, since parseVersion() returns at once in any
        // other.
        parseVersion();
        return;
    }
    if (customId == ManifestId) {
        _updateState = State::ManifestDownloaded;
        parseManifest();
        return;
    }
    _downloadingTask.erase(customId);
    const ManifestAsset* found = nullptr;
    if (_remoteManifest != nullptr) {
        auto asset = _remoteManifest->getAssets().find(customId);
        if (asset != _remoteManifest->getAssets().end()) {
            found = &asset->second;
        }
    }
    if (found != nullptr) {
        // A copy, so the entry stays valid whatever the verify callback does to the manifest.
        const ManifestAsset entry = *found;
        // A verify callback takes the place of the MD5 check; the two are never both run.
        if (_verifyCallback) {
            if (!_verifyCallback(storagePath, entry)) {
                fileError(customId, "Asset file verification failed after downloaded");
                return;
            }
        } else if (!verifyMd5(storagePath, entry)) {
            fileError(customId, "Asset file verification failed after downloaded");
            return;
        }
        // An archive is not finished once it has arrived: decompressDownloadedZip() takes over,
        // and fileSuccess() is not called from here.
        if (entry.compressed) {
            decompressDownloadedZip(customId, storagePath);
            return;
        }
    }
    fileSuccess(customId, storagePath);
}

} // namespace extension
} // namespace pellum2d
