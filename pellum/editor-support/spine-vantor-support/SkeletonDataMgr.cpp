// Shared skeleton assets and their user counts.
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"

#include "base/PMLog.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"

namespace spine {

SkeletonDataMgr* SkeletonDataMgr::_instance = nullptr;

SkeletonDataInfo::~SkeletonDataInfo()
{
    if (data) {
        delete data;
        data = nullptr;
    }
    if (atlas) {
        delete atlas;
        atlas = nullptr;
    }
    if (attachmentLoader) {
        delete attachmentLoader;
        attachmentLoader = nullptr;
    }
}

SkeletonDataMgr* SkeletonDataMgr::getInstance()
{
    if (!_instance) _instance = new SkeletonDataMgr();
    return _instance;
}

void SkeletonDataMgr::destroyInstance()
{
    SkeletonDataMgr* instance = _instance;
    _instance = nullptr;
    delete instance;
}

SkeletonDataMgr::~SkeletonDataMgr()
{
    _destroyCallback = nullptr;
    std::map<std::string, SkeletonDataInfo*> entries;
    entries.swap(_dataMap);
    for (auto& entry : entries) {
        SkeletonDataInfo* info = entry.second;
        // The script side's users (the registration, its retains) can never be given back now;
        // the engine objects give theirs back through releaseInfo, and the last one deletes it.
        for (unsigned int i = scriptUsers(info); i > 0; --i) info->release();
    }
    // A script wrapper of this manager must not outlive it.
    notifySpineObjectDisposed(this);
}

void SkeletonDataMgr::setSkeletonData(const std::string& uuid, SkeletonData* data, Atlas* atlas,
                                      AttachmentLoader* loader, const std::vector<int>& texturesIndex)
{
    auto old = _dataMap.find(uuid);
    // The registration's own use goes; uses the engine's objects hold stay with the old asset.
    if (old != _dataMap.end() && scriptUsers(old->second) > 0) releaseByUUID(uuid);
    auto* info = new SkeletonDataInfo();
    info->data = data;
    info->atlas = atlas;
    info->attachmentLoader = loader;
    info->texturesIndex = texturesIndex;
    _dataMap[uuid] = info;
}

SkeletonData* SkeletonDataMgr::retainByUUID(const std::string& uuid)
{
    auto iter = _dataMap.find(uuid);
    if (iter == _dataMap.end()) return nullptr;
    iter->second->retain();
    return iter->second->data;
}

unsigned int SkeletonDataMgr::scriptUsers(const SkeletonDataInfo* info)
{
    return info->getReferenceCount() - static_cast<unsigned int>(info->nativeUsers);
}

bool SkeletonDataMgr::releaseByUUID(const std::string& uuid)
{
    auto iter = _dataMap.find(uuid);
    if (iter == _dataMap.end()) return false;
    SkeletonDataInfo* info = iter->second;
    if (scriptUsers(info) == 0) {
        // Every use left belongs to a renderer or a frame cache that still reads the asset.
        pellum2d::log("Spine: skeleton data \"%s\" is released more often than it was retained; "
                      "%d renderers and frame caches still use it, the release is refused",
                      uuid.c_str(), info->nativeUsers);
        return false;
    }
    if (info->getReferenceCount() == 1) {
        _dataMap.erase(iter);
        if (_destroyCallback) {
            // A copy: the callback may replace itself.
            DestroyCallback callback = _destroyCallback;
            for (int index : info->texturesIndex) callback(index);
        }
    }
    info->release();
    return true;
}

SkeletonDataInfo* SkeletonDataMgr::retainInfoByUUID(const std::string& uuid)
{
    auto iter = _dataMap.find(uuid);
    if (iter == _dataMap.end()) return nullptr;
    SkeletonDataInfo* info = iter->second;
    info->retain();
    ++info->nativeUsers;
    return info;
}

void SkeletonDataMgr::releaseInfo(const std::string& uuid, SkeletonDataInfo* info)
{
    if (!info) return;
    --info->nativeUsers;
    if (_instance) {
        auto iter = _instance->_dataMap.find(uuid);
        if (iter != _instance->_dataMap.end() && iter->second == info) {
            _instance->releaseByUUID(uuid);
            return;
        }
    }
    // Registered again since, or the manager of an earlier script engine: the info is ours alone.
    info->release();
}

} // namespace spine
