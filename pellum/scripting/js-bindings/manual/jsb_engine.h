// The engine-core classes on the script namespace object jsb.
#pragma once

namespace se {
class Object;
}

// Creates jsb when missing and installs its engine-core classes (CanvasGradient,
// CanvasRenderingContext2D, Device, PlistParser and FileUtils so far). Returns true.
bool register_all_engine(se::Object* global);
