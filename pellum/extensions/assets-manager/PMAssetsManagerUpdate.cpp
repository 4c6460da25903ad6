// The assets manager's update phase: the files to fetch, bounded concurrent downloads,
// verification, unpacking on the task pool, progress kept in the temporary manifest, retry,
// cancel, and installing the verified files into the storage folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <unordered_set>

#include <minizip/unzip.h>
#include <zlib.h>

#include "base/PMAsyncTaskPool.h"
#include "base/PMAtomicFile.h"
#include "base/PMLog.h"
#include "extensions/assets-manager/PMAssetPath.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "extensions/assets-manager/PMFileMd5.h"
#include "extensions/assets-manager/PMInstallPlan.h"
#include "network/PMDownloader.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace extension {

namespace {

constexpr int BufferSize = 8192;
constexpr int MaxFilename = 512;
// Lists, in the temporary folder, the files that verified zips unpacked (one relative path a
// line), so that an update resumed in a later run still installs them.
constexpr const char* UnpackedListFilename = "project.manifest.unpacked";
// The manifest an install puts in place (it has this name in both folders), and the plan whose
// presence says an install was begun.
constexpr const char* StagedManifestFilename = "project.manifest";
constexpr const char* InstallPlanFilename = "project.manifest.install";
// Entries this small may compress arbitrarily well without counting as a bomb.
constexpr uint64_t RatioExemptBytes = 64 * 1024;

std::mutex s_zipLimitsMutex;
ZipLimits s_zipLimits;
uint64_t s_downloadLimit = uint64_t(512) * 1024 * 1024;

using Code = EventAssetsManagerEx::EventCode;

// One unpacking job: filled on the worker, read back on the main thread.
struct DecompressTask {
    std::string key;
    std::string zipPath;
    bool succeeded = false;
    std::vector<std::string> unpacked;
};

} // namespace

void AssetsManagerEx::setZipLimits(const ZipLimits& limits) {
    std::lock_guard<std::mutex> lock(s_zipLimitsMutex);
    s_zipLimits = limits;
}

ZipLimits AssetsManagerEx::getZipLimits() {
    std::lock_guard<std::mutex> lock(s_zipLimitsMutex);
    return s_zipLimits;
}

void AssetsManagerEx::setDownloadLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(s_zipLimitsMutex);
    s_downloadLimit = bytes;
}

uint64_t AssetsManagerEx::getDownloadLimit() {
    std::lock_guard<std::mutex> lock(s_zipLimitsMutex);
    return s_downloadLimit;
}

int64_t AssetsManagerEx::downloadLimit(float manifestSize) {
    const uint64_t cap = std::min<uint64_t>(getDownloadLimit(), static_cast<uint64_t>(INT64_MAX));
    // A size that cannot be a byte count (negative, not a number) gives no limit of its own.
    if (!(manifestSize > 0)) {
        return static_cast<int64_t>(cap);
    }
    const double own = std::ceil(static_cast<double>(manifestSize));
    if (cap == 0) {
        return own >= 9.2e18 ? 0 : static_cast<int64_t>(own);
    }
    return own < static_cast<double>(cap) ? static_cast<int64_t>(own) : static_cast<int64_t>(cap);
}

void AssetsManagerEx::setDownloadState(const std::string& key, Manifest::DownloadState state) {
    if (_tempManifest != nullptr) {
        _tempManifest->setAssetDownloadState(key, state);
    }
}

bool AssetsManagerEx::verifyMd5(const std::string& path, const ManifestAsset& asset) const {
    if (!isMd5Hex(asset.md5)) {
        return true;
    }
    std::string expected = asset.md5;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c); });
    return fileMd5Hex(path) == expected;
}

// ---------------------------------------------------------------------------------------------
// Preparing and running a unit set

void AssetsManagerEx::clearDownloadUnits() {
    {
        // The old set goes with a table of the same memory, so that nothing is left in it when
        // that memory is given back.
        DownloadUnits old(&_unitsMemory);
        _downloadUnits.swap(old);
    }
    _unitsMemory.release();
}

