// The one view of the game: owns the GL context, the view's framebuffer with its colour and
// optional depth/stencil (and multisampling) renderbuffers, presents each frame, and turns
// the host's touches into touch events of at most ten slots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/PMRef.h"

namespace pellum2d {

class GLContextLinux;

// The colour formats a view can be created with.
enum class ViewColorFormat { RGB565, RGBA8 };

// One touch as the host reports it: an identity that stays the same from began to ended, and
// the position in the view's coordinates (points).
struct HostTouch {
    long id = 0;
    float x = 0, y = 0;
};

class PMEAGLView : public Ref {
public:
    // Frame in points; the drawable is the frame times the screen scale.
    static PMEAGLView* viewWithFrame(float x, float y, float width, float height, ViewColorFormat pixelFormat,
                                     unsigned int depthFormat, bool preserveBackbuffer, void* sharegroup,
                                     bool multiSampling, unsigned int numberOfSamples);
    ~PMEAGLView() override;

    bool setupGLContext();
    bool createFrameBuffer();
    bool createAndAttachColorBuffer();
    bool createAndAttachDepthBuffer();
    void layoutSubviews();
    void swapBuffers();

    bool isReady() const { return _isReady; }
    GLContextLinux* getContext() const { return _context.get(); }
    void setPreventTouchEvent(bool prevent) { _needToPreventTouch = prevent; }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }

    void touchesBegan(const std::vector<HostTouch>& touches);
    void touchesMoved(const std::vector<HostTouch>& touches);
    void touchesEnded(const std::vector<HostTouch>& touches);
    void touchesCancelled(const std::vector<HostTouch>& touches);

    // A new frame in points (the host resized the screen); lays the view out again.
    void setFrameSize(float width, float height);
    float getWidth() const { return _width; }     // points
    float getHeight() const { return _height; }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    int getDrawableWidth() const { return _backingWidth; }
    int getDrawableHeight() const { return _backingHeight; }
    unsigned int getDefaultFramebuffer() const { return _defaultFramebuffer; }
    unsigned int getPixelFormat() const { return _pixelformat; }
    unsigned int getDepthFormat() const { return _depthFormat; }

    // The last presented frame, top row first, RGBA8. False without a framebuffer.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);

private:
    PMEAGLView() = default;
    bool initWithFrame(float x, float y, float width, float height, ViewColorFormat pixelFormat,
                       unsigned int depthFormat, bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                       unsigned int numberOfSamples);
    int findSlot(long touchId) const;
    void dispatchTouches(const std::vector<HostTouch>& touches, int type, bool freeSlots);

    std::unique_ptr<GLContextLinux> _context;
    unsigned int _defaultFramebuffer = 0, _defaultColorBuffer = 0, _defaultDepthBuffer = 0;
    bool _multisampling = false;
    unsigned int _requestedSamples = 0;
    unsigned int _msaaFramebuffer = 0, _msaaColorBuffer = 0, _msaaDepthBuffer = 0;
    ViewColorFormat _pixelformatString = ViewColorFormat::RGB565;
    unsigned int _pixelformat = 0;
    unsigned int _depthFormat = 0;
    bool _preserveBackbuffer = false;
    bool _discardFramebufferSupported = true;
    void* _sharegroup = nullptr;
    uint32_t _touchIds = 0;
    long _touches[10] = {};
    bool _touchUsed[10] = {};
    bool _isReady = false;
    bool _needToPreventTouch = false;
    bool _multipleTouchEnabled = false;
    bool _clearedOnce = false;

    float _x = 0, _y = 0, _width = 0, _height = 0;
    float _contentScaleFactor = 1;
    int _backingWidth = 0, _backingHeight = 0;
};

} // namespace pellum2d
