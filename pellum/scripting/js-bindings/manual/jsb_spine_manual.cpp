// The hand-written `spine` functions, the runtime's dispose callback and the cleanup hook.
#include "manual/jsb_spine_manual.h"

#include <string>

#include "base/PMMap.h"
#include "base/PMData.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/SkeletonCacheMgr.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/SkeletonRenderer.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "manual/jsb_cleanup_task.h"
#include "platform/PMFileUtils.h"

using pellum2d::middleware::Texture2D;

namespace {

using TextureMap = pellum2d::Map<std::string, Texture2D*>;

// Every atlas built here takes its page textures from the textures of the call in progress.
spine::Pellum2dTextureLoader textureLoader;
TextureMap* _preloadedAtlasTextures = nullptr;

Texture2D* _getPreloadedAtlasTexture(const char* path)
{
    if (!_preloadedAtlasTextures || !path) return nullptr;
    return _preloadedAtlasTextures->at(path);
}

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t length = strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Every value of the object must be a bound middleware texture; one that is not refuses all.
bool seval_to_texture_map(const se::Value& value, TextureMap* out)
{
    if (!value.isObject()) return false;
    se::Object* object = value.toObject();
    std::vector<std::string> keys;
    if (!object->getAllKeys(&keys)) return false;
    for (const std::string& key : keys) {
        se::Value element;
        Texture2D* texture = nullptr;
        if (!object->getProperty(key.c_str(), &element) || !element.isObject() ||
            !seval_to_native_ptr(element, &texture) || !texture) {
            out->clear();
            return false;
        }
        out->insert(key, texture);
    }
    return true;
}

// The skeleton data as its rooted script object (undefined while its class is not bound).
void skeletonDataToValue(spine::SkeletonData* data, se::Value* out)
{
    native_ptr_to_rooted_seval<spine::SkeletonData>(data, out);
}

bool js_register_spine_initSkeletonData(se::State& s)
{
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 5) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 5);
        return false;
    }
    std::string uuid;
    bool ok = seval_to_std_string(args[0], &uuid);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonData: Invalid uuid content!");

    spine::SkeletonDataMgr* manager = spine::SkeletonDataMgr::getInstance();
    if (manager->hasSkeletonData(uuid)) {
        skeletonDataToValue(manager->retainByUUID(uuid), &s.rval());
        return true;
    }

    std::string skeletonFile;
    ok = seval_to_std_string(args[1], &skeletonFile);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonData: Invalid json path!");
    std::string atlasText;
    ok = seval_to_std_string(args[2], &atlasText);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonData: Invalid atlas content!");
    TextureMap textures;
    ok = seval_to_texture_map(args[3], &textures);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonData: Invalid textures!");
    float scale = 1.0f;
    ok = seval_to_float(args[4], &scale);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonData: Invalid scale!");

    _preloadedAtlasTextures = &textures;
    spine::spAtlasPage_setCustomTextureLoader(_getPreloadedAtlasTexture);
    auto* atlas = new spine::Atlas(atlasText.c_str(), static_cast<int>(atlasText.size()), "", &textureLoader, true);
    _preloadedAtlasTextures = nullptr;
    spine::spAtlasPage_setCustomTextureLoader(nullptr);

    auto* attachmentLoader = new spine::Pellum2dAtlasAttachmentLoader(atlas);
    spine::SkeletonData* data = nullptr;
    if (endsWith(skeletonFile, ".skel") || endsWith(skeletonFile, ".bin")) {
        pellum2d::FileUtils* files = pellum2d::FileUtils::getInstance();
        if (files->isFileExist(skeletonFile)) {
            pellum2d::Data bytes;
            files->getContents(files->fullPathForFilename(skeletonFile), &bytes);
            if (!bytes.isNull() && bytes.getSize() > 0 && bytes.getSize() <= INT32_MAX) {
                spine::SkeletonBinary binary(attachmentLoader);
                binary.setScale(scale);
                data = binary.readSkeletonData(bytes.getBytes(), static_cast<int>(bytes.getSize()));
            }
        }
    } else {
        spine::SkeletonJson json(attachmentLoader);
        json.setScale(scale);
        data = json.readSkeletonData(skeletonFile.c_str());
    }

    if (!data) {
        delete atlas;
        delete attachmentLoader;
        return true;
    }
    std::vector<int> indices;
    for (auto& entry : textures) indices.push_back(entry.second->getRealTextureIndex());
    manager->setSkeletonData(uuid, data, atlas, attachmentLoader, indices);
    skeletonDataToValue(data, &s.rval());
    return true;
}
SE_BIND_FUNC(js_register_spine_initSkeletonData)