void AssetsManagerEx::prepareUpdate() {
    if (_updateState != State::UpdateNeeded) {
        return;
    }
    _failedUnits.clear();
    clearDownloadUnits();
    _totalWaitToDownload = _totalToDownload = 0;
    _nextSavePoint = 0;
    _sizeCollected = 0;
    _totalEnabled = 0;
    _percent = _percentByFile = 0;
    _totalSize = 0;
    _totalDownloaded = 0;
    _downloadedSize.clear();
    _isResuming = false;

    if (_tempManifest != nullptr && _tempManifest->isLoaded() && _tempManifest->isUpdating() &&
        _tempManifest->versionEquals(_remoteManifest)) {
        _tempManifest->saveToFile(_tempManifestPath);
        _tempManifest->genResumeAssetsList(&_downloadUnits);
        _totalWaitToDownload = _totalToDownload = static_cast<int>(_downloadUnits.size());
        _isResuming = true;
        for (const auto& unit : _downloadUnits) {
            if (unit.second.size > 0) {
                _totalSize += unit.second.size;
            }
        }
    } else {
        if (_tempManifest != nullptr) {
            _fileUtils->removeDirectory(_tempStoragePath);
            if (_tempManifest != _remoteManifest && _tempManifest != _localManifest) {
                _tempManifest->release();
            }
            _tempManifest = nullptr;
            _fileUtils->createDirectory(_tempStoragePath);
            _remoteManifest->saveToFile(_tempManifestPath);
        }
        _tempManifest = _remoteManifest;
        // Dropped with an unreadable temporary manifest, or after an earlier check.
        _fileUtils->createDirectory(_tempStoragePath);

        // The added and modified assets of genDiff, found in one pass over the remote manifest
        // without building the diff: an update of many assets stops the main thread for as
        // short a time as can be. The local assets that the remote one keeps are counted, so
        // that deletions alone still make a difference.
        const auto& localAssets = _localManifest->getAssets();
        const auto& remoteAssets = _remoteManifest->getAssets();
        const std::string& packageUrl = _remoteManifest->getPackageUrl();
        size_t kept = 0;
        _downloadUnits.reserve(remoteAssets.size());
        // `sameKey` is the local asset at the same place in its document, if any: where the two
        // documents list their assets alike (the usual case: one version after another), the
        // local asset is read in order, beside the remote one, instead of being searched for in
        // a table whose buckets and entries lie all over memory.
        auto consider = [&](const std::string& key, const ManifestAsset& asset,
                            const std::pair<const std::string, ManifestAsset>* sameKey) {
            if (sameKey == nullptr || sameKey->first != key) {
                auto local = localAssets.find(key);
                sameKey = local != localAssets.end() ? &*local : nullptr;
            }
            if (sameKey != nullptr) {
                ++kept;
                if (sameKey->second.md5 == asset.md5) {
                    return false;
                }
            }
            DownloadUnit& unit = _downloadUnits[key];
            unit.key = key;
            unit.url.reserve(packageUrl.size() + asset.path.size() + 5 + asset.md5.size());
            unit.url.append(packageUrl).append(asset.path).append("?md5=").append(asset.md5);
            unit.storagePath.reserve(_tempStoragePath.size() + asset.path.size());
            unit.storagePath.append(_tempStoragePath).append(asset.path);
            unit.size = asset.size;
            _totalSize += unit.size;
            return true;
        };
        Manifest* remote = _remoteManifest;
        if (remote->_assetSlots.size() == remoteAssets.size()) {
            // Every asset has its member in the document: walked in document order, through
            // memory in the order it was filled, each state is recorded without a search.
            const auto& inOrder = remote->_assetsInOrder;
            const auto& localInOrder = _localManifest->_assetsInOrder;
            for (size_t member = 0; member < inOrder.size(); ++member) {
                auto* asset = inOrder[member];
                auto* sameKey = member < localInOrder.size() ? localInOrder[member] : nullptr;
                if (asset != nullptr && consider(asset->first, asset->second, sameKey)) {
                    remote->setSlotDownloadState({asset, static_cast<rapidjson::SizeType>(member)}, asset->first,
                                                 Manifest::DownloadState::NotStarted);
                }
            }
        } else {
            for (const auto& entry : remoteAssets) {
                if (consider(entry.first, entry.second, nullptr)) {
                    remote->setAssetDownloadState(entry.first, Manifest::DownloadState::NotStarted);
                }
            }
        }
        if (_downloadUnits.empty() && kept == localAssets.size()) {
            updateSucceed();
            return;
        }
        _tempManifest->setUpdating(true);
        _tempManifest->saveToFile(_tempManifestPath);
        _totalWaitToDownload = _totalToDownload = static_cast<int>(_downloadUnits.size());
    }
    _updateState = State::UpdatePrepared;
}

void AssetsManagerEx::startUpdate() {
    if (_updateState == State::UpdateNeeded) {
        prepareUpdate();
    }
    if (_updateState != State::UpdatePrepared) {
        return;
    }
    _totalSize = 0;
    _updateState = State::Updating;
    char message[256];
    if (_isResuming) {
        std::snprintf(message, sizeof(message),
                      "Resuming from previous unfinished update, %d files remains to be finished.", _totalToDownload);
    } else {
        std::snprintf(message, sizeof(message), "Start to update %d files from remote package.", _totalToDownload);
    }
    dispatchUpdateEvent(Code::UpdateProgression, "", message);
    batchDownload();
}

