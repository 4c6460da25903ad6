// The platform floor of start-up, for bench_startup: the least a program of this kind must do
// before it shows its first frame. It starts V8 with the engine's flags, creates an isolate and a
// context and runs an empty script, then opens a headless EGL display the way gameapp does,
// creates an OpenGL ES context the size of the sample's view, clears it and presents that frame
// (headless present is a flush, as in gameapp). It then prints the monotonic clock's time in
// gameapp's own form ("gameapp: first frame presented at S.NNNNNNNNN") and exits. One step after
// the other, with no more libraries than these two need.
//
// With --replay TRACE --frame K it maps the GL trace recorded from gameapp's run of the same
// game first, and instead of its own cleared frame replays the recorded calls frame by frame, with
// the same presents, up to the present of frame K (gameapp's whole scene), and prints the time of
// that one: the driver's work on that very scene. --pixels FILE (bench_startup's untimed check)
// then reads that frame back into FILE as the recorder does (u32 frame, width, height, 0, RGBA).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <unistd.h>

#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "GlReadback.h"
#include "GlReplay.h"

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

bool makeContext()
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
    return eglMakeCurrent(display, surface, surface, context);
}

bool presentOneFrame()
{
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    return glGetError() == GL_NO_ERROR;
}

bool writePixels(const char* path, uint32_t frame)
{
    const glrec::ReadbackCalls calls{glGetIntegerv, glPixelStorei, glReadPixels, glGetError};
    std::vector<uint8_t> rgba;
    if (!glrec::readFrame(calls, kWidth, kHeight, &rgba)) return false;
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    const uint32_t header[4] = {frame, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight), 0};
    const bool written = fwrite(header, sizeof(header), 1, file) == 1 && fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
    return fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    const char* trace = nullptr;
    const char* pixels = nullptr;
    long frame = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--replay")) trace = argv[i + 1];
        else if (!strcmp(argv[i], "--frame")) frame = strtol(argv[i + 1], nullptr, 10);
        else if (!strcmp(argv[i], "--pixels")) pixels = argv[i + 1];
    }
    if ((argc > 1 && (!trace || frame < 0)) || argc % 2 == 0) {
        fprintf(stderr, "usage: startup_floor [--replay TRACE --frame K [--pixels FILE]]\n");
        return 2;
    }
    glrec::GlReplay replay;
    std::string error;
    if (trace && !replay.load(trace, &error)) {
        fprintf(stderr, "startup_floor: %s\n", error.c_str());
        return 1;
    }
    v8::Isolate* isolate = startV8();
    // The isolate stays up with its context entered, as the engine's does while a game runs.
    v8::HandleScope scope(isolate);
    if (!runEmptyScript(isolate)) {
        fprintf(stderr, "startup_floor: V8 did not start\n");
        return 1;
    }
    if (!makeContext() || (!trace && !presentOneFrame())) {
        fprintf(stderr, "startup_floor: no headless OpenGL ES frame\n");
        return 1;
    }
    if (trace && !replay.replay(static_cast<uint32_t>(frame), &error)) {
        fprintf(stderr, "startup_floor: %s\n", error.c_str());
        return 1;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(stderr, "gameapp: first frame presented at %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    if (pixels) {
        if (!writePixels(pixels, static_cast<uint32_t>(frame))) {
            fprintf(stderr, "startup_floor: cannot read frame %ld back into %s\n", frame, pixels);
            return 1;
        }
        fprintf(stderr, "startup_floor: names given differently from the recorded run: %zu\n", replay.renamed());
    }
    // What follows the first frame is not start-up: leave without tearing anything down.
    fflush(stderr);
    _exit(0);
}
