// The one application object: creates the GL view, the shared scheduler, the script engine,
// the event state and the frame driver, and answers the platform queries scripts make
// (language, platform, system version, screen scale, URLs, clipboard, frame rate). The game's
// application delegate derives from it and supplies applicationDidFinishLaunching.
#pragma once

#include <memory>
#include <string>

#include "math/Vec2.h"

namespace pellum2d {

class PMEAGLView;
class MainLoop;
class RenderTexture;
class Scheduler;

class Application {
public:
    enum class PixelFormat { RGB565 = 1, RGBA8 = 2 };
    // 0 none; 1-3 24-bit depth; 4-5 depth 24 + stencil 8; 6 packed depth/stencil.
    enum class DepthFormat { NONE = 0, DEPTH_COMPONENT16 = 1, DEPTH_COMPONENT24 = 2, DEPTH_COMPONENT32F = 3,
                             DEPTH24_STENCIL8 = 4, DEPTH32F_STENCIL8 = 5, STENCIL_INDEX8 = 6 };
    enum class LanguageType {
        ENGLISH = 0, CHINESE, FRENCH, ITALIAN, GERMAN, SPANISH, DUTCH, RUSSIAN, KOREAN, JAPANESE, HUNGARIAN,
        PORTUGUESE, ARABIC, NORWEGIAN, POLISH, TURKISH, UKRAINIAN, ROMANIAN, BULGARIAN,
    };
    enum class Platform { WINDOWS = 0, LINUX = 1, MAC = 2, ANDROIDOS = 3, IPHONE = 4, IPAD = 5 };

    Application(const std::string& name, int width, int height);
    virtual ~Application();

    virtual bool applicationDidFinishLaunching() { return true; }
    virtual void onPause() {}
    virtual void onResume() {}
    virtual void onCreateView(PixelFormat& pixelFormat, DepthFormat& depthFormat, int& multisamplingCount);

    static Application* getInstance() { return _instance; }

    void start();
    void restart();
    // Deletes the application and ends the process with status 0.
    [[noreturn]] void end();

    void setPreferredFramesPerSecond(int fps);
    void updateViewSize(int width, int height);
    const Vec2& getViewSize() const { return _drawableSize; }
    int getMainFBO() const { return _mainFramebuffer; }
    void setMultitouch(bool enabled);
    bool isMultitouch() const { return _multiTouchEnabled; }
    bool isRenderTextureEnabled() const { return _renderTextureEnabled; }

    std::string getCurrentLanguageCode() const;
    LanguageType getCurrentLanguage() const;
    Platform getPlatform() const;
    std::string getSystemVersion();
    float getScreenScale() const;
    void openURL(const std::string& url);
    void copyTextToClipboard(const std::string& text);

    PMEAGLView* getView() const { return _view; }
    MainLoop* getMainLoop() const { return _mainLoop; }
    RenderTexture* getRenderTexture() const { return _renderTexture; }

    // The language number of a language code such as "pt-BR" (0 for languages not listed).
    static LanguageType languageFromCode(const std::string& code);

    static Application* _instance;
    static std::shared_ptr<Scheduler> _scheduler;

protected:
    PMEAGLView* _view = nullptr;
    MainLoop* _mainLoop = nullptr;
    RenderTexture* _renderTexture = nullptr;
    int _fps = 60;
    int _mainFramebuffer = 0;
    bool _multiTouchEnabled = false;
    bool _renderTextureEnabled = false;
    Vec2 _drawableSize;

    friend class MainLoop;
};

// An off-screen colour target drawn back as a full-view quad. The application never enables
// this path; the object only keeps its GL names and state save/restore.
class RenderTexture {
public:
    RenderTexture(int width, int height);
    ~RenderTexture();

    void prepare();
    void draw();
    void recordPreviousGLStates(bool useVAO);
    void resetPreviousGLStates(bool useVAO) const;

private:
    struct AttributeRecord {
        int enabled = 0, size = 0, type = 0, normalized = 0, stride = 0, buffer = 0;
        void* pointer = nullptr;
    };
    unsigned int _texture = 0;
    int _targetFBO = -1;
    unsigned int _fbo = 0, _vbo = 0, _ebo = 0, _vao = 0;
    unsigned int _renderbuffers[2] = {0, 0};
    unsigned int _program = 0;
    int _positionLocation = -1, _texCoordLocation = -1, _samplerLocation = -1;
    int _textureWidth = 0, _textureHeight = 0;
    float _width = 0, _height = 0;

    int _prevArrayBuffer = 0, _prevElementBuffer = 0;
    AttributeRecord _prevAttributes[2];
    unsigned char _prevColorMask[4] = {1, 1, 1, 1};
    bool _prevDepthTest = false, _prevBlend = false, _prevCullFace = false, _prevStencilTest = false,
         _prevScissorTest = false;
    int _prevProgram = 0, _prevTexture = 0;
};

} // namespace pellum2d