bool js_register_spine_initSkeletonRenderer(se::State& s)
{
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 2);
        return false;
    }
    spine::SkeletonRenderer* renderer = nullptr;
    bool ok = seval_to_native_ptr(args[0], &renderer);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonRenderer: Converting SpineRenderer failed!");
    std::string uuid;
    ok = seval_to_std_string(args[1], &uuid);
    SE_PRECONDITION2(ok, false, "js_register_spine_initSkeletonRenderer: Invalid uuid content!");
    if (renderer && spine::SkeletonDataMgr::getInstance()->hasSkeletonData(uuid)) renderer->initWithUUID(uuid);
    return true;
}
SE_BIND_FUNC(js_register_spine_initSkeletonRenderer)

bool js_register_spine_retainSkeletonData(se::State& s)
{
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
        return false;
    }
    std::string uuid;
    bool ok = seval_to_std_string(args[0], &uuid);
    SE_PRECONDITION2(ok, false, "js_register_spine_retainSkeletonData: Invalid uuid content!");
    spine::SkeletonDataMgr* manager = spine::SkeletonDataMgr::getInstance();
    if (manager->hasSkeletonData(uuid)) skeletonDataToValue(manager->retainByUUID(uuid), &s.rval());
    return true;
}
SE_BIND_FUNC(js_register_spine_retainSkeletonData)

bool js_register_spine_disposeSkeletonData(se::State& s)
{
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
        return false;
    }
    std::string uuid;
    bool ok = seval_to_std_string(args[0], &uuid);
    SE_PRECONDITION2(ok, false, "js_register_spine_disposeSkeletonData: Invalid uuid content!");
    spine::SkeletonDataMgr* manager = spine::SkeletonDataMgr::getInstance();
    if (manager->hasSkeletonData(uuid)) manager->releaseByUUID(uuid);
    return true;
}
SE_BIND_FUNC(js_register_spine_disposeSkeletonData)

// The script object of a native object that is gone: no native part, no root, no reference
// from the table it was found in.
void unbind(se::Object* object)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        // The engine's cleanup already cut the object from its script side.
        object->decRef();
        return;
    }
    v8::HandleScope scope(engine->_getIsolate());
    engine->clearException();
    object->clearPrivateData(false);
    object->unroot();
    object->decRef();
}

} // namespace

void jsb_spine_object_disposed(void* address)
{
    auto iter = se::NativePtrToObjectMap::find(address);
    if (iter == se::NativePtrToObjectMap::end()) return;
    se::Object* object = iter->second;
    // The entry goes now, so that a new object at the same address gets a script object of its own.
    se::NativePtrToObjectMap::erase(iter);
    if (se::ScriptEngine::getInstance()->isGarbageCollecting()) {
        // Inside the collector's finalizers script objects must not be touched.
        CleanupTask::pushTaskToAutoReleasePool([object]() { unbind(object); });
    } else {
        unbind(object);
    }
}

bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret)
{
    se::HandleObject array(se::Object::createArrayObject(v.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    auto& list = const_cast<spine::Vector<spine::String>&>(v);
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        const char* text = list[i].buffer();
        if (!array->setArrayElement(static_cast<uint32_t>(i), se::Value(std::string(text ? text : "")))) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array.get());
    return true;
}

bool register_all_spine_manual(se::Object* global)
{
    se::Value nsVal;
    if (!global->getProperty("spine", &nsVal) || !nsVal.isObject()) {
        se::HandleObject ns(se::Object::createPlainObject());
        nsVal.setObject(ns.get());
        global->setProperty("spine", nsVal);
    }
    se::Object* ns = nsVal.toObject();
    ns->defineFunction("initSkeletonRenderer", js_register_spine_initSkeletonRendererRegistry);
    ns->defineFunction("initSkeletonData", js_register_spine_initSkeletonDataRegistry);
    ns->defineFunction("retainSkeletonData", js_register_spine_retainSkeletonDataRegistry);
    ns->defineFunction("disposeSkeletonData", js_register_spine_disposeSkeletonDataRegistry);

    spine::setSpineObjectDisposeCallback(jsb_spine_object_disposed);

    // Hooks stay with the engine across restarts: one is enough.
    static bool cleanupHookAdded = false;
    if (!cleanupHookAdded) {
        cleanupHookAdded = true;
        se::ScriptEngine::getInstance()->addBeforeCleanupHook([]() {
            // The shared skeleton data ends with the script side that registered it, and so do
            // the shared frame caches recorded from it (a hot update may replace the assets
            // before the next start).
            spine::SkeletonCacheMgr::destroyInstance();
            spine::SkeletonDataMgr::destroyInstance();
        });
    }
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
