// Detaching script objects from freed native objects, pointer by pointer.
#include "manual/jsb_wrapper_lifetime.h"

#include <unordered_map>
#include <vector>

#include "base/PMAutoreleasePool.h"
#include "base/PMRef.h"

namespace pellum2d {
namespace jsbinternal {

namespace {

// Wrappers their conversion rooted (the root is theirs to give back), and the members of an
// owner that have wrappers. Both are emptied when the script engine has cleaned up.
struct Registry {
    std::unordered_map<const void*, se::Object*> rooted;
    std::unordered_map<const void*, std::vector<const void*>> members;
};

Registry& registry() {
    static Registry* instance = nullptr;
    static se::ScriptEngine* hooked = nullptr;
    if (instance == nullptr) {
        instance = new Registry();
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (hooked != engine) {
        hooked = engine;
        engine->addAfterCleanupHook([]() {
            instance->rooted.clear();
            instance->members.clear();
        });
    }
    return *instance;
}

// What detaching does to the script object once its map entry is gone.
void releaseWrapper(se::Object* obj, bool rooted) {
    obj->clearPrivateData(false);
    if (rooted) {
        obj->unroot();
    }
    // The map entry held the object's creation reference.
    obj->decRef();
}

// Finishes a detach that came while the garbage collector ran: at the end of the frame, when
// the current autorelease pool lets go of it.
class DeferredRelease : public Ref {
public:
    DeferredRelease(se::Object* obj, bool rooted) : _obj(obj), _rooted(rooted) {}
    ~DeferredRelease() override {
        if (se::ScriptEngine::getInstance()->isValid()) {
            releaseWrapper(_obj, _rooted);
        } else {
            // The engine has gone and with it the script object's handle: only the reference
            // the map entry held is left to drop.
            _obj->decRef();
        }
    }

private:
    se::Object* _obj;
    bool _rooted;
};

} // namespace

void noteRootedWrapper(const void* native, se::Object* obj) { registry().rooted[native] = obj; }

void noteMemberWrapper(const void* owner, const void* member) { registry().members[owner].push_back(member); }

void detachScriptObject(const void* native) {
    if (native == nullptr) {
        return;
    }
    Registry& reg = registry();
    auto members = reg.members.find(native);
    if (members != reg.members.end()) {
        std::vector<const void*> list = std::move(members->second);
        reg.members.erase(members);
        for (const void* member : list) {
            // A member at the owner's own address would be the owner's wrapper again.
            if (member != native) {
                detachScriptObject(member);
            }
        }
    }
    void* key = const_cast<void*>(native);
    auto entry = se::NativePtrToObjectMap::find(key);
    if (entry == se::NativePtrToObjectMap::end()) {
        reg.rooted.erase(native);
        return;
    }
    se::Object* obj = entry->second;
    se::NativePtrToObjectMap::erase(entry);
    bool rooted = false;
    auto mark = reg.rooted.find(native);
    if (mark != reg.rooted.end()) {
        rooted = mark->second == obj;
        reg.rooted.erase(mark);
    }
    // Also while the engine cleans up: a native object freed by a finalizer then (collections
    // before the script objects go) would otherwise leave its script object behind.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (engine->isGarbageCollecting()) {
        (new DeferredRelease(obj, rooted))->autorelease();
        return;
    }
    releaseWrapper(obj, rooted);
}

} // namespace jsbinternal
} // namespace pellum2d
