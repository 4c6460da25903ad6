// The video player's platform side: controller, state, frame copies, events, and the view.
#include "widgets/linux/VideoViewWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "platform/PMApplication.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/VideoPlayer.h"
#include "widgets/WidgetURL.h"
#include "widgets/linux/PMVideoPlayback.h"
#include "widgets/linux/PMWidgetHost.h"

namespace pellum2d {

// The player view in a game window: the current frame drawn over a black ground, fitted with
// its aspect ratio kept or stretched over the rectangle. A view made transparent is taken off
// the screen (a child window cannot be seen through), while frames keep coming.
class VideoOverlayView {
public:
    // The player is borrowed and must outlive this view, as both the poller and onDraw read from
    // it.
    VideoOverlayView(const GtkLibrary* gtk, VideoPlayback* player) : _gtk(gtk), _player(player), _window(gtk)
    {
        const widgets::GameContextScope keep;
        _area = gtk->gtk_drawing_area_new();
        gtk->gtk_container_add(GTK_CONTAINER(_window.window()), _area);
        // GTK keeps the raw this pointer; the connection ends when the overlay window is destroyed
        // and takes the area with it.
        gtk->g_signal_connect_data(_area, "draw", G_CALLBACK(onDraw), this, nullptr, static_cast<GConnectFlags>(0));
        // Frames are noticed by polling on the main thread: a serial other than the one last
        // painted asks for a redraw, and goes on asking until onDraw has noted it.
        _pollerId = RunLoop::getInstance()->addPoller([this] {
            const uint64_t serial = _player->frameSerial();
            if (serial != _drawnSerial && _window.isShown()) _gtk->gtk_widget_queue_draw(_area);
        });
    }

    // The poller goes first because its lambda uses this, the player and the area; the window is
    // destroyed after this body, as a member.
    ~VideoOverlayView() { RunLoop::getInstance()->removePoller(_pollerId); }

    void setFrame(int left, int top, int width, int height)
    {
        _window.setFrame(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                         static_cast<float>(height));
    }
    void setHidden(bool hidden)
    {
        _hidden = hidden;
        update();
    }
    void setOpacity(float opacity)
    {
        _opacity = opacity;
        update();
    }
    void setKeepAspect(bool keep)
    {
        _keepAspect = keep;
        // A paused video brings no new frame, so the redraw is asked for here.
        _gtk->gtk_widget_queue_draw(_area);
    }
    // Called once the source is ready; until then the window stays off the screen whatever the
    // other settings say.
    void addToGameView()
    {
        _added = true;
        update();
    }

private:
    // All three conditions must hold: setHidden(false) before addToGameView() still shows nothing.
    // Opacity acts as a switch, so 0.5 looks the same as 1.
    void update() { _window.setShown(_added && !_hidden && _opacity > 0); }

    static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto* self = static_cast<VideoOverlayView*>(data);
        const GtkLibrary* gtk = self->_gtk;
        const double areaWidth = gtk->gtk_widget_get_allocated_width(widget);
        const double areaHeight = gtk->gtk_widget_get_allocated_height(widget);
        // Painted before the frame, the black fills the bars beside a fitted picture, and the
        // whole area while there is no frame to read.
        gtk->cairo_set_source_rgb(cr, 0, 0, 0);
        gtk->cairo_rectangle(cr, 0, 0, areaWidth, areaHeight);
        gtk->cairo_fill(cr);
        // Noted before the frame is read: if a newer one arrives in between, the cost is one
        // redraw too many. Noted afterwards, its serial could be taken for a frame that was never
        // painted.
        self->_drawnSerial = self->_player->frameSerial();
        self->_player->readFrame([&](const VideoFrame& frame) {
            // Cairo's 32-bit pixels are B, G, R, A in memory: the frame is drawn as it is.
            cairo_surface_t* surface = gtk->cairo_image_surface_create_for_data(
                const_cast<unsigned char*>(frame.pixels.data()), CAIRO_FORMAT_ARGB32, frame.width, frame.height,
                frame.bytesPerRow);
            double scaleX = areaWidth / frame.width;
            double scaleY = areaHeight / frame.height;
            // The smaller factor fits both sides. A 1920x1080 frame in an 800x800 area has factors
            // 0.417 and 0.741; 0.417 gives a picture of 800x450, and the translation below leaves
            // bars of 175 above and below it.
            if (self->_keepAspect) scaleX = scaleY = std::min(scaleX, scaleY);
            gtk->cairo_save(cr);
            // Moved before scaled, so that the offset counts in units of the area and not of the
            // frame.
            gtk->cairo_translate(cr, (areaWidth - frame.width * scaleX) / 2, (areaHeight - frame.height * scaleY) / 2);
            gtk->cairo_scale(cr, scaleX, scaleY);
            gtk->cairo_set_source_surface(cr, surface, 0, 0);
            gtk->cairo_paint(cr);
            gtk->cairo_restore(cr);
            // The surface borrows the frame's pixels without copying them, so it must go before
            // this callback returns; the restore above has already dropped the context's own hold
            // on it.
            gtk->cairo_surface_destroy(surface);
        });
        return TRUE;
    }

