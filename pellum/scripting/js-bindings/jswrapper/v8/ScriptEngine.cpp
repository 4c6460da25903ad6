// se::ScriptEngine: V8 platform (once per process), isolate and context per start, console
// and engine globals, evaluation on the engine thread, uncaught-error reporting, collection,
// and the teardown that lets the engine start again.
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "base/PMLog.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/State.h"
#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/Utils.h"

namespace se {

// Brings up one V8 isolate and context at a time, runs scripts in them and takes them down again.
// start() calls init(), which cleans up an engine still running, enters the isolate and context
// and leaves both entered until cleanup(); the register callbacks then receive the global object.
// Script text goes from runScript() to evalString(), and errors come back through
// onMessageCallback(), first to the native callbacks and then to the script's __errorHandler.
// Hooks and register callbacks are used up when they run, so each new start needs them added
// again. The order of steps in cleanup() matters, because handles, isolate and allocator depend on
// each other.
Class* __jsb_PMPrivateData_class = nullptr;
// init() hands this to V8 for uncaught errors, so a later change reaches those traces at the next
// init(); getCurrentStackTrace() reads it on each call.
uint32_t __jsbStackFrameLimit = 20;

namespace {

ScriptEngine* __instance = nullptr;

// The console functions found by init() before it replaced them. They have static storage so that
// their addresses can be template arguments of consoleFunction, and cleanup() empties them so that
// no object of a disposed isolate is carried into the next start.
Value __oldConsoleLog;
Value __oldConsoleDebug;
Value __oldConsoleInfo;
Value __oldConsoleWarn;
Value __oldConsoleError;
Value __oldConsoleAssert;

// V8 can be initialised only once per process, so the platform outlives every engine.
v8::Platform* processPlatform() {
    // The static's initialiser runs once, on the first call. release() gives up the unique_ptr's
    // ownership, so nothing destroys the platform later.
    static v8::Platform* platform = []() {
        v8::Platform* p = v8::platform::NewDefaultPlatform().release();
        v8::V8::InitializePlatform(p);
        std::string flags;
        // Makes V8 put its collector on the global object under this name, where init() picks it
        // up for garbageCollect(). Flags have to be set before V8::Initialize().
        flags.append(" --expose-gc-as=__jsb_gc__");
        // V8 then interprets scripts and generates no executable code at run time.
        flags.append(" --jitless");
        v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
        v8::V8::Initialize();
        return p;
    }();
    return platform;
}

// Gives an empty string for an empty handle and for a value that cannot be converted. The length
// is passed along, so text with embedded zero characters is kept whole.
std::string toUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty()) {
        return std::string();
    }
    v8::String::Utf8Value utf8(isolate, value);
    return *utf8 != nullptr ? std::string(*utf8, static_cast<size_t>(utf8.length())) : std::string();
}

std::string stackTraceToString(v8::Isolate* isolate, v8::Local<v8::StackTrace> trace) {
    std::string out;
    if (trace.IsEmpty()) {
        return out;
    }
    for (int i = 0, count = trace->GetFrameCount(); i < count; ++i) {
        v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, static_cast<uint32_t>(i));
        std::string functionName = toUtf8(isolate, frame->GetFunctionName());
        std::string scriptName = toUtf8(isolate, frame->GetScriptName());
        if (i > 0) {
            out += "\n";
        }
        out += "[" + std::to_string(i) + "]";
        out += functionName.empty() ? "anonymous" : functionName;
        out += "@";
        out += scriptName.empty() ? "(no filename)" : scriptName;
        out += ":" + std::to_string(frame->GetLineNumber());
    }
    return out;
}

// Console line: the message (with %d, %s, %f filled from the following arguments, the rest
// appended) after "JS: " and the prefix. False, with nothing printed, when an argument's
// conversion to text threw: the exception is pending and goes back to the script.
bool JSB_console_format_log(State& s, const char* prefix, int msgIndex) {
    const ValueArray& args = s.args();
    const int argc = static_cast<int>(args.size());
    // Leaves when there is no message to print. With msgIndex 0 that is argc 0; with msgIndex 1
    // (assert) it is argc 1, as 1 - 1 is not 1 and 1 < 2. Returning true still lets the caller
    // forward the call to the old console function.
    if (argc - msgIndex != 1 && argc < 2) {
        return true;
    }
    std::string msg;
    if (!args[msgIndex].toStringForce(&msg)) {
        return false;
    }
    std::string text;
    for (int i = msgIndex + 1; i < argc; ++i) {
        if (!args[i].toStringForce(&text)) {
            return false;
        }
        // Each argument looks at the first '%' now in the message. If d, s or f follows, those two
        // characters give way to the argument's text, whichever letter it is; otherwise the text
        // is appended after a space. "x=%s" with "a" and "b" becomes "x=a", then "x=a b". The size
        // test covers a '%' at the very end.
        size_t pos = msg.find('%');
        if (pos != std::string::npos && pos + 1 < msg.size() &&
            (msg[pos + 1] == 'd' || msg[pos + 1] == 's' || msg[pos + 1] == 'f')) {
            msg.replace(pos, 2, text);
        } else {
            msg += " " + text;
        }
    }
    printf("JS: %s%s\n", prefix, msg.c_str());
    fflush(stdout);
    return true;
}

