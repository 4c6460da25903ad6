// se::ScriptEngine: the one V8 engine of the process — isolate, context, global object,
// console, registration of the script API, evaluation, uncaught-error reporting, garbage
// collection and a teardown after which the engine can start again. Script-thread only.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scripting/js-bindings/jswrapper/Value.h"
#include "scripting/js-bindings/jswrapper/v8/Base.h"

namespace se {

class Object;
class Class;

class ScriptEngine {
public:
    using RegisterCallback = bool (*)(Object* global);
    using ExceptionCallback = std::function<void(const char* location, const char* message, const char* stack)>;

    struct FileOperationDelegate {
        std::function<void(const std::string& path,
                           const std::function<void(const uint8_t* bytes, size_t length)>& readCallback)>
            onGetDataFromFile;
        // An empty result means that nothing was read.
        std::function<std::string(const std::string& path)> onGetStringFromFile;
        std::function<bool(const std::string& path)> onIsFileExist;
        std::function<std::string(const std::string& path)> onFullPathForFilename;

        bool isValid() const {
            return onGetDataFromFile && onGetStringFromFile && onIsFileExist && onFullPathForFilename;
        }
    };

    static ScriptEngine* getInstance();
    static void destroyInstance();

    bool init();
    bool start();
    void cleanup();
    // Creates the isolate and context that the next init() runs in, ahead of it, so that the
    // program can pay for them while other start-up work (the GL driver load) runs on another
    // thread. On the engine's thread; nothing while the engine runs or when one is waiting.
    void prepareIsolate();
    bool isValid() const { return _isValid; }

    void addRegisterCallback(RegisterCallback cb);
    void addBeforeInitHook(const std::function<void()>& hook);
    void addAfterInitHook(const std::function<void()>& hook);
    void addBeforeCleanupHook(const std::function<void()>& hook);
    void addAfterCleanupHook(const std::function<void()>& hook);

    // length < 0: script is NUL-terminated. ret and fileName may be null. Main thread only.
    bool evalString(const char* script, long length = -1, Value* ret = nullptr, const char* fileName = nullptr);
    bool runScript(const std::string& path, Value* ret = nullptr);
    void setFileOperationDelegate(const FileOperationDelegate& delegate);
    const FileOperationDelegate& getFileOperationDelegate() const { return _fileOperationDelegate; }

    void setExceptionCallback(const ExceptionCallback& cb);
    void setJSExceptionCallback(const ExceptionCallback& cb);
    void callExceptionCallback(const char* location, const char* message, const char* stack);
    void sendLog(const std::string& tag, const std::string& text);
    std::string getCurrentStackTrace();
    void clearException() {}

    void garbageCollect();
    bool isGarbageCollecting() const { return _isGarbageCollecting; }
    void _setGarbageCollecting(bool v) { _isGarbageCollecting = v; }
    bool isCleaningUp() const { return _isCleaningUp; }

    // Runs the tasks V8 posted to this thread (collection follow-ups, finalizers). The frame
    // loop calls it once per frame.
    void pumpMessageLoop();

    Object* getGlobalObject() const { return _globalObj; }
    v8::Local<v8::Context> _getContext() const;
    v8::Isolate* _getIsolate() const { return _isolate; }
    // Milliseconds-precision start of the current run, set by start().
    const std::chrono::steady_clock::time_point& getStartTime() const { return _startTime; }
    // Moves that start to now: for an engine started ahead of the point where the program
    // starts it, so that script clocks count from there.
    void resetStartTime() { _startTime = std::chrono::steady_clock::now(); }

    static void privateDataFinalize(void* privateData);
    static void onFatalErrorCallback(const char* location, const char* message);
    // V8 cannot go on after running out of memory: the report is written and the process ends
    // at once with kOutOfMemoryExitCode (V8 would otherwise abort).
    static constexpr int kOutOfMemoryExitCode = 5;
    [[noreturn]] static void onOOMErrorCallback(const char* location, bool isHeapOom);
    static void onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
    static void onPromiseRejectCallback(v8::PromiseRejectMessage msg);

    // Public flags read directly by finalizers and dispose callbacks of other modules.
    bool _isGarbageCollecting = false;
    bool _isCleaningUp = false;

private:
    ScriptEngine();
    ~ScriptEngine();
    bool isEngineThread() const;
    // Takes this thread as the engine's on first use; false (logged) on any other thread.
    bool claimEngineThread(const char* what);
    void disposePreparedIsolate();

    std::chrono::steady_clock::time_point _startTime;
    std::vector<RegisterCallback> _registerCallbacks;
    std::vector<std::function<void()>> _beforeInitHookArray;
    std::vector<std::function<void()>> _afterInitHookArray;
    std::vector<std::function<void()>> _beforeCleanupHookArray;
    std::vector<std::function<void()>> _afterCleanupHookArray;
    v8::Global<v8::Context> _context;
    v8::Platform* _platform = nullptr;
    v8::Isolate* _isolate = nullptr;
    v8::ArrayBuffer::Allocator* _allocator = nullptr;
    // What prepareIsolate() made and the next init() takes over.
    v8::Isolate* _preparedIsolate = nullptr;
    v8::ArrayBuffer::Allocator* _preparedAllocator = nullptr;
    v8::Global<v8::Context> _preparedContext;
    // Outermost handle scope, open while the engine runs.
    std::optional<v8::HandleScope> _handleScope;
    Object* _globalObj = nullptr;
    Value _gcFuncValue;
    Object* _gcFunc = nullptr;
    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _exceptionCallback;
    ExceptionCallback _jsExceptionCallback;
    pthread_t _engineThread{};
    bool _hasEngineThread = false;
    bool _isValid = false;
    bool _isErrorHandlerWorking = false;
};

// The class of the hidden holders that carry native pointers for plain script objects.
extern Class* __jsb_PMPrivateData_class;
// Number of stack frames captured for uncaught errors and getCurrentStackTrace(); 20 by default.
extern uint32_t __jsbStackFrameLimit;

} // namespace se