    const GtkLibrary* _gtk;
    VideoPlayback* _player;
    widgets::OverlayWindow _window;
    GtkWidget* _area = nullptr;
    int _pollerId = 0;
    uint64_t _drawnSerial = 0;
    bool _added = false;
    bool _hidden = false;
    float _opacity = 1;
    bool _keepAspect = true;
};

// What belongs to one source; setURL replaces it whole. The player is made first and then the view
// that draws from it, and the destructor lets them go in the reverse order.
struct VideoViewWrapper::PlayerController {
    std::unique_ptr<VideoPlayback> player;
    // In a game window only; made before the player, which it draws, and freed after it.
    std::unique_ptr<VideoOverlayView> view;
    // While set, what the decoder thread reports reaches the wrapper.
    std::shared_ptr<char> listening;

    ~PlayerController()
    {
        // The view draws from the player: it goes first.
        view.reset();
        player.reset();
    }
};

VideoViewWrapper::VideoViewWrapper(VideoPlayer* player) : _videoPlayer(player), _alive(std::make_shared<char>(0)) {}

VideoViewWrapper::~VideoViewWrapper()
{
    _videoPixels.clear();
    // Cleared before cleanup(), whose stop() would otherwise send an event to a player that is
    // being destroyed.
    _videoPlayer = nullptr;
    cleanup();
}

void VideoViewWrapper::setURL(int source, const std::string& url)
{
    clearBuffers();
    // Raised before cleanup(), which compares it around the stop. If this call makes it 5 and a
    // listener of the stop sets another source, it becomes 6, and cleanup() returns false.
    ++_sourcesSet;
    // On false this object may already be destroyed, so nothing of it may be touched.
    if (!cleanup()) return;
    initPlayerController();
    _url = url;
    // Local videos come from the game's folders only; addresses over http and https.
    std::string location;
    bool network = false;
    // Schemes in any letter case, as URL parsers read them.
    const std::string address = source == 1 ? widgets::withLowerCaseScheme(url) : url;
    const std::string scheme = source == 1 ? widgets::urlScheme(address) : "";
    // Kind 0 is taken as a path as it stands, with no scheme looked for.
    if (source == 0) {
        location = url;
    } else if (scheme == "http" || scheme == "https") {
        location = address;
        network = true;
    } else if (scheme == "file") {
        if (!widgets::pathFromFileURL(address, &location)) location.clear();
    } else {
        log("video: %s is refused: only files and http and https addresses are played", url.c_str());
    }
    // Plain paths and file: addresses meet the same folder test here. A refused source leaves the
    // location empty, and the player is still made with it.
    if (!network && !location.empty() && !widgets::isInGameFolders(location)) {
        log("video: %s is refused: it is not a file of the game's folders", url.c_str());
        location.clear();
    }
    // Must come before the weak copy below: taken earlier, that copy would be empty and each
    // report would be dropped.
    registerPlayerEventListener();
    PlayerController* controller = _playerController.get();
    std::weak_ptr<char> listening = controller->listening;
    std::weak_ptr<Scheduler> scheduler = Application::_scheduler;
    // The decoder thread's reports, brought to the main thread for as long as this controller
    // listens.
    auto post = [this, listening, scheduler](std::function<void(VideoViewWrapper*)> handle) {
        if (auto target = scheduler.lock()) {
            // The token is tested when the report runs on the main thread, not when it is posted.
            // A report still queued when its source is replaced or the wrapper destroyed finds the
            // token expired and never touches this.
            target->performFunctionInPellumThread([this, listening, handle] {
                if (!listening.expired()) handle(this);
            });
        }
    };
    VideoPlayback::Callbacks callbacks;
    callbacks.ready = [post] { post([](VideoViewWrapper* w) { w->statusReady(); }); };
    callbacks.failed = [post](const std::string& why) { post([why](VideoViewWrapper* w) { w->statusFailed(why); }); };
    callbacks.ended = [post] { post([](VideoViewWrapper* w) { w->videoFinished(); }); };
    controller->player = std::make_unique<VideoPlayback>(location, network, callbacks);
    // Headless, GTK is not started for a video and there is no view; frames are then had through
    // getFrame().
    if (const GtkLibrary* gtk = widgets::gameWindowId() != 0 ? widgets::startGtk() : nullptr) {
        controller->view = std::make_unique<VideoOverlayView>(gtk, controller->player.get());
        // The new view needs the stored rectangle now, because setFrame() ignores a call that
        // repeats the same values.
        controller->view->setFrame(_left, _top, _width, _height);
        controller->view->setKeepAspect(_keepRatioEnabled);
    }
}