// Calls the console function the engine replaced, with the call's own receiver and arguments.
void callOldConsole(const Value& oldFunc, const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Undefined when the console had no such function, and again after cleanup(); there is then
    // nothing to forward to.
    if (!oldFunc.isObject()) {
        return;
    }
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Object> func = oldFunc.toObject()->_getJSObject();
    if (func.IsEmpty() || !func->IsFunction()) {
        return;
    }
    std::vector<v8::Local<v8::Value>> argv;
    argv.reserve(static_cast<size_t>(info.Length()));
    for (int i = 0; i < info.Length(); ++i) {
        argv.push_back(info[i]);
    }
    // The old function's result is dropped; IsEmpty() merely uses the returned value, which V8
    // marks as not to be ignored. No try-catch surrounds the call, so an exception travels on to
    // the calling script.
    func.As<v8::Function>()
        ->Call(isolate->GetCurrentContext(), info.This(), static_cast<int>(argv.size()), argv.data())
        .IsEmpty();
}

// V8 takes a plain function pointer, which cannot capture anything, so the prefix and the replaced
// function are fixed at compile time, giving one callback per console level. The line is printed
// natively first; the old function is skipped when formatting threw, as an exception is then
// already on its way to the script.
template <const char* Prefix, Value* OldFunc>
void consoleFunction(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::HandleScope hs(info.GetIsolate());
    internal::CallArgs callArgs;
    ValueArray& args = callArgs.get();
    internal::jsToSeArgs(info, &args);
    State state(static_cast<void*>(nullptr), args);
    if (JSB_console_format_log(state, Prefix, 0)) {
        callOldConsole(*OldFunc, info);
    }
}

// Reports when the first argument is the boolean false; true, a value of another type or no
// argument at all ends the call without output or forwarding. The message starts at argument 1:
// assert(false, "n=%s", "a") prints "JS: [ASSERT]: n=a".
void consoleAssert(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::HandleScope hs(info.GetIsolate());
    internal::CallArgs callArgs;
    ValueArray& args = callArgs.get();
    internal::jsToSeArgs(info, &args);
    if (args.empty() || !args[0].isBoolean() || args[0].toBoolean()) {
        return;
    }
    State state(static_cast<void*>(nullptr), args);
    if (JSB_console_format_log(state, "[ASSERT]: ", 1)) {
        callOldConsole(__oldConsoleAssert, info);
    }
}

// Named arrays rather than literals, because a string literal cannot be a template argument.
constexpr char kPrefixLog[] = "";
constexpr char kPrefixDebug[] = "[DEBUG]: ";
constexpr char kPrefixInfo[] = "[INFO]: ";
constexpr char kPrefixWarn[] = "[WARN]: ";
constexpr char kPrefixError[] = "[ERROR]: ";

// The global log(): prints the first argument if it is a string and ignores the rest, with no %
// substitution and no call to an old function.
bool __log(State& s) {
    const ValueArray& args = s.args();
    if (!args.empty() && args[0].isString()) {
        printf("JS: %s\n", args[0].toString().c_str());
        fflush(stdout);
    }
    return true;
}
SE_BIND_FUNC(__log)

bool __forceGC(State& s) {
    // Goes through the engine's own method, so a collection asked for by a script also logs the
    // map and object counts.
    ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(__forceGC)

// V8's library carries no run-time type information, so the undefined-behaviour sanitizer
// cannot check calls through its allocator's vtable: those two places are left unchecked.
#if defined(__clang__) || defined(__GNUC__)
#define SE_NO_SANITIZE_VPTR __attribute__((no_sanitize("vptr")))
#else
#define SE_NO_SANITIZE_VPTR
#endif

SE_NO_SANITIZE_VPTR v8::ArrayBuffer::Allocator* newAllocator() {
    return v8::ArrayBuffer::Allocator::NewDefaultAllocator();
}

SE_NO_SANITIZE_VPTR void deleteAllocator(v8::ArrayBuffer::Allocator* allocator) {
    delete allocator;
}

// Runs the hooks in the order they were added, skipping empty ones, since calling an empty
// std::function throws. As the list is consumed, a hook serves one start or one teardown.
void runHooks(std::vector<std::function<void()>>& hooks) {
    // A hook never adds to the list that is running; the list is emptied once it has run.
    for (auto& hook : hooks) {
        if (hook) {
            hook();
        }
    }
    hooks.clear();
}

} // namespace

