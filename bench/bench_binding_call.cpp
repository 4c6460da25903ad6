// Cost of one bound call through the se layer against a raw V8 FunctionTemplate callback doing
// the same argument checks and conversions, both called from the same script loop on the same
// receiver. The headline case passes three numbers and returns a number on a plain object (as
// sys.localStorage is one); also printed: no arguments on a class instance, and one string.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

se::Class* __jsb_bench_Target_class = nullptr;
// Only the address matters: registerBench stores it as the private data of the script object
// target, so nativeThisObject() is non-null in js_bench_Target_noop. It has static storage, so the
// pointer stays valid for as long as the script object can exist.
int __target = 0;

// Writes no return value: the result says only whether the receiver carries a native pointer, so
// the case measures the bare call and receiver lookup.
bool js_bench_Target_noop(se::State& s) {
    return s.nativeThisObject() != nullptr;
}
SE_BIND_FUNC(js_bench_Target_noop)

bool js_bench_add3(se::State& s) {
    const auto& args = s.args();
    // The count is tested first, so the short-circuit keeps the index accesses within the array
    // when a script passes too few arguments.
    if (args.size() != 3 || !args[0].isNumber() || !args[1].isNumber() || !args[2].isNumber()) {
        return false;
    }
    // runSeAdd3 feeds the sum back in as the third argument: the first call gives 0 + 2.5 + 0 =
    // 2.5 and the second 1 + 2.5 + 2.5 = 6.
    s.rval().setNumber(args[0].toNumber() + args[1].toNumber() + args[2].toNumber());
    return true;
}
SE_BIND_FUNC(js_bench_add3)

bool js_bench_length(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1 || !args[0].isString()) {
        return false;
    }
    // The size counts bytes of the converted string, not script characters; the benchmark's word
    // is plain ASCII, so both are 27.
    s.rval().setNumber(static_cast<double>(args[0].toString().size()));
    return true;
}
SE_BIND_FUNC(js_bench_length)

void rawNoop(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The same receiver check as a bound method: an instance of the template's class.
    benchmark::DoNotOptimize(info.This()->InternalFieldCount());
}

void rawAdd3(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Same tests in the same order as js_bench_add3. Returning without setting a value leaves
    // undefined as the script's result.
    if (info.Length() != 3 || !info[0]->IsNumber() || !info[1]->IsNumber() || !info[2]->IsNumber()) {
        return;
    }
    // As() only casts the handle and converts nothing, so it relies on the IsNumber() tests above.
    info.GetReturnValue().Set(info[0].As<v8::Number>()->Value() + info[1].As<v8::Number>()->Value() +
                              info[2].As<v8::Number>()->Value());
}

void rawLength(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() != 1 || !info[0]->IsString()) {
        return;
    }
    // Utf8Value converts into a buffer of its own, which is released on return; the std::string
    // below adds the copy that a native function taking a string would work on. Passing the length
    // keeps embedded zero characters.
    v8::String::Utf8Value text(info.GetIsolate(), info[0]);
    const std::string copy(*text, static_cast<size_t>(text.length()));
    info.GetReturnValue().Set(static_cast<double>(copy.size()));
}

// A function made from a FunctionTemplate, as raw V8 embedders define one, on a script object.
void setRawFunction(se::Object* target, const char* name, v8::FunctionCallback callback) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    // The local handles made below are released when this scope ends; the function itself lives on
    // as a property of target.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Function> func;
    // If no function can be made, target is left without the property.
    if (!v8::FunctionTemplate::New(isolate, callback)->GetFunction(context).ToLocal(&func)) {
        return;
    }
    v8::Local<v8::String> key = v8::String::NewFromUtf8(isolate, name).ToLocalChecked();
    target->_getJSObject()->Set(context, key, func).FromMaybe(false);
}

