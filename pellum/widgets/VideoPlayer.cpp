// The video player: its source, listeners, visibility and frame hand-over to textures.
#include "widgets/VideoPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/PMLog.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/PMFileUtils.h"
#include "renderer/gfx/PMTexture2D.h"
#include "widgets/linux/VideoViewWrapper.h"

namespace pellum2d {

namespace {

// Indexed by the number of an EventType, so the order here must match that enum, and onPlayEvent's
// range check ends at its last value. Listeners are looked up by these exact spellings, "stoped"
// included; a changed one would no longer find its listener.
const char* const kEventNames[] = {"play", "pause", "stoped", "ended", "loadedmetadata", "click", "suspend"};

// Falls back to 1 when there is no application, no view or no positive factor, so toPoints never
// divides by zero.
float contentScaleFactor()
{
    Application* app = Application::getInstance();
    PMEAGLView* view = app ? app->getView() : nullptr;
    return view && view->getContentScaleFactor() > 0 ? view->getContentScaleFactor() : 1;
}

// Pixels to whole points, truncated toward zero; what lies beyond int32 (a script may give any
// number) is clamped rather than converted.
int32_t toPoints(float pixels, float scale)
{
    const double points = std::trunc(static_cast<double>(pixels) / scale);
    // Tested before the clamp: NaN compares false with both bounds, so clamp would hand it on, and
    // converting it to an integer is undefined.
    if (std::isnan(points)) return 0;
    return static_cast<int32_t>(std::clamp(points, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

} // namespace

VideoPlayer::VideoPlayer()
{
    _videoView = new VideoViewWrapper(this);
}

VideoPlayer::~VideoPlayer()
{
    delete _videoView;
}

void VideoPlayer::setURL(const std::string& url)
{
    if (url.find("://") != std::string::npos) {
        _videoURL = url;
        _videoSource = 1;
    } else {
        // A file that is not found leaves _videoURL empty, which turns play, pause, stop and
        // seekTo into no-ops until a source is set again. The empty path still goes to the view
        // below, in place of the old source.
        _videoURL = FileUtils::getInstance()->fullPathForFilename(url);
        _videoSource = 0;
        if (_videoURL.empty() && !url.empty()) log("video: %s is not found", url.c_str());
    }
    // The copy the last getFrame pointed at goes with the old source.
    _frameData = nullptr;
    _videoView->setURL(_videoSource, _videoURL);
}

void VideoPlayer::play()
{
    // _isVisible starts false, so setVisible(true) has to come first. A call made while hidden is
    // dropped, not remembered here.
    if (!_videoURL.empty() && _isVisible) _videoView->play();
}

void VideoPlayer::pause()
{
    if (!_videoURL.empty()) _videoView->pause();
}

void VideoPlayer::stop()
{
    if (!_videoURL.empty()) _videoView->stop();
}

void VideoPlayer::seekTo(float seconds)
{
    if (_videoURL.empty()) return;
    // A time of whole 600ths of a second, rounded toward zero.
    const double units = std::trunc(static_cast<double>(seconds) * 600.0);
    // For example, 1.2345 seconds is 740.7 units, cut to 740, so the seek goes to about 1.2333
    // seconds.
    _videoView->seekTo(units / 600.0);
}

float VideoPlayer::currentTime() const
{
    return _videoView->currentTime();
}

float VideoPlayer::duration() const
{
    return _videoView->duration();
}

void VideoPlayer::setVisible(bool visible)
{
    _isVisible = visible;
    _videoView->setVisible(visible);
}

void VideoPlayer::setFrame(float x, float y, float width, float height)
{
    const float scale = contentScaleFactor();
    // Each value is cut on its own, so edges can move: at scale 2, x = 3 and width = 3 become 1
    // and 1, a right edge at 2 points instead of 3.
    _videoView->setFrame(toPoints(x, scale), toPoints(y, scale), toPoints(width, scale), toPoints(height, scale));
}

void VideoPlayer::setFullScreenEnabled(bool enabled)
{
    _videoView->setFullScreenEnabled(enabled);
}

void VideoPlayer::setKeepAspectRatioEnabled(bool enabled)
{
    // The field starts false, so a first call with false never reaches the view.
    if (_keepAspectRatioEnabled == enabled) return;
    _keepAspectRatioEnabled = enabled;
    _videoView->setKeepRatioEnabled(enabled);
}

bool VideoPlayer::isKeepAspectRatioEnabled() const
{
    return _keepAspectRatioEnabled;
}

void VideoPlayer::addEventListener(const std::string& name, const std::function<void()>& callback)
{
    _eventCallback[name] = callback;
}

void VideoPlayer::onPlayEvent(int event)
{
    if (event < 0 || event > static_cast<int>(EventType::READY_TO_PLAY)) return;
    auto found = _eventCallback.find(kEventNames[event]);
    if (found == _eventCallback.end() || !found->second) return;
    // The listener may replace itself or destroy this player.
    std::function<void()> listener = found->second;
    // Nothing may touch a member after this call, as the player may be gone; the local copy keeps
    // the running callable alive.
    listener();
}

void VideoPlayer::setShowRawFrame(bool show) const
{
    _videoView->setShowRaw(show);
}

void VideoPlayer::getFrame()
{
    // The pointer is borrowed from the view and not freed here; setURL clears it, so getFrame must
    // be called again after a change of source before anything can be uploaded.
    _frameData = _videoView->getFrame();
}

int VideoPlayer::getFrameWidth() const
{
    return _videoView->getFrameWidth();
}

int VideoPlayer::getFrameHeight() const
{
    return _videoView->getFrameHeight();
}

int VideoPlayer::getVideoTexDataSize() const
{
    return _videoView->getFrameDataSize();
}

void VideoPlayer::pushFrameDataToTexture2D(renderer::Texture* texture) const
{
    if (!texture) {
        printf("Can't find texture!\n");
        return;
    }
    if (!_frameData || getFrameWidth() < 1 || getFrameHeight() < 1 || !_videoView->copyFinished()) return;
    // The static_cast to Texture2D below has no check of its own and relies on this test.
    if (texture->getTarget() != GL_TEXTURE_2D) {
        log("VideoPlayer::pushFrameDataToTexture2D: the texture is not a 2D texture");
        return;
    }
    renderer::Texture::SubImageOption option;
    option.x = 0;
    option.y = 0;
    // This is the row length with padding: rows of 7936 bytes upload as 1984 pixels, even if fewer
    // of them show picture.
    option.width = static_cast<uint16_t>(getFrameWidth());
    option.height = static_cast<uint16_t>(getFrameHeight());
    option.data = _frameData;
    option.level = 0;
    option.flipY = false;
    option.premultiplyAlpha = false;
    // The upload is checked against the copy's real size.
    option.length = static_cast<uint32_t>(getVideoTexDataSize());
    static_cast<renderer::Texture2D*>(texture)->updateSubImage(option);
}

} // namespace pellum2d
