// The hand-written `spine` functions, the runtime's dispose callback and the cleanup hook.
#include "manual/jsb_spine_manual.h"

#include <new>
#include <string>

#include "base/PMMap.h"
#include "base/PMData.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/SkeletonCacheMgr.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/SkeletonRenderer.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "manual/jsb_wrapper_lifetime.h"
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
// Each is held for the call: a later key's getter may drop one read before and collect.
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
            !seval_to_held_native_ptr(element, &texture) || !texture) {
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
    SE_PRECONDITION2(seval_held_natives_live(), false, "js_register_spine_initSkeletonData: Invalid textures!");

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
    // The uuid's conversion may have run script that freed the renderer.
    SE_PRECONDITION2(seval_still_native_ptr(args[0], renderer), false,
                     "js_register_spine_initSkeletonRenderer: Converting SpineRenderer failed!");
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

// A skeleton argument of the renderer's constructor: an object of the runtime's skeleton class,
// or null or undefined.
bool isSkeletonArg(const se::Value& value, spine::Skeleton** out)
{
    *out = nullptr;
    return (value.isObject() || value.isNullOrUndefined()) && seval_to_native_ptr(value, out);
}

// An atlas argument: no atlas ever reaches scripts, so only null and undefined stand for one
// (any other object's native part is no atlas).
bool isAtlasArg(const se::Value& value)
{
    return value.isNullOrUndefined();
}

} // namespace

// The renderer's constructor, by argument count: the skeleton form (a skeleton and up to three
// ownership flags) when the first argument is a skeleton, else the JSON form with an atlas or an
// atlas file name and an optional scale. Every skeleton a script can reach is another renderer's
// or cache's, which frees it when it goes (or would free it twice with the flags): the skeleton
// form takes only null, a renderer over no skeleton.
bool js_pellum2dx_spine_SkeletonRenderer_constructor(se::State& s)
{
    const auto& args = s.args();
    const size_t argc = args.size();
    spine::SkeletonRenderer* cobj = nullptr;
    spine::Skeleton* skeleton = nullptr;
    std::string file, atlasFile;
    const bool skeletonForm = argc >= 1 && argc <= 4 && isSkeletonArg(args[0], &skeleton);
    bool refused = false;
    if (argc == 0) {
        cobj = new (std::nothrow) spine::SkeletonRenderer();
    } else if (skeletonForm && skeleton) {
        // Reported like any argument that does not convert.
        SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, __LINE__, __FUNCTION__);
        SE_LOGE("js_pellum2dx_spine_SkeletonRenderer_constructor : Error processing arguments");
        refused = true;
    } else if (skeletonForm) {
        bool flags[3] = {false, false, false};
        for (size_t i = 1; i < argc; ++i) seval_to_boolean(args[i], &flags[i - 1]);
        cobj = new (std::nothrow) spine::SkeletonRenderer(skeleton, flags[0], flags[1], flags[2]);
    } else if ((argc == 2 || (argc == 3 && args[2].isNumber())) && seval_to_std_string(args[0], &file)) {
        float scale = 1.0f;
        if (argc == 3) seval_to_float(args[2], &scale);
        if (isAtlasArg(args[1])) {
            cobj = new (std::nothrow) spine::SkeletonRenderer(file, static_cast<spine::Atlas*>(nullptr), scale);
        } else if (seval_to_std_string(args[1], &atlasFile)) {
            cobj = new (std::nothrow) spine::SkeletonRenderer(file, atlasFile, scale);
        }
    }
    if (cobj) s.thisObject()->setPrivateData(cobj);
    se::Value ctorVal;
    if (s.thisObject()->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
        ctorVal.toObject()->call(s.args(), s.thisObject());
    }
    if (!cobj) {
        if (!refused) {
            SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);
        }
        return false;
    }
    return true;
}

void jsb_spine_object_disposed(void* address)
{
    pellum2d::jsbinternal::detachScriptObject(address);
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

    // The shared skeleton data ends with the script side that registered it, and so do the
    // shared frame caches recorded from it (a hot update may replace the assets before the next
    // start). That happens once the engine has finished its cleanup, when no script object is
    // left to detach. The engine runs its cleanup hooks once and forgets them, so every start
    // adds this one again.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([]() {
        spine::SkeletonCacheMgr::destroyInstance();
        spine::SkeletonDataMgr::destroyInstance();
    });
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
