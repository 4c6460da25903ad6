// jsb.dumpNativePtrToSeObjectMap: the begin and end lines with the map sizes, and one line per
// mapped native object, sorted by class name without regard to letter case.
#include "ScriptTestEnv.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_natives[4];

bool registerDumpClasses(se::Object* global) {
    // Installed in an order that differs from the sorted one; "alpha2" has "Alpha" as a prefix,
    // and "Gamma" sorts before "beta" only when case counts.
    const char* names[] = {"beta", "alpha2", "Alpha", "Gamma"};
    for (int i = 0; i < 4; ++i) {
        se::Class* cls = se::Class::create(names[i], global, nullptr, nullptr);
        cls->install();
        se::Object* obj = se::Object::createObjectWithClass(cls);
        obj->setPrivateData(&g_natives[i]);  // the map entry owns the creation reference
        global->setProperty((std::string("keep_") + names[i]).c_str(), se::Value(obj));
    }
    return true;
}

class DumpNativeMapTest : public pellum2d::test::ScriptEngineTest {
protected:
    void addRegistrations(se::ScriptEngine* engine) override { engine->addRegisterCallback(registerDumpClasses); }
};

TEST_F(DumpNativeMapTest, ListsEveryEntrySortedByClassNameIgnoringCase) {
    const size_t total = se::NativePtrToObjectMap::size();
    auto printed = pellum2d::test::capture([&] { eval("jsb.dumpNativePtrToSeObjectMap()"); });
    const std::string& out = printed.out;

    const std::string begin = ">>> total: " + std::to_string(total) + ", Dump (native -> jsobj) map begin\n";
    const std::string end = ">>> total: " + std::to_string(total) + ", nonRefMap: " +
                            std::to_string(se::NonRefNativePtrCreatedByCtorMap::size()) +
                            ", Dump (native -> jsobj) map end\n";
    size_t beginAt = out.find(begin);
    size_t endAt = out.find(end);
    ASSERT_NE(beginAt, std::string::npos) << out;
    ASSERT_NE(endAt, std::string::npos) << out;

    char line[64];
    std::vector<size_t> at;
    for (const auto& entry : {std::make_pair("Alpha", 2), std::make_pair("alpha2", 1), std::make_pair("beta", 0),
                              std::make_pair("Gamma", 3)}) {
        snprintf(line, sizeof(line), "\n%s: %p\n", entry.first, static_cast<void*>(&g_natives[entry.second]));
        at.push_back(out.find(line));
        EXPECT_NE(at.back(), std::string::npos) << line << out;
    }
    EXPECT_LT(beginAt, at[0]);
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
    EXPECT_LT(at[2], at[3]);
    EXPECT_LT(at[3], endAt);
}

} // namespace
