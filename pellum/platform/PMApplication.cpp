// The application object and the off-screen render texture.
#include "platform/PMApplication.h"

#include <GLES3/gl3.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "audio/AudioEngine.h"
#include "base/PMAsyncTaskPool.h"
#include "base/PMLog.h"
#include "base/PMMacros.h"
#include "base/PMScheduler.h"
#include "jswrapper/SeApi.h"
#include "network/PMNetworkThreads.h"
#include "platform/PMEAGLView.h"
#include "platform/PMEventDispatcher.h"
#include "platform/PMMainLoop.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"
#include "platform/linux/PMUrlOpener.h"
#include "renderer/gfx/PMConfiguration.h"

namespace pellum2d {

// Builds the program's services in one constructor, in dependency order, and takes them down again
// in the destructor. The GL view supplies the main framebuffer name, and size changes are stored
// in _drawableSize before they go out as resize events. Frames begin only when start posts the
// main loop's firstStart to the run loop; restart stops that loop and posts again, and end
// destroys the object and exits. RenderTexture brackets its one draw with a save and a restore of
// GL state.
Application* Application::_instance = nullptr;
std::shared_ptr<Scheduler> Application::_scheduler;

namespace {

// Maps a DepthFormat number to the GL constant the view is created with. The 16-bit and 32-bit
// float depth requests (1 and 3) get the same 24-bit buffer as 2. NONE and unlisted numbers give
// 0.
unsigned int depthFormatToGL(int depthFormat)
{
    switch (depthFormat) {
    case 1: case 2: case 3: return 0x81A6;   // GL_DEPTH_COMPONENT24_OES
    case 4: case 5: return 0x88F0;           // GL_DEPTH24_STENCIL8_OES
    case 6: return 0x84F9;                   // GL_DEPTH_STENCIL_OES
    default: return 0;
    }
}

} // namespace

// The steps depend on one another: the scheduler exists before the task pool receives it, the view
// before its context and framebuffer are queried, and the event dispatcher is initialised before
// the first resize event goes out.
Application::Application(const std::string& name, int width, int height)
{
    _instance = this;
    _scheduler = std::make_shared<Scheduler>();
    // Finished pool tasks (hot-update unpacking) come back to the main thread through it.
    AsyncTaskPool::setScheduler(_scheduler);

    PixelFormat pixelFormat = PixelFormat::RGB565;
    DepthFormat depthFormat = DepthFormat::DEPTH24_STENCIL8;
    int multisamplingCount = 0;
    onCreateView(pixelFormat, depthFormat, multisamplingCount);
    ViewColorFormat colorFormat = ViewColorFormat::RGB565;
    if (pixelFormat == PixelFormat::RGBA8) {
        colorFormat = ViewColorFormat::RGBA8;
    } else if (pixelFormat != PixelFormat::RGB565) {
        log("Unsupported pixel format is set, iOS only support RGB565 or RGBA8. Change to use RGB565");
    }
    // The size arrives in pixels and the view takes it divided by the scale: 1280 pixels at scale
    // 2 make 640 units. A zero or negative host scale counts as 1, which also avoids a division by
    // zero.
    float scale = Host::get().screenScale > 0 ? Host::get().screenScale : 1;
    _view = PMEAGLView::viewWithFrame(0, 0, width / scale, height / scale, colorFormat,
                                      depthFormatToGL(static_cast<int>(depthFormat)), false, nullptr,
                                      multisamplingCount != 0, static_cast<unsigned int>(multisamplingCount));
    _view->setMultipleTouchEnabled(_multiTouchEnabled);
    _view->retain();

    // Without a context _mainFramebuffer stays 0; with one it holds the framebuffer left bound
    // after the view was created, which getMainFBO returns.
    if (_view->getContext()) {
        Configuration::getInstance();
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        _mainFramebuffer = framebuffer;
    }
    _renderTexture = new RenderTexture(width, height);
    se::ScriptEngine::getInstance();
    EventDispatcher::init();
    _mainLoop = new MainLoop(this);
    _drawableSize = Vec2(static_cast<float>(width), static_cast<float>(height));
    EventDispatcher::dispatchResizeEvent(width, height);
}

Application::~Application()
{
    AudioEngine::end();
    EventDispatcher::destroy();
    se::ScriptEngine::destroyInstance();
    // The process ends after this: no thread of ours may still run when the exit handlers
    // unload what it uses (libcurl, OpenSSL). The script engine went first, so that nothing
    // asks for new work.
    network::stopNetworkThreads();
    AsyncTaskPool::destroyInstance();
    if (_mainLoop) {
        _mainLoop->stopMainLoop();
        _mainLoop->release();
        _mainLoop = nullptr;
    }
    PM_SAFE_RELEASE_NULL(_view);
    delete _renderTexture;
    _renderTexture = nullptr;
    // A newer Application may have replaced _instance; its pointer must then survive this
    // destructor.
    if (_instance == this) _instance = nullptr;
}

void Application::onCreateView(PixelFormat& pixelFormat, DepthFormat& depthFormat, int& multisamplingCount)
{
    pixelFormat = PixelFormat::RGB565;
    depthFormat = DepthFormat::DEPTH24_STENCIL8;
    multisamplingCount = 0;
}

void Application::start()
{
    if (!_mainLoop) return;
    MainLoop* mainLoop = _mainLoop;
    PMEAGLView* view = _view;
    // The closure holds plain pointers and takes no reference, so the main loop and the view must
    // still exist when the run loop gets to it.
    RunLoop::getInstance()->post([mainLoop, view] { mainLoop->firstStart(view); });
}

void Application::restart()
{
    if (!_mainLoop) return;
    _mainLoop->stopMainLoop();
    start();
}

void Application::end()
{
    // The virtual destructor runs the derived class's teardown first. No member may be touched
    // after this line.
    delete this;
    std::exit(0);
}

void Application::setPreferredFramesPerSecond(int fps)
{
    if (_mainLoop) _mainLoop->setPreferredFPS(fps);
}

void Application::updateViewSize(int width, int height)
{
    // Stored before the event goes out, so that a listener calling getViewSize during the dispatch
    // reads the new size.
    _drawableSize = Vec2(static_cast<float>(width), static_cast<float>(height));
    EventDispatcher::dispatchResizeEvent(width, height);
}

void Application::setMultitouch(bool enabled)
{
    if (enabled == _multiTouchEnabled) return;
    _multiTouchEnabled = enabled;
    if (_view) _view->setMultipleTouchEnabled(enabled);
}

// With LANGUAGE unset and LANG=pt_BR.UTF-8 the encoding is cut off and the underscore becomes a
// hyphen, giving "pt-BR". LANGUAGE=de_DE:en gives "de-DE".
std::string Application::getCurrentLanguageCode() const
{
    // The user's first preferred language: LANGUAGE's first entry, else the locale.
    std::string code;
    const char* language = getenv("LANGUAGE");
    if (language && *language) {
        code = language;
        code = code.substr(0, code.find(':'));
    }
    // Also reached when LANGUAGE starts with a colon, as its first entry is then empty. The names
    // are tried in the order of precedence POSIX gives them, and an empty variable counts as
    // unset.
    if (code.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = getenv(name);
            if (value && *value) {
                code = value;
                break;
            }
        }
    }
    code = code.substr(0, code.find('.'));
    code = code.substr(0, code.find('@'));
    // Tested after the suffixes are cut, so that C.UTF-8 also ends up as "en".
    if (code.empty() || code == "C" || code == "POSIX") return "en";
    for (char& c : code)
        if (c == '_') c = '-';
    return code;
}