void VideoViewWrapper::initPlayerController()
{
    _playerController = std::make_unique<PlayerController>();
    showPlaybackControls(false);
    // Left at STOPPED by the previous source, the state would make stop() return at once for the
    // new one.
    _state = State::IDLE;
    _frameWidth = 0;
    _frameHeight = 0;
    _frameDataSize = 0;
    _frameBitCount = 1;
    _videoPixels.clear();
    _finishCopy = false;
}

void VideoViewWrapper::clearBuffers()
{
    _videoPixels.clear();
    // clear() alone keeps the capacity; this asks for the memory back. Pointers handed out by
    // getFrame() are invalid from here on.
    _videoPixels.shrink_to_fit();
}

bool VideoViewWrapper::cleanup()
{
    // Kept in locals, since the members cannot be read once a listener has destroyed the wrapper.
    std::weak_ptr<char> alive = _alive;
    const uint64_t generation = _sourcesSet;
    stop();
    // What the stop's listeners did stands: a destroyed player, or a source they set meanwhile.
    if (alive.expired() || generation != _sourcesSet) return false;
    // The token goes before the controller, so that what the decoder thread reports while the
    // player is torn down is ignored.
    removePlayerEventListener();
    _playerController.reset();
    return true;
}

void VideoViewWrapper::registerPlayerEventListener()
{
    if (_playerController) _playerController->listening = std::make_shared<char>(0);
}

void VideoViewWrapper::removePlayerEventListener()
{
    if (_playerController) _playerController->listening.reset();
}

void VideoViewWrapper::send(int event)
{
    // The listener runs inside this call and may destroy the wrapper: callers either send last or
    // check _alive afterwards.
    if (_videoPlayer) _videoPlayer->onPlayEvent(event);
}

void VideoViewWrapper::statusReady()
{
    addPlayerControllerSubView();
    std::weak_ptr<char> alive = _alive;
    send(static_cast<int>(VideoPlayer::EventType::META_LOADED));
    if (alive.expired()) return;
    send(static_cast<int>(VideoPlayer::EventType::READY_TO_PLAY));
}

void VideoViewWrapper::statusFailed(const std::string& why)
{
    log("Failed to load video");
    log("video: %s: %s", _url.c_str(), why.c_str());
}

void VideoViewWrapper::videoFinished()
{
    if (!_videoPlayer) return;
    std::weak_ptr<char> alive = _alive;
    send(static_cast<int>(VideoPlayer::EventType::COMPLETED));
    if (alive.expired()) return;
    _state = State::COMPLETED;
    if (_playerController && _playerController->player) _playerController->player->seek(0);
}

void VideoViewWrapper::addPlayerControllerSubView()
{
    if (_playerController && _playerController->view) _playerController->view->addToGameView();
}

// The rectangle is stored even without a view, for the one that the next setURL() makes.
void VideoViewWrapper::setFrame(int left, int top, int width, int height)
{
    if (left == _left && top == _top && width == _width && height == _height) return;
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    ++_viewMoves;
    if (_playerController && _playerController->view) _playerController->view->setFrame(left, top, width, height);
}

