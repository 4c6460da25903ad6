// Hand-written engine-core members that register_all_pellum2dx_manual installs group by group:
// the device-motion query, the byte-order flag and jsb.onError. Each takes the global object and
// returns true.
#pragma once

namespace se {
class Object;
}

// jsb.Device.getDeviceMotionValue, with the clean-up that drops its cached array.
bool jsb_register_device_motion(se::Object* global);

// jsb.__isLittleEndian__ (creates jsb when missing) and the label block layouts as
// jsb.LabelRenderer._cfgFields and _layoutFields.
bool js_engine_LabelRenderer_export_structs_info(se::Object* global);

// jsb.onError (creates jsb when missing), with the clean-up that forgets the script callback.
bool jsb_register_on_error(se::Object* global);
