// `__gl._flushCommands` on any batch: the input is the command buffer (floats, the first 32-bit
// word the length the script claims), replayed on a headless GL ES context through the real
// binding. The GL state a batch leaves is put back before the next one.
#include <GLES3/gl3.h>
#include <v8.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "jswrapper/HandleObject.h"
#include "jswrapper/SeApi.h"
#include "manual/jsb_script_loader.h"
#include "manual/jsb_module_register.h"
#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

std::unique_ptr<pellum2d::GLContextLinux> s_context;
se::Object* s_gl = nullptr;
se::Object* s_flush = nullptr;

void resetGL()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (GLuint i = 0; i < 16; ++i) {
        glDisableVertexAttribArray(i);
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    while (glGetError() != GL_NO_ERROR) {
    }
    pellum2d::pmInvalidateStateCache();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_context = pellum2d::GLContextLinux::create(3, false, 16, 16);
    if (!s_context || !s_context->makeCurrent()) abort();
    jsb_init_file_operation_delegate();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    jsb_register_all_modules();
    if (!engine->start()) abort();
    se::Value gl;
    se::Value flush;
    if (!engine->getGlobalObject()->getProperty("__gl", &gl) || !gl.isObject()) abort();
    if (!gl.toObject()->getProperty("_flushCommands", &flush) || !flush.isObject()) abort();
    s_gl = gl.toObject();
    s_gl->root();
    s_gl->incRef();
    s_flush = flush.toObject();
    s_flush->root();
    s_flush->incRef();
    // Everything made here is given back at exit, so that the leak check sees only what a
    // batch leaked.
    atexit([] {
        for (se::Object* kept : {s_flush, s_gl}) {
            kept->unroot();
            kept->decRef();
        }
        se::ScriptEngine::destroyInstance();
        s_context.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    uint32_t claimed = 0;
    memcpy(&claimed, data, 4);
    v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
    se::HandleObject buffer(se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, data + 4,
                                                         (size - 4) / 4 * 4));
    if (buffer.isEmpty()) abort();
    se::ValueArray args;
    args.push_back(se::Value(claimed % 4096));
    args.push_back(se::Value(buffer.get()));
    args.push_back(se::Value(0));
    s_flush->call(args, s_gl);
    resetGL();
    return 0;
}