void AssetsManagerEx::batchDownload() {
    _queue.clear();
    for (const auto& unit : _downloadUnits) {
        if (unit.second.size > 0) {
            _totalSize += unit.second.size;
            ++_sizeCollected;
        }
        _queue.push_back(unit.first);
    }
    if (_sizeCollected == _totalToDownload) {
        _totalEnabled = 1;
    }
    queueDowload();
}

void AssetsManagerEx::queueDowload() {
    if (_totalWaitToDownload == 0 || (_canceled && _currConcurrentTask == 0)) {
        onDownloadUnitsFinished();
        return;
    }
    while (_currConcurrentTask < _maxConcurrentTask && !_queue.empty() && !_canceled) {
        const std::string key = _queue.back();
        _queue.pop_back();
        // An unknown key gets an empty unit.
        std::string url;
        std::string storagePath;
        float size = 0;
        auto found = _downloadUnits.find(key);
        if (found != _downloadUnits.end()) {
            url.assign(found->second.url);
            storagePath.assign(found->second.storagePath);
            size = found->second.size;
        }
        // Every file of an update lands inside the temporary folder, whatever its manifest says.
        const bool inside = storagePath.compare(0, _tempStoragePath.size(), _tempStoragePath) == 0 &&
                            isConfinedPath(_tempStoragePath, storagePath.substr(_tempStoragePath.size()));
        if (!inside) {
            const std::string path = storagePath.size() >= _tempStoragePath.size()
                                         ? storagePath.substr(_tempStoragePath.size())
                                         : storagePath;
            log("AssetsManagerEx : asset path refused: %s", path.c_str());
            markFailed(key, "Asset path refused (not a plain relative path inside the storage folder): " + path, 0, 0);
            if (_totalWaitToDownload == 0) {
                break;
            }
            continue;
        }
        ++_currConcurrentTask;
        _fileUtils->createDirectory(basename(storagePath));
        auto task = _downloader->createDownloadFileTask(url, storagePath, {}, key, downloadLimit(size));
        if (task) {
            _downloadingTask[key] = task;
            setDownloadState(key, Manifest::DownloadState::Downloading);
        }
    }
    if (_totalWaitToDownload == 0 && _currConcurrentTask == 0) {
        onDownloadUnitsFinished();
        return;
    }
    if (_percentByFile / 100 > _nextSavePoint && _tempManifest != nullptr) {
        _tempManifest->saveToFile(_tempManifestPath);
        _nextSavePoint += 0.1f;
    }
}

// ---------------------------------------------------------------------------------------------
// One file's end

void AssetsManagerEx::fileSuccess(const std::string& customId, const std::string& storagePath) {
    (void)storagePath;
    setDownloadState(customId, Manifest::DownloadState::Succeeded);
    _failedUnits.erase(customId);
    if (_downloadUnits.find(customId) != _downloadUnits.end()) {
        --_totalWaitToDownload;
        _percentByFile = 100.0f * static_cast<float>(_totalToDownload - _totalWaitToDownload) /
                         static_cast<float>(_totalToDownload);
        dispatchUpdateEvent(Code::UpdateProgression, "", "");
    }
    dispatchUpdateEvent(Code::AssetUpdated, customId);
    _currConcurrentTask = std::max(0, _currConcurrentTask - 1);
    queueDowload();
}

void AssetsManagerEx::markFailed(const std::string& key, const std::string& message, int code1, int code2) {
    auto unit = _downloadUnits.find(key);
    if (unit != _downloadUnits.end()) {
        --_totalWaitToDownload;
        _failedUnits.emplace(key, unit->second);
    }
    dispatchUpdateEvent(Code::AssetError, key, message, code1, code2);
    setDownloadState(key, Manifest::DownloadState::NotStarted);
}

void AssetsManagerEx::fileError(const std::string& identifier, const std::string& errorStr, int errorCode,
                                int errorCodeInternal) {
    markFailed(identifier, errorStr, errorCode, errorCodeInternal);
    _currConcurrentTask = std::max(0, _currConcurrentTask - 1);
    queueDowload();
}

// ---------------------------------------------------------------------------------------------
// Unpacking

void AssetsManagerEx::decompressDownloadedZip(const std::string& customId, const std::string& storagePath) {
    auto* task = new DecompressTask{customId, storagePath, false, {}};
    auto work = [task]() {
        task->succeeded = decompress(task->zipPath, &task->unpacked);
        FileUtils::getInstance()->removeFile(task->zipPath);
    };
    // The completion calls back into this manager: it stays alive until then.
    retain();
    auto complete = [this](void* param) {
        auto* done = static_cast<DecompressTask*>(param);
        if (done->succeeded) {
            // Entries are relative to the zip's folder; the list to the temporary folder.
            const std::string folder = done->zipPath.substr(0, done->zipPath.find_last_of('/') + 1);
            if (folder.compare(0, _tempStoragePath.size(), _tempStoragePath) == 0) {
                const std::string prefix = folder.substr(_tempStoragePath.size());
                for (auto& path : done->unpacked) {
                    path = prefix + path;
                }
                recordUnpacked(done->unpacked);
            }
            fileSuccess(done->key, done->zipPath);
        } else {
            const std::string message = "Unable to decompress file " + done->zipPath;
            _fileUtils->removeFile(done->zipPath);
            dispatchUpdateEvent(Code::DecompressError, "", message);
            fileError(done->key, message);
        }
        delete done;
        release();
    };
    if (!AsyncTaskPool::getScheduler()) {
        // Nothing would carry the completion back: unpack here rather than never.
        log("AssetsManagerEx : no task-pool scheduler; unpacking %s on this thread", storagePath.c_str());
        work();
        complete(task);
        return;
    }
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_OTHER, complete, task, work);
}

