// Cost of one bound call through the se layer against a raw V8 FunctionTemplate callback, both
// called from the same script loop on the same receiver.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchRatio.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

se::Class* __jsb_bench_Target_class = nullptr;
int __target = 0;

bool js_bench_Target_noop(se::State& s) {
    return true;
}
SE_BIND_FUNC(js_bench_Target_noop)

void rawNoop(const v8::FunctionCallbackInfo<v8::Value>& info) {}

bool registerBench(se::Object* global) {
    auto* cls = se::Class::create("Target", global, nullptr, nullptr);
    cls->defineFunction("noop", js_bench_Target_noopRegistry);
    cls->defineFunction("rawNoop", rawNoop);
    cls->install();
    __jsb_bench_Target_class = cls;
    se::HandleObject obj(se::Object::createObjectWithClass(cls));
    obj->setPrivateData(&__target);
    global->setProperty("target", se::Value(obj.get()));
    se::ScriptEngine::getInstance()->evalString(
        "function runSe(n) { for (var i = 0; i < n; ++i) target.noop(); }"
        "function runRaw(n) { for (var i = 0; i < n; ++i) target.rawNoop(); }");
    return true;
}

constexpr int kCallsPerIteration = 10000;

void runLoop(benchmark::State& state, const char* func) {
    se::Value fn;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(func, &fn);
    se::ValueArray args{se::Value(kCallsPerIteration)};
    for (auto _ : state) {
        fn.toObject()->call(args, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_SeBoundCall(benchmark::State& state) {
    runLoop(state, "runSe");
}
BENCHMARK(BM_SeBoundCall)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

void BM_RawV8Callback(benchmark::State& state) {
    runLoop(state, "runRaw");
}
BENCHMARK(BM_RawV8Callback)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback(registerBench);
    if (!engine->start()) {
        fprintf(stderr, "bench_binding_call: the script engine did not start\n");
        return 1;
    }
    pellum2d::bench::BenchRatio ratio("bench_binding_call", "BM_SeBoundCall", "BM_RawV8Callback");
    ratio.run();
    engine->cleanup();
    return ratio.finish();
}
