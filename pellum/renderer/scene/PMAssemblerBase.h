// AssemblerBase: the root of every assembler, the per-node object that turns a node's render
// data into geometry for the model batcher. It holds a dirty word shared with the script (a
// typed array), the use-model flag, an optional custom world matrix and the hooks the node
// walk calls before (handle) and after (postHandle) a node's children.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/PMRef.h"

namespace se {
class Object;
}

namespace pellum2d {

class Mat4;

namespace renderer {

class NodeProxy;
class ModelBatcher;
class Scene;

class alignas(64) AssemblerBase : public Ref {
public:
    enum DirtyFlag : uint32_t {
        DIRTY_OPACITY = 1 << 0,
        DIRTY_VERTICES = 1 << 1,
    };

    AssemblerBase();
    ~AssemblerBase() override;

    virtual void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {}
    virtual void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {}
    virtual void reset() {}

    // Shares the script's dirty word: the first 32 bits of a typed array of at least 4 bytes.
    // Null lets go of the held array. False, keeping the held one, for anything else.
    bool setDirty(se::Object* typedArray);
    bool isDirty(uint32_t flag) const { return _dirtyFlag != nullptr && (*_dirtyFlag & flag) != 0; }
    void disableDirty(uint32_t flag)
    {
        if (_dirtyFlag != nullptr) {
            *_dirtyFlag &= ~flag;
        }
    }
    void enableDirty(uint32_t flag)
    {
        if (_dirtyFlag != nullptr) {
            *_dirtyFlag |= flag;
        }
    }

    void setUseModel(bool useModel) { _useModel = useModel; }
    bool getUseModel() const { return _useModel; }

    void setCustomWorldMatrix(const Mat4& matrix);
    void clearCustomWorldMatirx();
    const Mat4* getCustomWorldMatrix() const { return _customWorldMat; }

protected:
    // The flag and the word the batcher reads for every piece come first (the flag fits beside
    // the reference count); the object is aligned to a cache line.
    bool _useModel = false;
    uint32_t* _dirtyFlag = nullptr;
    se::Object* _dirty = nullptr;
    size_t _dirtyLen = 0;
    Mat4* _customWorldMat = nullptr;
};

} // namespace renderer
} // namespace pellum2d
