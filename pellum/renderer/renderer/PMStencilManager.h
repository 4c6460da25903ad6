// Nested masks on the stencil buffer, one bit per level (level 1 is bit 0). The mask assembler
// steps it through clear, write and test for each mask; every batch the batcher closes takes the
// current step's stencil state with it into its model, and the renderer draws the model's passes
// with that state. (Effects are shared by many batches of a frame, and models are drawn after the
// walk: a state written into the shared passes would hold only the last step's.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/gfx/PMGfxDefine.h"

namespace pellum2d {
namespace renderer {

class EffectVariant;
class Pass;

// The stencil state one batch is drawn with.
struct StencilState {
    enum class Mode : uint8_t {
        // Outside any mask step: each pass's own stencil state.
        PASS = 0,
        // After the last mask: stencil test off.
        OFF = 1,
        // A mask step: the values below on both faces of every pass.
        SET = 2,
    };
    Mode mode = Mode::PASS;
    ComparisonFunc func = ComparisonFunc::ALWAYS;
    uint32_t ref = 0;
    uint8_t readMask = 0xFF;
    StencilOp failOp = StencilOp::KEEP;
    uint8_t writeMask = 0xFF;

    // Writes the state into the pass (OFF switches its stencil test off when it is on; PASS
    // leaves it as it is).
    void applyTo(Pass* pass) const;
};

class StencilManager {
public:
    enum class Stage : uint8_t {
        OFF = 0,
        CLEARING = 1,
        WRITING_MASK = 2,
        TESTING = 3,
    };

    // Created on first use, never destroyed.
    static StencilManager* getInstance();

    void reset();
    // A level beyond the stencil's 8 bits is refused (false), and logged when `report` is set:
    // it has no bit of its own. Its clear and mask geometry then draw nothing, and its exitMask
    // only undoes the refusal.
    bool pushMask(bool inverted, bool report = true);
    void clear();
    void enterLevel();
    void enableMask();
    void exitMask();
    // The current step's stencil state.
    StencilState getState() const;
    // Writes the current step's stencil state into every pass of effect.
    void handleEffect(EffectVariant* effect);

    Stage getStage() const { return _stage; }
    size_t getLevelCount() const { return _maskStack.size(); }

private:
    StencilManager() = default;

    static StencilManager* _instance;

    int32_t _maxLevel = 8;
    std::vector<bool> _maskStack;
    Stage _stage = Stage::OFF;
    // Pushes refused for want of a bit, still waiting for their exitMask.
    int32_t _refusedLevels = 0;
};

} // namespace renderer
} // namespace pellum2d
