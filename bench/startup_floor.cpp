// The platform floor of start-up, for bench_startup: the least a program of this kind must do
// before it shows its first frame. It starts V8 with the engine's flags, creates an isolate and a
// context and runs an empty script, then opens a headless EGL display the way gameapp does,
// creates an OpenGL ES context the size of the sample's view, clears it and presents that frame
// (headless present is a flush, as in gameapp). It then prints the monotonic clock's time in
// gameapp's own form ("gameapp: first frame presented at S.NNNNNNNNN") and exits. One step after
// the other, with no more libraries than these two need.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <unistd.h>

#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace {

// The sample's view: 375 x 667 points at scale 2.
constexpr int kWidth = 750;
constexpr int kHeight = 1334;

v8::Isolate* startV8()
{
    static std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    const std::string flags = " --expose-gc-as=__jsb_gc__ --jitless";
    v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
    v8::V8::Initialize();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* isolate = v8::Isolate::New(params);
    isolate->Enter();
    return isolate;
}

bool runEmptyScript(v8::Isolate* isolate)
{
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    context->Enter();
    v8::Local<v8::String> source = v8::String::NewFromUtf8Literal(isolate, "");
    v8::Local<v8::Script> script;
    return v8::Script::Compile(context, source).ToLocal(&script) && !script->Run(context).IsEmpty();
}

EGLDisplay headlessDisplay()
{
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions && strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

bool presentOneFrame()
{
    EGLDisplay display = headlessDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return false;
    const EGLint size[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    const EGLint version[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(display, surface, surface, context)) return false;
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    return glGetError() == GL_NO_ERROR;
}

} // namespace

int main()
{
    v8::Isolate* isolate = startV8();
    // The isolate stays up with its context entered, as the engine's does while a game runs.
    v8::HandleScope scope(isolate);
    if (!runEmptyScript(isolate)) {
        fprintf(stderr, "startup_floor: V8 did not start\n");
        return 1;
    }
    if (!presentOneFrame()) {
        fprintf(stderr, "startup_floor: no headless OpenGL ES frame\n");
        return 1;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(stderr, "gameapp: first frame presented at %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    // What follows the first frame is not start-up: leave without tearing anything down.
    fflush(stderr);
    _exit(0);
}