// Only the part before the first hyphen is compared, so "zh-Hant-TW" matches "zh". The comparison
// is case-sensitive, and a code without a match gives ENGLISH.
Application::LanguageType Application::languageFromCode(const std::string& code)
{
    std::string language = code.substr(0, code.find('-'));
    static const struct { const char* code; LanguageType type; } table[] = {
        {"zh", LanguageType::CHINESE}, {"en", LanguageType::ENGLISH}, {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN}, {"de", LanguageType::GERMAN}, {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH}, {"ru", LanguageType::RUSSIAN}, {"ko", LanguageType::KOREAN},
        {"ja", LanguageType::JAPANESE}, {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
        {"ar", LanguageType::ARABIC}, {"nb", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
        {"tr", LanguageType::TURKISH}, {"uk", LanguageType::UKRAINIAN}, {"ro", LanguageType::ROMANIAN},
        {"bg", LanguageType::BULGARIAN},
    };
    for (auto& entry : table)
        if (language == entry.code) return entry.type;
    return LanguageType::ENGLISH;
}

Application::LanguageType Application::getCurrentLanguage() const
{
    return languageFromCode(getCurrentLanguageCode());
}

Application::Platform Application::getPlatform() const
{
    return Host::get().isTablet ? Platform::IPAD : Platform::IPHONE;
}

std::string Application::getSystemVersion()
{
    struct utsname name {};
    // The version is the kernel release that uname reports; a failed call gives an empty string.
    if (uname(&name) != 0) return "";
    return name.release;
}

float Application::getScreenScale() const
{
    return _view ? _view->getContentScaleFactor() : Host::get().screenScale;
}

void Application::openURL(const std::string& url)
{
    // The host keeps every request for whoever drives it.
    Host::get().openedURLs.push_back(url);
    // Only web and mail links go to the desktop, and never through a shell: the URL is one
    // argument of the opener, so no text in it can run anything.
    std::string scheme = url.substr(0, url.find(':'));
    // URL schemes ignore case, so "HTTPS:" must match too. The cast to unsigned char is needed
    // because tolower is undefined for most negative char values.
    for (char& c : scheme) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // Without a colon, substr returned the whole text, so a bare "http" would pass the scheme
    // test; the find check rejects it.
    if (url.find(':') == std::string::npos || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
        log("Application: not opening %s: only http, https and mailto URLs are opened", url.c_str());
        return;
    }
    UrlOpener::getInstance()->open(url);
}

void Application::copyTextToClipboard(const std::string& text)
{
    Host::get().clipboard = text;
}

RenderTexture::RenderTexture(int width, int height)
    : _width(static_cast<float>(width)), _height(static_cast<float>(height))
{
}

RenderTexture::~RenderTexture()
{
    // Zero marks a GL name that was never created. Skipping those means an unused object makes no
    // GL call here, so it can be destroyed without a context.
    if (_texture) glDeleteTextures(1, &_texture);
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_vbo) glDeleteBuffers(1, &_vbo);
    if (_ebo) glDeleteBuffers(1, &_ebo);
    if (_vao) glDeleteVertexArrays(1, &_vao);
    for (unsigned int& rb : _renderbuffers)
        if (rb) glDeleteRenderbuffers(1, &rb);
    if (_program) glDeleteProgram(_program);
}

void RenderTexture::prepare()
{
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glViewport(0, 0, _textureWidth, _textureHeight);
}

void RenderTexture::draw()
{
    // Vertex-array objects are core in OpenGL ES 3, the only version with this path.
    const bool useVAO = true;
    recordPreviousGLStates(useVAO);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_targetFBO));
    glViewport(0, 0, static_cast<GLsizei>(_width), static_cast<GLsizei>(_height));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glUseProgram(_program);
    // Points the sampler at unit 0, where the texture was just bound. glUniform1i acts on the
    // current program, so it has to follow glUseProgram.
    glUniform1i(_samplerLocation, 0);
    glBindVertexArray(_vao);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    resetPreviousGLStates(useVAO);
}