// Creating the engine merely fetches the platform; an isolate first appears in prepareIsolate() or
// init().
ScriptEngine* ScriptEngine::getInstance() {
    if (__instance == nullptr) {
        __instance = new ScriptEngine();
    }
    return __instance;
}

void ScriptEngine::destroyInstance() {
    // The pointer is cleared after the delete because the destructor runs cleanup(), during which
    // callbacks may still call getInstance(); with a null pointer they would create a second
    // engine.
    delete __instance;
    __instance = nullptr;
}

ScriptEngine::ScriptEngine() {
    _platform = processPlatform();
}

ScriptEngine::~ScriptEngine() {
    // Does nothing when no engine is running. An isolate that was prepared but not taken over by
    // init() is unknown to cleanup() and is disposed by the next call.
    cleanup();
    disposePreparedIsolate();
    _gcFuncValue.setUndefined();
}

// False on every thread until one has been claimed.
bool ScriptEngine::isEngineThread() const {
    return _hasEngineThread && pthread_equal(_engineThread, pthread_self()) != 0;
}

// The first thread to get here becomes the engine thread, and cleanup() leaves that claim in
// place, so a restart has to come from the same thread. `what` only names the caller in the log.
bool ScriptEngine::claimEngineThread(const char* what) {
    if (!_hasEngineThread) {
        _engineThread = pthread_self();
        _hasEngineThread = true;
    } else if (!isEngineThread()) {
        pellum2d::log("ScriptEngine::%s refused: the engine runs on the thread that first started it", what);
        return false;
    }
    return true;
}

void ScriptEngine::prepareIsolate() {
    // The claim is tested first, so the calling thread becomes the engine thread even when there
    // is nothing to prepare. A running engine or an isolate already prepared is left as it is.
    if (!claimEngineThread("prepareIsolate") || _isValid || _preparedIsolate != nullptr) {
        return;
    }
    _preparedAllocator = newAllocator();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = _preparedAllocator;
    _preparedIsolate = v8::Isolate::New(params);
    // Creating a context needs a current isolate and an open handle scope. Both end with this
    // method, so the context is kept in a persistent handle and the isolate stays un-entered until
    // init().
    v8::Isolate::Scope isolateScope(_preparedIsolate);
    v8::HandleScope handleScope(_preparedIsolate);
    _preparedContext.Reset(_preparedIsolate, v8::Context::New(_preparedIsolate));
}

void ScriptEngine::disposePreparedIsolate() {
    if (_preparedIsolate == nullptr) {
        return;
    }
    // The persistent handle belongs to the isolate and must go before Dispose(). The allocator
    // goes last, since disposing the isolate frees its array buffers through it.
    _preparedContext.Reset();
    _preparedIsolate->Dispose();
    v8::platform::NotifyIsolateShutdown(_platform, _preparedIsolate);
    _preparedIsolate = nullptr;
    deleteAllocator(_preparedAllocator);
    _preparedAllocator = nullptr;
}

