// Assembler base: the shared dirty word and the custom world matrix.
#include "renderer/scene/PMAssemblerBase.h"

#include "base/PMLog.h"
#include "jswrapper/SeApi.h"
#include "math/Mat4.h"

namespace pellum2d {
namespace renderer {

// Manages what an assembler holds besides its geometry: a script array whose first word carries
// the dirty bits, and an owned matrix. setDirty keeps the array rooted and referenced while
// _dirtyFlag points into its memory. The destructor gives up both.
AssemblerBase::AssemblerBase() = default;

AssemblerBase::~AssemblerBase() {
    setDirty(nullptr);
    clearCustomWorldMatirx();
}

bool AssemblerBase::setDirty(se::Object* typedArray) {
    if (typedArray == _dirty) {
        return true;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    if (typedArray != nullptr) {
        if (!typedArray->isTypedArray() || !typedArray->getTypedArrayData(&data, &length) || length < 4 ||
            reinterpret_cast<uintptr_t>(data) % 4 != 0) {
            log("AssemblerBase::setDirty: the dirty word needs a typed array of at least 4 aligned bytes");
            return false;
        }
    }
    // Reached only after the new array has passed its checks, so a refusal leaves the old one
    // working.
    if (_dirty != nullptr) {
        _dirty->unroot();
        _dirty->decRef();
    }
    _dirty = typedArray;
    _dirtyFlag = reinterpret_cast<uint32_t*>(data);
    _dirtyLen = length;
    if (_dirty != nullptr) {
        _dirty->root();
        _dirty->incRef();
    }
    return true;
}

void AssemblerBase::setCustomWorldMatrix(const Mat4& matrix) {
    // Allocated once and then overwritten, so the pointer from getCustomWorldMatrix stays the same
    // until the matrix is cleared.
    if (_customWorldMat == nullptr) {
        _customWorldMat = new Mat4();
    }
    _customWorldMat->set(matrix);
}

void AssemblerBase::clearCustomWorldMatirx() {
    delete _customWorldMat;
    _customWorldMat = nullptr;
}

} // namespace renderer
} // namespace pellum2d