// The buffer stays the wrapper's. The pointer holds until a larger frame makes it grow, a new
// source is set or the wrapper goes.
uint8_t* VideoViewWrapper::getFrame()
{
    bool copied = false;
    auto read = [this, &copied](const VideoFrame& frame) {
        _frameBitCount = 4;
        _frameHeight = frame.height;
        // Counted from the row's bytes, so padding is part of the width: rows of 5120 bytes give
        // 1280, even if the picture itself is 1278 wide. Width times 4 is then the step from row
        // to row.
        _frameWidth = frame.bytesPerRow / 4;
        _frameDataSize = static_cast<int>(frame.pixels.size());
        // The copy is sized by the first frame; a larger one later grows it.
        if (_frameWidth >= 1 && _frameHeight >= 1 && _videoPixels.size() < frame.pixels.size())
            _videoPixels.resize(frame.pixels.size(), 0);
        if (!_videoPixels.empty() && !frame.pixels.empty()) {
            memcpy(_videoPixels.data(), frame.pixels.data(), frame.pixels.size());
            copied = true;
        }
    };
    VideoPlayback* player = _playerController ? _playerController->player.get() : nullptr;
    if (!player || !player->readFrame(read)) {
        // The sizes fall to 0 while the previous copy may still be returned, so a non-null pointer
        // alone does not mean a current frame.
        _frameWidth = 0;
        _frameHeight = 0;
        _frameDataSize = 0;
    }
    if (copied) _finishCopy = true;
    return _videoPixels.empty() ? nullptr : _videoPixels.data();
}

void VideoViewWrapper::setShowRaw(bool show)
{
    if (_playerController && _playerController->view) _playerController->view->setOpacity(show ? 1.0f : 0.0f);
}

bool VideoViewWrapper::isPlaying() const
{
    return _playerController && _playerController->player && _playerController->player->isPlaying();
}

void VideoViewWrapper::seekTo(double seconds)
{
    if (_playerController && _playerController->player) _playerController->player->seek(seconds);
}

float VideoViewWrapper::currentTime() const
{
    // -1 tells that there is no player, as 0 is a real position.
    if (!_playerController || !_playerController->player) return -1;
    return static_cast<float>(_playerController->player->currentTime());
}

float VideoViewWrapper::duration() const
{
    if (!_playerController || !_playerController->player) return -1;
    return static_cast<float>(_playerController->player->duration());
}

void VideoViewWrapper::setVisible(bool visible)
{
    if (_playerController && _playerController->view) _playerController->view->setHidden(!visible);
    // Last, because a listener of the pause may destroy the wrapper. Showing the view again does
    // not resume playback.
    if (!visible) pause();
}

void VideoViewWrapper::setKeepRatioEnabled(bool enabled)
{
    _keepRatioEnabled = enabled;
    if (_playerController && _playerController->view) _playerController->view->setKeepAspect(enabled);
}

void VideoViewWrapper::play()
{
    // Returning while already playing keeps PLAYING from being sent twice.
    if (!_playerController || !_playerController->player || _playerController->player->isPlaying()) return;
    _playerController->player->play();
    _state = State::PLAYING;
    send(static_cast<int>(VideoPlayer::EventType::PLAYING));
}

void VideoViewWrapper::pause()
{
    // isPlaying() also covers a missing controller or player, so the lines below need no check of
    // their own.
    if (!isPlaying()) return;
    _playerController->player->pause();
    _state = State::PAUSED;
    send(static_cast<int>(VideoPlayer::EventType::PAUSED));
}

void VideoViewWrapper::resume()
{
    // Continues from a pause only; after stop() or before the first play(), this does nothing.
    if (_state == State::PAUSED) play();
}

void VideoViewWrapper::stop()
{
    if (!_playerController || !_playerController->player || _state == State::STOPPED) return;
    // Paused before the seek: the clock then stands at 0 exactly (paused after it, the clock
    // would keep the moment it ran in between).
    _playerController->player->pause();
    _playerController->player->seek(0);
    // Set before the event: a listener that calls setURL() comes back here through cleanup(), and
    // the check at the top then returns instead of sending STOPPED again.
    _state = State::STOPPED;
    if (_videoPlayer) send(static_cast<int>(VideoPlayer::EventType::STOPPED));
}

} // namespace pellum2d