// Also serves as a restart: a running engine is torn down first, which drops the register
// callbacks added so far. Returns false on a thread other than the engine's.
bool ScriptEngine::init() {
    cleanup();
    if (!claimEngineThread("init")) {
        return false;
    }

    // No isolate exists for this start's hooks to use, unless prepareIsolate() made one, and that
    // one is not entered.
    runHooks(_beforeInitHookArray);

    if (_preparedIsolate != nullptr) {
        _allocator = _preparedAllocator;
        _isolate = _preparedIsolate;
        // Ownership moves to the running engine; clearing these keeps disposePreparedIsolate()
        // from disposing the same isolate and allocator a second time.
        _preparedAllocator = nullptr;
        _preparedIsolate = nullptr;
    } else {
        _allocator = newAllocator();
        v8::Isolate::CreateParams params;
        params.array_buffer_allocator = _allocator;
        _isolate = v8::Isolate::New(params);
    }
    // Stays entered until cleanup(). The handle scope opened next is the outermost one: a local
    // handle made under no other scope stays alive until cleanup(), which is why the methods here
    // open scopes of their own.
    _isolate->Enter();
    _handleScope.emplace(_isolate);

    // Without this the message given to onMessageCallback() would carry no stack trace for a
    // thrown value.
    _isolate->SetCaptureStackTraceForUncaughtExceptions(true, static_cast<int>(__jsbStackFrameLimit),
                                                        v8::StackTrace::kOverview);
    _isolate->SetFatalErrorHandler(onFatalErrorCallback);
    _isolate->SetOOMErrorHandler(onOOMErrorCallback);
    _isolate->AddMessageListener(onMessageCallback);
    _isolate->SetPromiseRejectCallback(onPromiseRejectCallback);
    internal::InstanceMaps::watch(_isolate);

    v8::Local<v8::Context> context;
    if (!_preparedContext.IsEmpty()) {
        context = _preparedContext.Get(_isolate);
        _preparedContext.Reset();
    } else {
        context = v8::Context::New(_isolate);
    }
    _context.Reset(_isolate, context);
    context->Enter();

    // The maps and the isolate pointers of Class and Object are set up before the first se::Object
    // is made, just below.
    NativePtrToObjectMap::init();
    NonRefNativePtrCreatedByCtorMap::init();
    Object::setup();
    Class::setIsolate(_isolate);
    Object::setIsolate(_isolate);

    // The engine owns this reference and gives it back in cleanup(). Rooting makes the handle
    // strong, so the wrapper does not lose its script object to a collection.
    _globalObj = Object::_createJSObject(nullptr, context->Global());
    _globalObj->root();
    // Makes "window" the global object itself, so window.x and a global x are the same property.
    _globalObj->setProperty("window", Value(_globalObj));

    Value consoleVal;
    if (_globalObj->getProperty("console", &consoleVal) && consoleVal.isObject()) {
        Object* console = consoleVal.toObject();
        struct Replacement {
            const char* name;
            Value* old;
            v8::FunctionCallback func;
        };
        const Replacement replacements[] = {
            {"log", &__oldConsoleLog, consoleFunction<kPrefixLog, &__oldConsoleLog>},
            {"debug", &__oldConsoleDebug, consoleFunction<kPrefixDebug, &__oldConsoleDebug>},
            {"info", &__oldConsoleInfo, consoleFunction<kPrefixInfo, &__oldConsoleInfo>},
            {"warn", &__oldConsoleWarn, consoleFunction<kPrefixWarn, &__oldConsoleWarn>},
            {"error", &__oldConsoleError, consoleFunction<kPrefixError, &__oldConsoleError>},
            {"assert", &__oldConsoleAssert, consoleAssert},
        };
        for (const auto& r : replacements) {
            // The old function must be read before it is replaced. Read afterwards, the slot would
            // hold the replacement, which would then forward to itself without end.
            console->getProperty(r.name, r.old);
            console->defineFunction(r.name, r.func);
        }
    }

    _globalObj->setProperty("scriptEngineType", Value("V8"));
    _globalObj->defineFunction("log", __logRegistry);
    _globalObj->defineFunction("forceGC", __forceGCRegistry);

    _globalObj->getProperty("__jsb_gc__", &_gcFuncValue);
    // Borrowed from _gcFuncValue, which keeps the object alive. Null when the global is no
    // function; garbageCollect() then uses V8's notifications instead.
    _gcFunc = (_gcFuncValue.isObject() && _gcFuncValue.toObject()->isFunction()) ? _gcFuncValue.toObject() : nullptr;

    __jsb_PMPrivateData_class = Class::create("__PrivateData", _globalObj, nullptr, nullptr);
    if (__jsb_PMPrivateData_class != nullptr) {
        // Ties the collection of this class's script objects to privateDataFinalize(), which frees
        // their native record.
        __jsb_PMPrivateData_class->defineFinalizeFunction(privateDataFinalize);
        __jsb_PMPrivateData_class->setCreateProto(false);
        __jsb_PMPrivateData_class->install();
    }

    // Set before the hooks run, because evalString() refuses to work while this is false and an
    // after-init hook may want to run scripts.
    _isValid = true;

    runHooks(_afterInitHookArray);
    return _isValid;
}

// Runs the register callbacks in order and stops at the first that fails. The result is that of
// the last one run, and false when none was registered. A failure leaves the engine up, so the
// caller still has to clean up.
bool ScriptEngine::start() {
    if (!init()) {
        return false;
    }
    // Frees the local handles the callbacks make when start() returns; otherwise they would stay
    // in the engine's outermost scope.
    v8::HandleScope hs(_isolate);
    _startTime = std::chrono::steady_clock::now();
    bool ok = false;
    for (RegisterCallback cb : _registerCallbacks) {
        ok = cb(_globalObj);
        if (!ok) {
            break;
        }
    }
    _registerCallbacks.clear();
    return ok;
}

