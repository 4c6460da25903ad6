// SkeletonCacheMgr: one frame recorder (SkeletonCache) per skeleton asset uuid, shared by every
// cache-mode player that asks for sharing. Main thread only.
#pragma once

#include <string>

#include "base/PMMap.h"
#include "editor-support/spine-vantor-support/SkeletonCache.h"

namespace spine {

// One recorder per skeleton asset uuid, shared by every cache-mode player that asks for sharing.
class SkeletonCacheMgr {
public:
    static SkeletonCacheMgr* getInstance();
    // Deletes the manager, releasing every recorder it holds.
    static void destroyInstance();

    SkeletonCacheMgr() = default;
    ~SkeletonCacheMgr();
    SkeletonCacheMgr(const SkeletonCacheMgr&) = delete;
    SkeletonCacheMgr& operator=(const SkeletonCacheMgr&) = delete;

    // The recorder of the uuid, made (autoreleased, kept by the manager) on first request.
    SkeletonCache* buildSkeletonCache(const std::string& uuid);
    void removeSkeletonCache(const std::string& uuid);

private:
    pellum2d::Map<std::string, SkeletonCache*> _caches;
    static SkeletonCacheMgr* _instance;
};

} // namespace spine