void RenderTexture::recordPreviousGLStates(bool useVAO)
{
    // A vertex array object holds the attribute setup and the element buffer binding itself, so
    // with one in use the caller's are not disturbed and need no copy.
    if (!useVAO) {
        for (int i = 0; i < 2; ++i) {
            AttributeRecord& r = _prevAttributes[i];
            GLuint index = static_cast<GLuint>(i == 0 ? _positionLocation : _texCoordLocation);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &r.enabled);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &r.size);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &r.type);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &r.normalized);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &r.stride);
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &r.buffer);
            glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &r.pointer);
        }
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &_prevArrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &_prevElementBuffer);
    }
    // The 2D texture query answers for the active unit, so unit 0 must be selected before it.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &_prevTexture);
    glGetBooleanv(GL_COLOR_WRITEMASK, _prevColorMask);
    _prevDepthTest = glIsEnabled(GL_DEPTH_TEST);
    _prevBlend = glIsEnabled(GL_BLEND);
    _prevCullFace = glIsEnabled(GL_CULL_FACE);
    _prevStencilTest = glIsEnabled(GL_STENCIL_TEST);
    _prevScissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_CURRENT_PROGRAM, &_prevProgram);
}

void RenderTexture::resetPreviousGLStates(bool useVAO) const
{
    glUseProgram(static_cast<GLuint>(_prevProgram));
    if (useVAO) {
        glBindVertexArray(0);
    } else {
        for (int i = 0; i < 2; ++i) {
            const AttributeRecord& r = _prevAttributes[i];
            GLuint index = static_cast<GLuint>(i == 0 ? _positionLocation : _texCoordLocation);
            // glVertexAttribPointer ties the attribute to the buffer bound at that moment, so each
            // one's own buffer is bound first and the general binding is restored only after the
            // loop.
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(r.buffer));
            glVertexAttribPointer(index, r.size, static_cast<GLenum>(r.type), static_cast<GLboolean>(r.normalized),
                                  r.stride, r.pointer);
        }
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(_prevArrayBuffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(_prevElementBuffer));
    }
    glColorMask(_prevColorMask[0], _prevColorMask[1], _prevColorMask[2], _prevColorMask[3]);
    // draw turned all five switches off, so only those that were on before need a call.
    if (_prevDepthTest) glEnable(GL_DEPTH_TEST);
    if (_prevBlend) glEnable(GL_BLEND);
    if (_prevCullFace) glEnable(GL_CULL_FACE);
    if (_prevStencilTest) glEnable(GL_STENCIL_TEST);
    if (_prevScissorTest) glEnable(GL_SCISSOR_TEST);
    if (_prevTexture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(_prevTexture));
    }
}

} // namespace pellum2d