void ScriptEngine::cleanup() {
    // Makes repeated calls harmless: init() and the destructor both call this without asking
    // whether an engine runs.
    if (!_isValid) {
        return;
    }
    printf("ScriptEngine::cleanup begin ...\n");
    fflush(stdout);
    _isCleaningUp = true;
    // Work V8 left for this thread (finalizers of objects collected earlier) runs first.
    pumpMessageLoop();
    {
        v8::HandleScope hs(_isolate);

        // The isolate, context and global object are still whole here, so these hooks can still
        // call into script.
        runHooks(_beforeCleanupHookArray);

        // Values held outside any call (none when every conversion runs in a frame).
        HeldValues::releaseAll();
        // Gives back the reference taken in init(), before the object registry is emptied.
        _globalObj->decRef();
        _globalObj = nullptr;

        Object::cleanup();
        Class::cleanup();
        garbageCollect();

        __oldConsoleLog.setUndefined();
        __oldConsoleDebug.setUndefined();
        __oldConsoleInfo.setUndefined();
        __oldConsoleWarn.setUndefined();
        __oldConsoleError.setUndefined();
        __oldConsoleAssert.setUndefined();

        // Pairs with Enter() in init(). It needs a local handle to the context, hence its place
        // inside the handle scope.
        _context.Get(_isolate)->Exit();
    }
    _context.Reset();
    // Follow-up tasks of the last collections only reach empty tables now; running them here
    // frees their bookkeeping before the isolate goes.
    pumpMessageLoop();

    // Undoes init() in reverse: the outermost handle scope closes while its isolate is still
    // entered, then the isolate is exited and disposed. The allocator is deleted after that, as
    // Dispose() still frees array buffers with it.
    _handleScope.reset();
    _isolate->Exit();
    v8::Isolate* isolate = _isolate;
    internal::InstanceMaps::unwatch(isolate);
    isolate->Dispose();
    v8::platform::NotifyIsolateShutdown(_platform, isolate);
    _isolate = nullptr;
    deleteAllocator(_allocator);
    _allocator = nullptr;
    Class::setIsolate(nullptr);
    Object::setIsolate(nullptr);
    _globalObj = nullptr;
    __jsb_PMPrivateData_class = nullptr;
    _isValid = false;

    _registerCallbacks.clear();
    // The isolate is gone and _isValid is false, so evalString() returns false if one of these
    // hooks calls it.
    runHooks(_afterCleanupHookArray);

    _isCleaningUp = false;
    // Destroyed this late because the follow-up tasks and the after-cleanup hooks above may still
    // look into the maps.
    NativePtrToObjectMap::destroy();
    NonRefNativePtrCreatedByCtorMap::destroy();
    // With this and _isolate both null, garbageCollect() between two starts only logs its counts.
    _gcFunc = nullptr;

    printf("ScriptEngine::cleanup end ...\n");
    fflush(stdout);
}

// Called by start() after init() has finished. Add callbacks while no engine is running: the
// teardown of a running one empties this list.
void ScriptEngine::addRegisterCallback(RegisterCallback cb) {
    _registerCallbacks.push_back(cb);
}

void ScriptEngine::addBeforeInitHook(const std::function<void()>& hook) {
    _beforeInitHookArray.push_back(hook);
}

// Runs at the end of init(), before the register callbacks of start().
void ScriptEngine::addAfterInitHook(const std::function<void()>& hook) {
    _afterInitHookArray.push_back(hook);
}

void ScriptEngine::addBeforeCleanupHook(const std::function<void()>& hook) {
    _beforeCleanupHookArray.push_back(hook);
}

void ScriptEngine::addAfterCleanupHook(const std::function<void()>& hook) {
    _afterCleanupHookArray.push_back(hook);
}