// Sets up two receivers: target, an instance of a bound class with native private data, and plain,
// a script object without a class. Each carries the se and the raw variant side by side, so a pair
// of loops differs only in the function called.
bool registerBench(se::Object* global) {
    auto* cls = se::Class::create("Target", global, nullptr, nullptr);
    cls->defineFunction("noop", js_bench_Target_noopRegistry);
    cls->defineFunction("rawNoop", rawNoop);
    // Both functions are defined before install(), and the instance is created after it, so target
    // gets noop and rawNoop from the class.
    cls->install();
    __jsb_bench_Target_class = cls;
    se::HandleObject obj(se::Object::createObjectWithClass(cls));
    obj->setPrivateData(&__target);
    // The handle gives up its hold at the end of this function; from then on the global property
    // keeps the object reachable for the script loops.
    global->setProperty("target", se::Value(obj.get()));

    se::HandleObject plain(se::Object::createPlainObject());
    plain->defineFunction("add3", js_bench_add3Registry);
    plain->defineFunction("length", js_bench_lengthRegistry);
    setRawFunction(plain.get(), "rawAdd3", rawAdd3);
    setRawFunction(plain.get(), "rawLength", rawLength);
    global->setProperty("plain", se::Value(plain.get()));

    // The pieces join into one line of script without line breaks, so the statement that declares
    // word needs its semicolon. The functions become globals, which runLoop finds by name. The
    // loops with a result add it up and return it, so the calls have a visible use.
    se::ScriptEngine::getInstance()->evalString(
        "function runSeNoop(n) { for (var i = 0; i < n; ++i) target.noop(); }"
        "function runRawNoop(n) { for (var i = 0; i < n; ++i) target.rawNoop(); }"
        "function runSeAdd3(n) { var t = 0; for (var i = 0; i < n; ++i) t += plain.add3(i, 2.5, t); return t; }"
        "function runRawAdd3(n) { var t = 0; for (var i = 0; i < n; ++i) t += plain.rawAdd3(i, 2.5, t); return t; }"
        "var word = 'localStorage-key-0123456789';"
        "function runSeLength(n) { var t = 0; for (var i = 0; i < n; ++i) t += plain.length(word); return t; }"
        "function runRawLength(n) { var t = 0; for (var i = 0; i < n; ++i) t += plain.rawLength(word); return t; }");
    return true;
}

// One benchmark iteration enters the script once and makes this many calls there, so the cost of
// entering from C++ is spread over 10,000 calls.
constexpr int kCallsPerIteration = 10000;

void runLoop(benchmark::State& state, const char* func) {
    se::Value fn;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(func, &fn);
    // Also catches a script that failed to evaluate in registerBench, since its functions are then
    // absent from the global object.
    if (!fn.isObject()) {
        state.SkipWithError("script function missing");
        return;
    }
    // Built once outside the timed loop, so that making the argument list is not measured.
    se::ValueArray args{se::Value(kCallsPerIteration)};
    for (auto _ : state) {
        fn.toObject()->call(args, nullptr);
    }
    // Items are single bound calls, not script loops: 500 iterations report 5,000,000 items.
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_SeAdd3Plain(benchmark::State& state) { runLoop(state, "runSeAdd3"); }
void BM_RawAdd3Plain(benchmark::State& state) { runLoop(state, "runRawAdd3"); }
void BM_SeNoopInstance(benchmark::State& state) { runLoop(state, "runSeNoop"); }
void BM_RawNoopInstance(benchmark::State& state) { runLoop(state, "runRawNoop"); }
void BM_SeOneString(benchmark::State& state) { runLoop(state, "runSeLength"); }
void BM_RawOneString(benchmark::State& state) { runLoop(state, "runRawLength"); }

// main passes these function names as strings to BenchRatio, so a renamed case has to be renamed
// there too.
BENCHMARK(BM_SeAdd3Plain)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_RawAdd3Plain)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_SeNoopInstance)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_RawNoopInstance)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_SeOneString)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_RawOneString)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Has to come before start(): the functions that runLoop looks up exist only once
    // registerBench has run.
    engine->addRegisterCallback(registerBench);
    if (!engine->start()) {
        fprintf(stderr, "bench_binding_call: the script engine did not start\n");
        return 1;
    }
    using pellum2d::bench::BenchRatio;
    using pellum2d::bench::Clock;
    BenchRatio ratio("bench_binding_call", "BM_SeAdd3Plain", "BM_RawAdd3Plain");
    ratio.run();
    ratio.printRatio("no arguments on a class instance, se / raw (target at most 1.2)", "BM_SeNoopInstance",
                     "BM_RawNoopInstance", Clock::Cpu);
    ratio.printRatio("one string argument, se / raw", "BM_SeOneString", "BM_RawOneString", Clock::Cpu);
    engine->cleanup();
    return ratio.finish();
}
