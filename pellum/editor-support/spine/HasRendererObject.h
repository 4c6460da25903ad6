// A slot for the engine's own data (textures, render data, listeners) on runtime objects; the
// runtime never looks inside it.
#pragma once

namespace spine {

typedef void (*DisposeRendererObject)(void* rendererObject);

class HasRendererObject {
public:
    HasRendererObject() : _rendererObject(nullptr), _dispose(nullptr) {}

    virtual ~HasRendererObject()
    {
        if (_dispose && _rendererObject) _dispose(_rendererObject);
    }

    void* getRendererObject() { return _rendererObject; }
    // Tells what kind of object the engine stored: each kind comes with its own dispose function.
    DisposeRendererObject getRendererObjectDispose() const { return _dispose; }

    void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr)
    {
        if (_dispose && _rendererObject && _rendererObject != rendererObject) _dispose(_rendererObject);
        _rendererObject = rendererObject;
        _dispose = dispose;
    }

private:
    void* _rendererObject;
    DisposeRendererObject _dispose;
};

} // namespace spine