// True when the script compiled and ran without throwing. A negative length means the text ends at
// its first zero byte. *ret is written only for a result other than undefined, so the caller
// should initialise it.
bool ScriptEngine::evalString(const char* script, long length, Value* ret, const char* fileName) {
    // Tested before any engine state is used, since the isolate is entered on the engine thread
    // alone. The refusal is logged once a thread has been claimed.
    if (!isEngineThread()) {
        if (_hasEngineThread) {
            pellum2d::log("ScriptEngine::evalString refused: scripts run only on the engine's main thread");
        }
        return false;
    }
    if (fileName == nullptr) {
        fileName = "(no filename)";
    }
    if (!_isValid || script == nullptr) {
        fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", fileName);
        return false;
    }
    if (length < 0) {
        length = static_cast<long>(strlen(script));
    }

    std::string sourceName = fileName;
    static const std::string kQuickScripts = "/temp/quick-scripts/";
    // Shortens the name that V8 shows in errors and stacks:
    // "/proj/temp/quick-scripts/assets/main.js" has the marker at 5, and 5 + 20 leaves
    // "assets/main.js". The failure lines printed here keep the full fileName.
    size_t cut = sourceName.find(kQuickScripts);
    if (cut != std::string::npos) {
        sourceName = sourceName.substr(cut + kQuickScripts.size());
    }

    bool ok = false;
    {
        v8::HandleScope hs(_isolate);
        v8::Local<v8::Context> context = _context.Get(_isolate);
        // V8 makes its own copy of the text; the caller's bytes go to it as they are.
        v8::Local<v8::String> source;
        v8::Local<v8::String> name;
        // The limit is checked first so that the cast to int cannot overflow; a longer text fails
        // like one that does not compile.
        if (length <= static_cast<long>(v8::String::kMaxLength) &&
            v8::String::NewFromUtf8(_isolate, script, v8::NewStringType::kNormal, static_cast<int>(length))
                .ToLocal(&source) &&
            v8::String::NewFromUtf8(_isolate, sourceName.c_str(), v8::NewStringType::kNormal).ToLocal(&name)) {
            v8::ScriptOrigin origin(_isolate, name);
            v8::Local<v8::Script> compiled;
            // No try-catch of this method covers compilation, so a syntax error goes to V8's
            // message listener by itself and only makes ok stay false here.
            if (v8::Script::Compile(context, source, &origin).ToLocal(&compiled)) {
                v8::Local<v8::Message> caught;
                bool hasCaught = false;
                {
                    v8::TryCatch tryCatch(_isolate);
                    v8::Local<v8::Value> result;
                    ok = compiled->Run(context).ToLocal(&result);
                    if (ok && ret != nullptr && !result->IsUndefined()) {
                        internal::jsToSeValue(_isolate, result, ret);
                    }
                    hasCaught = tryCatch.HasCaught();
                    // The message handle lives in the scope opened at the top of this block, so it
                    // can still be used after the try-catch has ended.
                    caught = tryCatch.Message();
                }
                // Reported outside the try-catch, so that an error thrown by the script's
                // __errorHandler is itself uncaught and reaches the message callback.
                if (hasCaught) {
                    fprintf(stderr, "ScriptEngine::evalString catch exception:\n");
                    if (!caught.IsEmpty()) {
                        // Called by hand because V8 does not tell the message listener about an
                        // exception that a try-catch has caught.
                        onMessageCallback(caught, v8::Undefined(_isolate));
                    }
                }
            }
        }
    }
    if (!ok) {
        fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", fileName);
    }
    return ok;
}

bool ScriptEngine::runScript(const std::string& path, Value* ret) {
    // The bytes of a script that is there, as read (no string to fill first), go straight to
    // the compiler; the string reader reports what is missing.
    if (_fileOperationDelegate.onGetDataFromFile && _fileOperationDelegate.onIsFileExist &&
        _fileOperationDelegate.onIsFileExist(path)) {
        bool ran = false;
        bool read = false;
        // The lambda writes to locals of this method, so the delegate must call it before
        // returning. If it is not called, or gets no bytes, the script counts as empty and the
        // string reader is not tried.
        _fileOperationDelegate.onGetDataFromFile(path, [&](const uint8_t* bytes, size_t length) {
            if (bytes == nullptr || length == 0) return;
            read = true;
            ran = evalString(reinterpret_cast<const char*>(bytes), static_cast<long>(length), ret, path.c_str());
        });
        if (!read) {
            fprintf(stderr, "ScriptEngine::runScript script %s, buffer is empty!\n", path.c_str());
        }
        return ran;
    }
    std::string text;
    if (_fileOperationDelegate.onGetStringFromFile) {
        text = _fileOperationDelegate.onGetStringFromFile(path);
    }
    if (text.empty()) {
        fprintf(stderr, "ScriptEngine::runScript script %s, buffer is empty!\n", path.c_str());
        return false;
    }
    // The size is passed, so a zero byte in the text does not cut the script short.
    return evalString(text.c_str(), static_cast<long>(text.size()), ret, path.c_str());
}

void ScriptEngine::setFileOperationDelegate(const FileOperationDelegate& delegate) {
    _fileOperationDelegate = delegate;
}

void ScriptEngine::setExceptionCallback(const ExceptionCallback& cb) {
    _exceptionCallback = cb;
}

// A second slot beside the one of setExceptionCallback(), not a replacement;
// callExceptionCallback() calls both.
void ScriptEngine::setJSExceptionCallback(const ExceptionCallback& cb) {
    _jsExceptionCallback = cb;
}

