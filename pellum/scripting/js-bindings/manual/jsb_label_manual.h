// Hand-written members of the label class: LabelRenderer.init, which creates the label's two
// shared blocks as array buffers on the script object and binds them to the native renderer.
#pragma once

namespace se {
class Object;
}

bool jsb_register_label_manual(se::Object* global);
