// Installs the engine-core classes into jsb in their fixed order.
#include "jsb_engine.h"

#include "auto/jsb_canvas_auto.h"
#include "auto/jsb_label_auto.h"
#include "auto/jsb_pellum2dx_auto.h"
#include "jsb_plist_parser.h"
#include "jswrapper/SeApi.h"

// Finds or creates the global jsb object and passes it to each generated register function in
// turn, so the classes share one namespace. An existing jsb object is kept with what it holds; a
// missing or non-object value is replaced.
bool register_all_engine(se::Object* global) {
    se::Value nsVal;
    if (!global->getProperty("jsb", &nsVal) || !nsVal.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        global->setProperty("jsb", se::Value(created, false));
        nsVal.setObject(created);
    }
    se::Object* ns = nsVal.toObject();

    js_register_engine_CanvasGradient(ns);
    js_register_engine_LabelRenderer(ns);
    js_register_engine_CanvasRenderingContext2D(ns);
    js_register_engine_Device(ns);
    js_register_engine_SAXParser(ns);
    js_register_engine_FileUtils(ns);
    return true;
}