// Common exit for script errors, promise events, fatal errors and sendLog(). Either callback may
// be unset. The strings belong to the caller, so a callback that keeps them needs a copy.
void ScriptEngine::callExceptionCallback(const char* location, const char* message, const char* stack) {
    if (_exceptionCallback) {
        _exceptionCallback(location, message, stack);
    }
    if (_jsExceptionCallback) {
        _jsExceptionCallback(location, message, stack);
    }
}

// Travels the path of the error callbacks, with "custom log" as location, the tag as message and
// the text in place of the stack.
void ScriptEngine::sendLog(const std::string& tag, const std::string& text) {
    callExceptionCallback("custom log", tag.c_str(), text.c_str());
}

// Empty when the engine is not running, and also when no script is on the stack, as there are then
// no frames to write.
std::string ScriptEngine::getCurrentStackTrace() {
    if (!_isValid) {
        return std::string();
    }
    v8::HandleScope hs(_isolate);
    v8::Local<v8::StackTrace> trace =
        v8::StackTrace::CurrentStackTrace(_isolate, static_cast<int>(__jsbStackFrameLimit), v8::StackTrace::kOverview);
    return stackTraceToString(_isolate, trace);
}

// The counts logged at the end may still include objects just collected, since the native callback
// of a collection can run later, from pumpMessageLoop().
void ScriptEngine::garbageCollect() {
    printf("GC begin ..., (js->native map) size: %d, all objects: %d\n", static_cast<int>(NativePtrToObjectMap::size()),
           Object::getLiveObjectCount());
    fflush(stdout);
    if (_gcFunc != nullptr) {
        _gcFunc->call(EmptyValueArray, nullptr);
    } else if (_isolate != nullptr) {
        _isolate->ContextDisposedNotification();
        // The deadline is an absolute time in seconds on the platform's clock, so this allows up
        // to one second of work.
        _isolate->IdleNotificationDeadline(_platform->MonotonicallyIncreasingTime() + 1.0);
        _isolate->LowMemoryNotification();
    }
    printf("GC end ..., (js->native map) size: %d, all objects: %d\n", static_cast<int>(NativePtrToObjectMap::size()),
           Object::getLiveObjectCount());
    fflush(stdout);
}

void ScriptEngine::pumpMessageLoop() {
    if (_isolate == nullptr || !isEngineThread()) {
        return;
    }
    // Runs the waiting tasks one by one, including those that a task adds, and stops when the
    // queue is empty instead of waiting for more.
    while (v8::platform::PumpMessageLoop(_platform, _isolate, v8::platform::MessageLoopBehavior::kDoNotWait)) {
    }
}

// An empty handle when no engine is running. The caller needs a handle scope of its own, or the
// handle stays in the engine's outermost scope until cleanup().
v8::Local<v8::Context> ScriptEngine::_getContext() const {
    if (_isolate == nullptr || _context.IsEmpty()) {
        return v8::Local<v8::Context>();
    }
    return _context.Get(_isolate);
}

void ScriptEngine::privateDataFinalize(void* privateData) {
    auto* record = static_cast<internal::PrivateData*>(privateData);
    if (record == nullptr) {
        return;
    }
    // The hook comes first, while record and holder both exist. The holder is then copied out,
    // because free() ends the record, and its reference is given back last, as that may delete it.
    // Using free() means records must be allocated with malloc or its kin.
    Object::nativeObjectFinalizeHook(record->nativePtr);
    Object* holder = record->holder;
    free(record);
    holder->decRef();
}

void ScriptEngine::onFatalErrorCallback(const char* location, const char* message) {
    std::string text = std::string("[FATAL ERROR] location: ") + location + ", message: " + message + "\n";
    // Written and flushed before the callbacks, so the text is out even if one of them does not
    // return.
    fputs(text.c_str(), stderr);
    fflush(stderr);
    getInstance()->callExceptionCallback(location, message, "(no stack information)");
}

void ScriptEngine::onOOMErrorCallback(const char* location, bool isHeapOom) {
    std::string detail = std::string("is heap out of memory: ") + (isHeapOom ? "true" : "false");
    std::string text = std::string("[OOM ERROR] location: ") + location + ", " + detail + "\n";
    fputs(text.c_str(), stderr);
    fflush(stderr);
    getInstance()->callExceptionCallback(location, detail.c_str(), "(no stack information)");
    // Nothing of the engine may run any more, destructors and exit handlers included.
    fflush(nullptr);
    // _exit() does not flush stdio buffers, so the fflush(nullptr) before it saves output still
    // waiting.
    _exit(kOutOfMemoryExitCode);
}

