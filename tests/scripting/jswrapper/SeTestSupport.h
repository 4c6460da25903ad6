// Shared fixture for the se layer tests: starts the engine with a small bound class family
// (Sprite, BigSprite, Point) and cleans it up after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PMRef.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace setest {

// A Ref-derived native with a name and a value.
class Sprite : public pellum2d::Ref {
public:
    explicit Sprite(std::string name) : _name(std::move(name)) { ++liveCount; }
    ~Sprite() override { --liveCount; }
    std::string _name;
    int _value = 0;
    static int liveCount;
};

class BigSprite : public Sprite {
public:
    using Sprite::Sprite;
};

// A plain native (no Ref): owned by its script object only when a script constructor made it.
struct Point {
    Point() { ++liveCount; }
    ~Point() { --liveCount; }
    double x = 0;
    static int liveCount;
};

struct Record {
    int finalized = 0;
    int finalizedWhileCollecting = 0;
};
extern Record record;
// Native object handed out by Sprite.getShared(), always the same pointer.
extern Sprite* sharedSprite;

bool registerTestClasses(se::Object* global);

struct ExceptionReport {
    std::string location, message, stack;
};

class SeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Evaluates and returns the result as text ("<failed>" when evaluation failed).
    std::string run(const std::string& code, const char* fileName = "test.js");

    se::ScriptEngine* engine = nullptr;
    std::vector<ExceptionReport> reports;
};

} // namespace setest
