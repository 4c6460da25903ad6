// LabelRenderer.init: the configuration and layout blocks, created with their default contents
// and shared with the native renderer without copying.
#include "jsb_label_manual.h"

#include "auto/jsb_label_auto.h"
#include "jswrapper/SeApi.h"
#include "text/PMLabelLayoutInfo.h"
#include "text/PMLabelRenderer.h"

namespace {

// A new array buffer of `bytes` zero bytes and its memory, or null.
se::Object* newBlock(size_t bytes, uint8_t** data)
{
    se::Object* buffer = se::Object::createArrayBufferObject(nullptr, bytes);
    if (buffer == nullptr) {
        return nullptr;
    }
    size_t length = 0;
    if (!buffer->getArrayBufferData(data, &length) || length != bytes) {
        buffer->decRef();
        return nullptr;
    }
    return buffer;
}

bool js_engine_LabelRenderer_init(se::State& s)
{
    auto* cobj = static_cast<pellum2d::LabelRenderer*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_LabelRenderer_init : Invalid Native Object");
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 1 || !args[0].isObject()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
        return false;
    }
    uint8_t* cfgBytes = nullptr;
    uint8_t* layoutBytes = nullptr;
    se::Object* cfg = newBlock(sizeof(pellum2d::LabelRendererConfig), &cfgBytes);
    se::Object* layout = cfg != nullptr ? newBlock(sizeof(pellum2d::LabelLayoutInfo), &layoutBytes) : nullptr;
    if (cfg == nullptr || layout == nullptr) {
        if (cfg != nullptr) cfg->decRef();
        SE_REPORT_ERROR("js_engine_LabelRenderer_init : the label blocks could not be created");
        return false;
    }
    s.thisObject()->setProperty("_cfg", se::Value(cfg));
    s.thisObject()->setProperty("_layout", se::Value(layout));
    // A script's setters of these properties may have freed the renderer.
    if (!s.nativeThisStillLive()) {
        cfg->decRef();
        layout->decRef();
        SE_PRECONDITION2(false, false, "js_engine_LabelRenderer_init : Invalid Native Object");
    }
    pellum2d::initLabelBlocks(reinterpret_cast<pellum2d::LabelRendererConfig*>(cfgBytes),
                              reinterpret_cast<pellum2d::LabelLayoutInfo*>(layoutBytes));
    // The renderer holds both buffers itself: the script may drop or replace its properties.
    cobj->holdSharedBlocks(cfg, layout);
    cobj->bindSharedBlock(s.thisObject(), cfgBytes, layoutBytes);
    cobj->setJsComponent(args[0].toObject());
    cfg->decRef();
    layout->decRef();
    return true;
}
SE_BIND_FUNC(js_engine_LabelRenderer_init)

} // namespace

bool jsb_register_label_manual(se::Object* global)
{
    se::Object* proto = __jsb_pellum2d_LabelRenderer_proto;
    if (proto == nullptr) {
        return true;
    }
    proto->defineFunction("init", js_engine_LabelRenderer_initRegistry);
    return true;
}