// Reached from V8 for uncaught errors and from evalString() for those it caught. Prints the error,
// tells the native callbacks, then calls the script's __errorHandler if there is one.
void ScriptEngine::onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> data) {
    ScriptEngine* thiz = getInstance();
    v8::Isolate* isolate = thiz->_isolate;
    if (isolate == nullptr || message.IsEmpty()) {
        return;
    }
    v8::HandleScope hs(isolate);

    Value msgVal;
    internal::jsToSeValue(isolate, message->Get(), &msgVal);
    v8::ScriptOrigin origin = message->GetScriptOrigin();
    Value resourceNameVal;
    internal::jsToSeValue(isolate, origin.ResourceName(), &resourceNameVal);
    // Where the error is: its line (from 1) and column (from 1); 0 for both when V8 cannot tell,
    // as for an error without a script.
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    int32_t lineNumber = 0;
    int32_t columnNumber = 0;
    if (!context.IsEmpty()) {
        lineNumber = std::max(message->GetLineNumber(context).FromMaybe(0), 0);
        // V8 counts columns from 0, so start column 4 is reported as 5, and the fallback of -1
        // becomes 0.
        columnNumber = lineNumber > 0 ? std::max(message->GetStartColumn(context).FromMaybe(-1) + 1, 0) : 0;
    }
    Value line(lineNumber);
    Value column(columnNumber);

    // Built as name:line:column, for example "main.js:12:5".
    std::string location = resourceNameVal.toStringForce() + ":" + line.toStringForce() + ":" + column.toStringForce();
    const std::string msgText = msgVal.toStringForce();
    std::string errorStr = msgText + ", location: " + location;
    std::string stack = stackTraceToString(isolate, message->GetStackTrace());
    if (!stack.empty()) {
        // With no line of its own the error is located by its stack. This changes what the
        // callbacks receive; the printed text already holds the original location.
        if (line.toInt32() == 0) {
            location = "(see stack)";
        }
        errorStr += "\nSTACK:\n" + stack;
    }
    fprintf(stderr, "ERROR: %s\n", errorStr.c_str());
    fflush(stderr);

    thiz->callExceptionCallback(location.c_str(), msgText.c_str(), stack.c_str());

    // True when the handler itself threw and its error has come back here. The native callbacks
    // above have been told of it; calling the handler again could recurse without end.
    if (thiz->_isErrorHandlerWorking) {
        fprintf(stderr, "ERROR: __errorHandler has exception\n");
        fflush(stderr);
        return;
    }
    thiz->_isErrorHandlerWorking = true;
    Value errorHandler;
    if (thiz->_globalObj != nullptr && thiz->_globalObj->getProperty("__errorHandler", &errorHandler) &&
        errorHandler.isObject() && errorHandler.toObject()->isFunction()) {
        ValueArray args;
        // The script handler gets name, line, message and stack, in that order; the column is not
        // passed.
        args.push_back(resourceNameVal);
        args.push_back(line);
        args.push_back(msgVal);
        args.push_back(Value(stack));
        errorHandler.toObject()->call(args, thiz->_globalObj);
    }
    thiz->_isErrorHandlerWorking = false;
}

void ScriptEngine::onPromiseRejectCallback(v8::PromiseRejectMessage msg) {
    ScriptEngine* thiz = getInstance();
    v8::Isolate* isolate = thiz->_isolate;
    if (isolate == nullptr) {
        return;
    }
    v8::HandleScope hs(isolate);
    const char* eventName;
    // Compared as plain numbers in the order of V8's events, with the default for a value outside
    // 0 to 3.
    switch (static_cast<int>(msg.GetEvent())) {
        case 0:
            eventName = "unhandledRejectedPromise";
            break;
        case 1:
            eventName = "handlerAddedAfterPromiseRejected";
            break;
        case 2:
            eventName = "rejectAfterPromiseResolved";
            break;
        case 3:
            eventName = "resolveAfterPromiseResolved";
            break;
        default:
            eventName = "[invalidatePromiseEvent]";
            break;
    }
    std::string text;
    v8::Local<v8::Value> value = msg.GetValue();
    // Some events carry no value; the text then begins with the stack trace heading.
    if (!value.IsEmpty()) {
        // A value whose conversion throws (a symbol, a throwing toString) is left out.
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::String> str;
        if (value->ToString(isolate->GetCurrentContext()).ToLocal(&str)) {
            text += toUtf8(isolate, str) + "\n";
        }
    }
    text += "stacktrace: \n";
    text += thiz->getCurrentStackTrace() + "\n";
    // The location is left empty and the event's name takes the place of the message, so a
    // callback can tell promise events apart by it.
    thiz->callExceptionCallback("", eventName, text.c_str());
}

} // namespace se
