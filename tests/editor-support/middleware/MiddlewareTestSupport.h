// Shared by the middleware tests: a started script engine for the typed-array tests, GPU
// buffer read-back, and a middleware object that records what the manager asks of it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor-support/middleware/IMiddleware.h"
#include "jswrapper/SeApi.h"

namespace middlewaretest {

// Starts the script engine for each test and cleans it up after.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The number a snippet evaluates to.
    double evalNumber(const std::string& code);

    se::ScriptEngine* engine = nullptr;
};

// The first length bytes of a GL buffer object, read through a mapping.
std::vector<uint8_t> readBuffer(unsigned target, unsigned handle, size_t length);

// Appends "<name>.update" and "<name>.render" to a shared log; hooks run inside the calls.
class RecordingMiddleware : public pellum2d::middleware::IMiddleware {
public:
    RecordingMiddleware(std::string name, std::vector<std::string>* log, uint32_t order = 0)
        : _name(std::move(name)), _log(log), _order(order)
    {
    }
    void update(float) override
    {
        _log->push_back(_name + ".update");
        if (onUpdate) onUpdate();
    }
    void render(float) override
    {
        _log->push_back(_name + ".render");
        if (onRender) onRender();
    }
    uint32_t getRenderOrder() const override { return _order; }
    void setRenderOrder(uint32_t order) { _order = order; }

    std::function<void()> onUpdate;
    std::function<void()> onRender;

private:
    std::string _name;
    std::vector<std::string>* _log;
    uint32_t _order;
};

} // namespace middlewaretest