namespace {

// What one unpacking wrote, so that a failure partway can take it all back: a half-unpacked
// archive must never sit in the temporary folder, where a later install could pick it up.
class UnpackUndo {
public:
    void addFile(const std::string& path) { _files.push_back(path); }

    // Creates the folders of `relativeDir` under `root` one level at a time, noting each one it
    // made. False when one cannot be made (a file sits at its name, say).
    bool makeFolders(const std::string& root, const std::string& relativeDir) {
        FileUtils* fileUtils = FileUtils::getInstance();
        size_t start = 0;
        while (start < relativeDir.size()) {
            size_t end = relativeDir.find('/', start);
            if (end == std::string::npos) {
                end = relativeDir.size();
            }
            const std::string folder = root + relativeDir.substr(0, end);
            if (!fileUtils->isDirectoryExist(folder)) {
                if (!fileUtils->createDirectory(folder)) {
                    return false;
                }
                _folders.push_back(folder);
            }
            start = end + 1;
        }
        return true;
    }

    void undo() {
        FileUtils* fileUtils = FileUtils::getInstance();
        for (auto it = _files.rbegin(); it != _files.rend(); ++it) {
            std::remove(fileUtils->getSuitableFOpen(*it).c_str());
        }
        // Deepest first; a folder that holds something else stays.
        for (auto it = _folders.rbegin(); it != _folders.rend(); ++it) {
            ::rmdir(fileUtils->getSuitableFOpen(*it).c_str());
        }
        _files.clear();
        _folders.clear();
    }

private:
    std::vector<std::string> _files;
    std::vector<std::string> _folders;
};

// The name of the first entry that would collide with another when unpacked: the same name
// twice, or one name both a file and a folder (a file "d" beside "d/x"). Empty when none does.
std::string firstClash(const std::vector<std::string>& entries) {
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> files;
    std::unordered_set<std::string> folders;
    for (const auto& entry : entries) {
        if (!seen.insert(entry).second) {
            return entry;
        }
        const bool isFolder = entry.back() == '/';
        const std::string name = isFolder ? entry.substr(0, entry.size() - 1) : entry;
        (isFolder ? folders : files).insert(name);
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            folders.insert(name.substr(0, slash));
        }
    }
    for (const auto& file : files) {
        if (folders.count(file) > 0) {
            return file;
        }
    }
    return std::string();
}

} // namespace

