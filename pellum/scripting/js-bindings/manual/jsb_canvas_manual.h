// The canvas members the generated jsb.CanvasRenderingContext2D class lacks: its style and size
// properties, the bitmap hand-over callback and the premultiply switch.
#pragma once

namespace se {
class Object;
}

// Installs them on the class's prototype; does nothing before the class exists. Returns true.
bool jsb_register_canvas_manual(se::Object* global);
