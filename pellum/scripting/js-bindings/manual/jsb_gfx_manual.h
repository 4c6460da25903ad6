// Hand-written additions to the `gfx` script namespace: the operations whose arguments the
// generated bindings cannot read (option objects, typed arrays, the buffers' data callback)
// and the class `VertexFormatNative`. The module registry installs them right after the
// generated `gfx` classes, whose prototypes they extend.
#pragma once

namespace se {
class Class;
class Object;
} // namespace se

extern se::Object* __jsb_pellum2d_renderer_VertexFormat_proto;
extern se::Class* __jsb_pellum2d_renderer_VertexFormat_class;

bool js_register_gfx_VertexFormat(se::Object* obj);

// Register callback: always after register_all_gfx.
bool jsb_register_gfx_manual(se::Object* global);