bool AssetsManagerEx::decompress(const std::string& zip, std::vector<std::string>* unpacked) {
    const size_t pos = zip.find_last_of("/\\");
    if (pos == std::string::npos) {
        log("AssetsManagerEx : no root path specified for zip file %s", zip.c_str());
        return false;
    }
    const std::string rootPath = zip.substr(0, pos + 1);
    const ZipLimits limits = getZipLimits();
    FileUtils* fileUtils = FileUtils::getInstance();

    unzFile zipfile = unzOpen(fileUtils->getSuitableFOpen(zip).c_str());
    if (zipfile == nullptr) {
        log("AssetsManagerEx : can not open downloaded zip file %s", zip.c_str());
        return false;
    }
    unz_global_info global;
    if (unzGetGlobalInfo(zipfile, &global) != UNZ_OK) {
        log("AssetsManagerEx : can not read file global info of %s", zip.c_str());
        unzClose(zipfile);
        return false;
    }
    if (global.number_entry > limits.maxEntries) {
        log("AssetsManagerEx : %s has %lu entries, more than the %u allowed", zip.c_str(), global.number_entry,
            limits.maxEntries);
        unzClose(zipfile);
        return false;
    }

    // Checks every entry before writing anything, so that a refused archive leaves no files.
    uint64_t totalBytes = 0;
    std::vector<std::string> entries;
    entries.reserve(global.number_entry);
    for (uLong i = 0; i < global.number_entry; ++i) {
        unz_file_info info;
        char name[MaxFilename + 1] = {0};
        if (unzGetCurrentFileInfo(zipfile, &info, name, MaxFilename, nullptr, 0, nullptr, 0) != UNZ_OK) {
            log("AssetsManagerEx : can not read compressed file info");
            unzClose(zipfile);
            return false;
        }
        const std::string entry(name, strnlen(name, MaxFilename));
        if (entry.size() != info.size_filename || !isSafeRelativePath(entry)) {
            log("AssetsManagerEx : zip entry refused (not a plain relative path): %s", entry.c_str());
            unzClose(zipfile);
            return false;
        }
        // Entries made on Unix keep their mode in the high half of the external attributes.
        const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
        if (madeBy == 3 && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16))) {
            log("AssetsManagerEx : zip entry refused (symbolic link): %s", entry.c_str());
            unzClose(zipfile);
            return false;
        }
        totalBytes += info.uncompressed_size;
        if (totalBytes > limits.maxTotalBytes) {
            log("AssetsManagerEx : %s unpacks to more than %llu bytes", zip.c_str(),
                static_cast<unsigned long long>(limits.maxTotalBytes));
            unzClose(zipfile);
            return false;
        }
        if (info.uncompressed_size > RatioExemptBytes &&
            info.uncompressed_size / std::max<uLong>(info.compressed_size, 1) > limits.maxRatio) {
            log("AssetsManagerEx : zip entry %s compresses more than %u to 1", entry.c_str(), limits.maxRatio);
            unzClose(zipfile);
            return false;
        }
        entries.push_back(entry);
        if (i + 1 < global.number_entry && unzGoToNextFile(zipfile) != UNZ_OK) {
            log("AssetsManagerEx : can not read next file for decompressing");
            unzClose(zipfile);
            return false;
        }
    }
    const std::string clash = firstClash(entries);
    if (!clash.empty()) {
        log("AssetsManagerEx : zip entry refused (its name is used twice, or by a file and a folder): %s",
            clash.c_str());
        unzClose(zipfile);
        return false;
    }
    if (global.number_entry > 0 && unzGoToFirstFile(zipfile) != UNZ_OK) {
        unzClose(zipfile);
        return false;
    }

    UnpackUndo written;
    auto fail = [&]() {
        unzClose(zipfile);
        written.undo();
        if (unpacked != nullptr) {
            unpacked->clear();
        }
        return false;
    };
    std::vector<char> buffer(BufferSize);
    for (uLong i = 0; i < global.number_entry; ++i) {
        unz_file_info info;
        char name[MaxFilename + 1] = {0};
        if (unzGetCurrentFileInfo(zipfile, &info, name, MaxFilename, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return fail();
        }
        const std::string entry(name);
        const std::string fullPath = rootPath + entry;
        if (!isConfinedPath(rootPath, entry)) {
            log("AssetsManagerEx : zip entry escapes its folder: %s", entry.c_str());
            return fail();
        }
        if (entry.back() == '/') {
            if (!written.makeFolders(rootPath, entry.substr(0, entry.size() - 1))) {
                log("AssetsManagerEx : can not create directory %s", fullPath.c_str());
                return fail();
            }
        } else {
            const size_t slash = entry.find_last_of('/');
            if (slash != std::string::npos && !written.makeFolders(rootPath, entry.substr(0, slash))) {
                log("AssetsManagerEx : can not create directory %s", fullPath.substr(0, fullPath.find_last_of('/')).c_str());
                return fail();
            }
            // Checked again now that its folders exist: none of them may lead outside.
            if (!isConfinedPath(rootPath, entry)) {
                log("AssetsManagerEx : zip entry escapes its folder: %s", entry.c_str());
                return fail();
            }
            if (unzOpenCurrentFile(zipfile) != UNZ_OK) {
                log("AssetsManagerEx : can not extract file %s", entry.c_str());
                return fail();
            }
            const std::string outPath = fileUtils->getSuitableFOpen(fullPath);
            // Never write through whatever already sits at that name.
            std::remove(outPath.c_str());
            FILE* out = std::fopen(outPath.c_str(), "wb");
            if (out == nullptr) {
                log("AssetsManagerEx : can not create decompress destination file %s", fullPath.c_str());
                unzCloseCurrentFile(zipfile);
                return fail();
            }
            written.addFile(fullPath);
            uLong crc = crc32(0L, Z_NULL, 0);
            uint64_t bytes = 0;
            bool failed = false;
            for (;;) {
                const int n = unzReadCurrentFile(zipfile, buffer.data(), BufferSize);
                if (n < 0) {
                    log("AssetsManagerEx : can not read zip file %s, error code is %d", entry.c_str(), n);
                    failed = true;
                    break;
                }
                if (n == 0) {
                    break;
                }
                bytes += static_cast<uint64_t>(n);
                if (bytes > info.uncompressed_size) {
                    failed = true;
                    break;
                }
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
                if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
                    failed = true;
                    break;
                }
            }
            failed = std::fclose(out) != 0 || failed;
            failed = unzCloseCurrentFile(zipfile) != UNZ_OK || failed;
            if (!failed && (bytes != info.uncompressed_size || crc != info.crc)) {
                log("AssetsManagerEx : zip entry %s does not match its recorded size or CRC", entry.c_str());
                failed = true;
            }
            if (failed) {
                log("AssetsManagerEx : zip entry %s could not be extracted whole", entry.c_str());
                return fail();
            }
            if (unpacked != nullptr) {
                unpacked->push_back(entry);
            }
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(zipfile) != UNZ_OK) {
            log("AssetsManagerEx : can not read next file for decompressing");
            return fail();
        }
    }
    unzClose(zipfile);
    return true;
}

