// Skeleton assets shared by uuid: the skeleton data, its atlas and the attachment loader that
// built it, loaded once and used by every skeleton that shows the asset. The manager counts the
// users of each asset and, when the last one lets go, tells the script side once per texture
// that the asset's textures may be released, then deletes the asset.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/PMRef.h"

namespace spine {

class Atlas;
class AttachmentLoader;
class SkeletonData;

class SkeletonDataInfo : public pellum2d::Ref {
public:
    SkeletonDataInfo() = default;
    // Deletes the skeleton data, then the atlas, then the attachment loader.
    ~SkeletonDataInfo() override;

    SkeletonData* data = nullptr;
    Atlas* atlas = nullptr;
    AttachmentLoader* attachmentLoader = nullptr;
    std::vector<int> texturesIndex;
    // How many of the users are engine objects (renderers, caches) rather than the script side.
    int nativeUsers = 0;
};

class SkeletonDataMgr {
public:
    using DestroyCallback = std::function<void(int)>;

    static SkeletonDataMgr* getInstance();
    // Deletes the singleton; the next getInstance makes a fresh, empty one.
    static void destroyInstance();
    static bool hasInstance() { return _instance != nullptr; }

    SkeletonDataMgr() = default;
    // Empties the destroy callback, then lets go of the entries: an asset that engine objects
    // still use lives on until the last of them releases it.
    virtual ~SkeletonDataMgr();
    SkeletonDataMgr(const SkeletonDataMgr&) = delete;
    SkeletonDataMgr& operator=(const SkeletonDataMgr&) = delete;

    void setDestroyCallback(const DestroyCallback& callback) { _destroyCallback = callback; }
    bool hasSkeletonData(const std::string& uuid) const { return _dataMap.find(uuid) != _dataMap.end(); }
    // Registers an asset (one user: the registration); the info owns the three objects.
    void setSkeletonData(const std::string& uuid, SkeletonData* data, Atlas* atlas, AttachmentLoader* loader,
                         const std::vector<int>& texturesIndex);
    // One more user; null for a uuid not registered.
    SkeletonData* retainByUUID(const std::string& uuid);
    // One user less; the last one deletes the asset after the destroy callback ran per texture.
    // Refused (logged, false) when every use left is an engine object's (see retainInfoByUUID):
    // a script's releases never take the asset from under a renderer or a frame cache.
    bool releaseByUUID(const std::string& uuid);

    // For engine objects that use an asset: the info they hold a user of, which they give back
    // with releaseInfo (through the manager while it still lists that info under the uuid).
    SkeletonDataInfo* retainInfoByUUID(const std::string& uuid);
    static void releaseInfo(const std::string& uuid, SkeletonDataInfo* info);

    static SkeletonDataMgr* _instance;

private:
    // The uses of the registration and of script retains.
    static unsigned int scriptUsers(const SkeletonDataInfo* info);

    DestroyCallback _destroyCallback;
    std::map<std::string, SkeletonDataInfo*> _dataMap;
};

} // namespace spine
