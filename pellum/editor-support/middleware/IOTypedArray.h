// An IOBuffer whose memory is a script typed array, so that scripts read what native code
// wrote without a copy. The array is rooted while held; a pooled one comes from and goes back
// to the TypedArrayPool. Main thread only, with the script engine running.
#pragma once

#include "editor-support/middleware/IOBuffer.h"
#include "jswrapper/SeApi.h"

namespace pellum2d {
namespace middleware {

class IOTypedArray : public IOBuffer {
public:
    IOTypedArray(se::Object::TypedArrayType type, size_t size, bool pooled = false);
    ~IOTypedArray() override;

    void resize(size_t newSize, bool needCopy) override;

    // The script typed array over this buffer's memory (null when none could be made).
    se::Object* getTypeArray() const { return _scriptArray; }

private:
    se::Object* obtainArray(size_t size) const;
    void giveBack(se::Object* arr, size_t size) const;

    se::Object::TypedArrayType _elementType = se::Object::TypedArrayType::NONE;
    se::Object* _scriptArray = nullptr;
    bool _pooled = false;
};

} // namespace middleware
} // namespace pellum2d