void AssetsManagerEx::recordUnpacked(const std::vector<std::string>& paths) {
    std::ofstream out(_tempStoragePath + UnpackedListFilename, std::ios::app);
    // On a line of its own: the last line of a run that died while writing may lack its end.
    out << '\n';
    for (const auto& path : paths) {
        out << path << '\n';
    }
}

std::vector<std::string> AssetsManagerEx::readUnpacked() const {
    std::vector<std::string> paths;
    std::ifstream in(_tempStoragePath + UnpackedListFilename);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            paths.push_back(line);
        }
    }
    return paths;
}

// ---------------------------------------------------------------------------------------------
// The end of a unit set, retry, cancel

void AssetsManagerEx::onDownloadUnitsFinished() {
    if (_tempManifest != nullptr) {
        _tempManifest->saveToFile(_tempManifestPath);
    }
    if (!_failedUnits.empty()) {
        _updateState = State::UpdateFailed;
        dispatchUpdateEvent(Code::UpdateFailed);
    } else if (_updateState == State::Updating) {
        updateSucceed();
    }
}

void AssetsManagerEx::downloadFailedAssets() {
    updateAssets(_failedUnits);
}

void AssetsManagerEx::updateAssets(const DownloadUnits& assets) {
    if (!_inited) {
        log("AssetsManagerEx : Manifests uninited.");
        dispatchUpdateEvent(Code::NoLocalManifest);
        return;
    }
    if (_updateState == State::Updating || _localManifest == nullptr || !_localManifest->isLoaded() ||
        _remoteManifest == nullptr || !_remoteManifest->isLoaded()) {
        return;
    }
    _updateState = State::Updating;
    // A copy: the given set may be the failed units, which change while this runs.
    const DownloadUnits units = assets;
    clearDownloadUnits();
    _downloadedSize.clear();
    _percent = _percentByFile = 0;
    _sizeCollected = 0;
    _totalEnabled = 0;
    _totalSize = 0;
    _totalDownloaded = 0;
    _nextSavePoint = 0;
    _totalWaitToDownload = _totalToDownload = static_cast<int>(units.size());
    if (_totalToDownload > 0) {
        _downloadUnits = units;
        batchDownload();
    } else {
        onDownloadUnitsFinished();
    }
}

void AssetsManagerEx::cancelUpdate() {
    if (_canceled) {
        return;
    }
    _canceled = true;
    // Aborted transfers end later through onError; copies, since nothing here may change the map.
    std::vector<std::shared_ptr<const network::DownloadTask>> tasks;
    for (const auto& entry : _downloadingTask) {
        tasks.push_back(entry.second);
    }
    _downloadingTask.clear();
    for (const auto& task : tasks) {
        _downloader->abort(*task);
    }
}

// ---------------------------------------------------------------------------------------------
// Installing
//
// The install keeps to an order that leaves storage holding one whole version wherever a crash
// stops it:
// 1. the manifest to install, no longer marked as updating, is written into the temporary
//    folder as project.manifest, then the plan as project.manifest.install; each is a new file
//    renamed into place once on the disk, after the files to install. Until the plan is there
//    storage is untouched, and a later run resumes the download, which finds everything done;
// 2. each file of the plan is renamed into storage over the old one (a rename replaces a file in
//    one step: no moment is without it);
// 3. the assets the new version dropped are removed;
// 4. the manifest is renamed over the installed one;
// 5. the plan is removed, which ends the install; the temporary folder goes after it.
// A start that finds the plan carries out 2 to 5 before it reads the local manifest: a file moved
// already is no longer in the temporary folder, and a file removed already stays removed.

