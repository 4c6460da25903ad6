// Nested masks on the stencil buffer, one bit per level (level 1 is bit 0). The mask assembler
// steps it through clear, write and test for each mask; the batcher asks it to write the current
// step's stencil state into the passes of every batch it closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellum2d {
namespace renderer {

class EffectVariant;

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
    // A level beyond the stencil's 8 bits is refused and logged: it has no bit of its own. Its
    // clear and mask geometry then draw nothing, and its exitMask only undoes the refusal.
    void pushMask(bool inverted);
    void clear();
    void enterLevel();
    void enableMask();
    void exitMask();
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
