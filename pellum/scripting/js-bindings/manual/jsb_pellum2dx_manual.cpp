// The hand-written engine-core members, installed group by group in a fixed order.
#include "jsb_pellum2dx_manual.h"

#include "jsb_canvas_manual.h"
#include "jsb_engine_manual.h"
#include "jsb_fileutils.h"
#include "jsb_label_manual.h"
#include "jsb_local_storage.h"
#include "jsb_plist_parser.h"
#include "jswrapper/SeApi.h"

namespace {

using RegisterGroup = bool (*)(se::Object* global);

// Entries run from top to bottom; the plist group needs jsb.PlistParser to exist already,
// otherwise it logs and adds nothing.
const RegisterGroup kGroups[] = {
    jsb_register_plist_parser_manual,
    jsb_register_local_storage,
    jsb_register_device_motion,
    jsb_register_canvas_manual,
    jsb_register_fileutils_manual,
    jsb_register_label_manual,
    js_engine_LabelRenderer_export_structs_info,
    jsb_register_on_error,
};

} // namespace

bool register_all_pellum2dx_manual(se::Object* global) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (RegisterGroup group : kGroups) {
        // The result is dropped: a group that returns false neither stops the later ones nor
        // changes the true returned below.
        group(global);
        // Cleared per group, so an exception left by one is not carried into the next.
        engine->clearException();
    }
    return true;
}