namespace {

// The storage folders whose install was begun and has not ended, one absolute path a line, in
// the writable folder: the start-up step finds them there before any manager is made.
constexpr const char* BegunInstallsFilename = "installs-begun";

// Forces a file's bytes, or a folder's entries, to the disk: the plan must not get there before
// what it installs, nor go before what it installed.
void syncPath(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

std::string begunInstallsPath() { return FileUtils::getInstance()->getWritablePath() + BegunInstallsFilename; }

// The storage folders of the list; lines that are not an absolute folder path are left out.
std::vector<std::string> readBegunInstalls() {
    std::vector<std::string> storages;
    std::ifstream in(begunInstallsPath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 1 && line.front() == '/' && line.back() == '/' &&
            std::find(storages.begin(), storages.end(), line) == storages.end()) {
            storages.push_back(line);
        }
    }
    return storages;
}

bool writeBegunInstalls(const std::vector<std::string>& storages) {
    const std::string path = begunInstallsPath();
    if (storages.empty()) {
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    std::string text;
    for (const auto& storage : storages) {
        text += storage + "\n";
    }
    FileUtils::getInstance()->createDirectory(folderOf(path));
    int error = 0;
    if (!writeFileAtomically(path, text.data(), text.size(), &error)) {
        log("AssetsManagerEx : could not write %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

// Carries out the second half of an install (the moves, the deletions, the manifest), then
// removes the plan, which ends it. False when something could not be moved in: the plan then
// stays, and the next start goes on from there.
bool carryOutInstall(const InstallPlan& plan, const std::string& storage, const std::string& temporary) {
    FileUtils* files = FileUtils::getInstance();
    std::unordered_set<std::string> folders{storage};
    for (const auto& path : plan.moves) {
        const std::string source = temporary + path;
        // Gone: moved by the run that began the install.
        if (!files->isFileExist(source)) {
            continue;
        }
        if (!isConfinedPath(storage, path)) {
            log("AssetsManagerEx : not installed, it would leave the storage folder: %s", path.c_str());
            continue;
        }
        const std::string destination = storage + path;
        files->createDirectory(folderOf(destination));
        if (!files->renameFile(source, destination)) {
            log("AssetsManagerEx : could not install %s: %s; the install of version %s is finished at the next start",
                path.c_str(), std::strerror(errno), plan.version.c_str());
            return false;
        }
        folders.insert(folderOf(destination));
    }
    for (const auto& path : plan.deletes) {
        if (!isConfinedPath(storage, path)) {
            log("AssetsManagerEx : not deleted, it lies outside the storage folder: %s", path.c_str());
            continue;
        }
        const std::string target = storage + path;
        if (!files->removeFile(target) && errno != ENOENT) {
            log("AssetsManagerEx : could not delete %s: %s", target.c_str(), std::strerror(errno));
        }
        folders.insert(folderOf(target));
    }
    const std::string staged = temporary + StagedManifestFilename;
    if (files->isFileExist(staged) && !files->renameFile(staged, storage + StagedManifestFilename)) {
        log("AssetsManagerEx : could not install the manifest of version %s: %s; it is installed at the next start",
            plan.version.c_str(), std::strerror(errno));
        return false;
    }
    for (const auto& folder : folders) {
        syncPath(folder);
    }
    const std::string planPath = temporary + InstallPlanFilename;
    if (!files->removeFile(planPath) && errno != ENOENT) {
        log("AssetsManagerEx : could not remove %s: %s", planPath.c_str(), std::strerror(errno));
        return false;
    }
    // Ended: a start that still finds the storage listed finds no plan and drops it.
    std::vector<std::string> storages = readBegunInstalls();
    const auto listed = std::find(storages.begin(), storages.end(), storage);
    if (listed != storages.end()) {
        storages.erase(listed);
        writeBegunInstalls(storages);
    }
    return true;
}

// Finishes the install begun in `temporary`, if any, and empties that folder once it has ended.
// False while a begun install is still unfinished.
bool finishBegunInstallIn(const std::string& storage, const std::string& temporary) {
    FileUtils* files = FileUtils::getInstance();
    const std::string planPath = temporary + InstallPlanFilename;
    if (!files->isFileExist(planPath)) {
        return true;
    }
    InstallPlan plan;
    if (!parseInstallPlan(files->getStringFromFile(planPath), &plan)) {
        log("AssetsManagerEx : %s is not an install plan; the temporary folder is dropped", planPath.c_str());
    } else {
        log("AssetsManagerEx : finishing the install of version %s that an earlier run began", plan.version.c_str());
        if (!carryOutInstall(plan, storage, temporary)) {
            return false;
        }
    }
    files->removeDirectory(temporary);
    return true;
}

} // namespace

void AssetsManagerEx::finishBegunInstalls() {
    std::vector<std::string> unfinished;
    for (const auto& storage : readBegunInstalls()) {
        if (!finishBegunInstallIn(storage, temporaryFolderOf(storage))) {
            unfinished.push_back(storage);
        }
    }
    writeBegunInstalls(unfinished);
}

void AssetsManagerEx::updateSucceed() {
    Manifest* installed = _tempManifest != nullptr ? _tempManifest : _remoteManifest;
    if (_fileUtils->isDirectoryExist(_tempStoragePath)) {
        InstallPlan plan;
        if (!beginInstall(installed, &plan) || !carryOutInstall(plan, _storagePath, _tempStoragePath)) {
            // The failed units are empty: downloadFailedAssets() tries the install again.
            _updateState = State::UpdateFailed;
            dispatchUpdateEvent(Code::UpdateFailed);
            return;
        }
    } else if (installed != nullptr) {
        installed->setUpdating(false);
    }

    if (_localManifest != _remoteManifest) {
        if (_tempManifest == _localManifest) {
            _tempManifest = nullptr;
        }
        _localManifest->release();
        _localManifest = _remoteManifest;
        _localManifest->_manifestRoot = _storagePath;
        _remoteManifest = nullptr;
    }
    _assets = &_localManifest->getAssets();
    _localManifest->prependSearchPaths();

    _updateState = State::UpToDate;
    dispatchUpdateEvent(Code::UpdateFinished);
    _fileUtils->removeDirectory(_tempStoragePath);
}

bool AssetsManagerEx::beginInstall(Manifest* installed, InstallPlan* plan) {
    const auto diffMap = _localManifest->genDiff(_remoteManifest);
    // Only what the manifest lists and what its verified zips unpacked is installed: resume
    // files, partial downloads and anything else in the folder stay behind.
    std::vector<std::string> installs;
    for (const auto& entry : diffMap) {
        if (entry.second.type != Manifest::AssetDiff::DiffType::Deleted && !entry.second.asset.compressed) {
            installs.push_back(entry.second.asset.path);
        }
    }
    for (const auto& path : readUnpacked()) {
        installs.push_back(path);
    }
    std::unordered_set<std::string> planned;
    for (const auto& relativePath : installs) {
        if (!isSafeRelativePath(relativePath) || relativePath.back() == '/' || planned.count(relativePath) > 0 ||
            !_fileUtils->isFileExist(_tempStoragePath + relativePath)) {
            continue;
        }
        if (!isConfinedPath(_storagePath, relativePath)) {
            log("AssetsManagerEx : not installed, it would leave the storage folder: %s", relativePath.c_str());
            continue;
        }
        planned.insert(relativePath);
        plan->moves.push_back(relativePath);
    }
    // Deletions are decided by path once the whole diff is known: an asset that kept its path
    // under a new key, or a file installed or unpacked there, is not deleted.
    std::unordered_set<std::string> kept(installs.begin(), installs.end());
    for (const auto& asset : _remoteManifest->getAssets()) {
        kept.insert(asset.second.path);
    }
    for (const auto& entry : diffMap) {
        const std::string& path = entry.second.asset.path;
        if (entry.second.type != Manifest::AssetDiff::DiffType::Deleted || kept.count(path) > 0) {
            continue;
        }
        // Only files inside storage are ever removed for a manifest.
        if (!isSafeRelativePath(path) || path.back() == '/') {
            log("AssetsManagerEx : not deleted, it lies outside the storage folder: %s", path.c_str());
            continue;
        }
        kept.insert(path);
        plan->deletes.push_back(path);
    }
    plan->version = installed->getVersion();

    std::unordered_set<std::string> folders{_tempStoragePath};
    for (const auto& path : plan->moves) {
        syncPath(_tempStoragePath + path);
        folders.insert(folderOf(_tempStoragePath + path));
    }
    for (const auto& folder : folders) {
        syncPath(folder);
    }
    installed->setUpdating(false);
    const std::string text = formatInstallPlan(*plan);
    bool begun = installed->saveToFile(_tempStoragePath + StagedManifestFilename, true);
    int error = 0;
    if (begun && !writeFileAtomically(_tempStoragePath + InstallPlanFilename, text.data(), text.size(), &error)) {
        log("AssetsManagerEx : could not write the install plan: %s", std::strerror(error));
        begun = false;
    }
    if (begun) {
        // Listed for the start-up step before anything in storage changes.
        // (Storage paths are absolute: a relative one lives in the writable folder.)
        std::vector<std::string> storages = readBegunInstalls();
        if (_storagePath.front() == '/' && std::find(storages.begin(), storages.end(), _storagePath) == storages.end()) {
            storages.push_back(_storagePath);
            if (!writeBegunInstalls(storages)) {
                _fileUtils->removeFile(_tempStoragePath + InstallPlanFilename);
                begun = false;
            }
        }
    }
    if (!begun) {
        log("AssetsManagerEx : the install of version %s could not begin; storage is unchanged",
            plan->version.c_str());
        // The temporary manifest on disk still says so, and later saves must too.
        installed->setUpdating(true);
        return false;
    }
    syncPath(_tempStoragePath);
    return true;
}

void AssetsManagerEx::finishBegunInstall() {
    if (_tempStoragePath.empty()) {
        return;
    }
    if (finishBegunInstallIn(_storagePath, _tempStoragePath)) {
        _fileUtils->createDirectory(_tempStoragePath);
    }
}

} // namespace extension
} // namespace pellum2d
