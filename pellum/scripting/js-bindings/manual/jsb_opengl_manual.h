// The WebGL-style rendering context for scripts: registration of the wrapper classes
// (WebGLTexture, WebGLBuffer, ...) and of the 135 functions of the script object `__gl`, which
// call GL on the script thread. The module registry calls JSB_register_opengl right after the
// script globals have created `__gl`.
#pragma once

namespace se {
class Object;
}

// Installs the classes on global and the functions on global.__gl; always true.
bool JSB_register_opengl(se::Object* global);
// Takes the framebuffer bound now as the default one (what a null framebuffer binds), as
// registration does; for a registration that ran before the game view's context was current.
void JSB_opengl_read_default_framebuffer();
