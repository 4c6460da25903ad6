// The platform side of a video player on Linux: it owns the player controller (the FFmpeg
// playback on its decoder thread, and the view in a game window), keeps the state and the
// rectangle, copies frames, and turns what the decoder thread reports into the player's events
// on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellum2d {

class VideoPlayer;
class VideoPlayback;
class VideoOverlayView;

class VideoViewWrapper {
public:
    enum class State : int64_t { IDLE = 0, PAUSED = 1, STOPPED = 2, PLAYING = 3, COMPLETED = 4 };

    explicit VideoViewWrapper(VideoPlayer* player);
    // No event is sent from here on; the playback stops and its view goes.
    ~VideoViewWrapper();
    VideoViewWrapper(const VideoViewWrapper&) = delete;
    VideoViewWrapper& operator=(const VideoViewWrapper&) = delete;

    // Source kind 0: a file's full path; 1: an address. The current source is stopped first.
    void setURL(int source, const std::string& url);
    // Points; the view moves only when one of the four values changes.
    void setFrame(int left, int top, int width, int height);
    // A copy of the current frame (see getFrameWidth ...), or the previous copy when there is
    // no frame; null before any copy.
    uint8_t* getFrame();
    bool copyFinished() const { return _finishCopy; }
    int getFrameWidth() const { return _frameWidth; }
    int getFrameHeight() const { return _frameHeight; }
    int getFrameDataSize() const { return _frameDataSize; }
    int getBitCount() const { return _frameBitCount; }
    void setShowRaw(bool show);
    void setFullScreenEnabled(bool) {}
    bool isFullScreenEnabled() const { return false; }
    bool isPlaying() const;
    // Needs a player; exactly to the position given.
    void seekTo(double seconds);
    float currentTime() const;
    float duration() const;
    void setVisible(bool visible);
    void setKeepRatioEnabled(bool enabled);
    void play();
    void pause();
    void resume();
    void stop();

    State getState() const { return _state; }
    // How often the view was moved, for tests of setFrame.
    int getViewMoves() const { return _viewMoves; }

private:
    struct PlayerController;

    void initPlayerController();
    void clearBuffers();
    // Stops the source (its listeners hear "stoped") and lets its controller go. False when a
    // listener destroyed the player or set another source meanwhile: nothing more is to be done.
    bool cleanup();
    void registerPlayerEventListener();
    void removePlayerEventListener();
    void statusReady();
    void statusFailed(const std::string& why);
    void videoFinished();
    void addPlayerControllerSubView();
    void showPlaybackControls(bool) {}
    void send(int event);

    int _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = true;
    State _state = State::IDLE;
    VideoPlayer* _videoPlayer;
    int _frameWidth = 0, _frameHeight = 0, _frameDataSize = 0, _frameBitCount = 1;
    std::vector<uint8_t> _videoPixels;   // empty: none
    bool _finishCopy = false;
    std::unique_ptr<PlayerController> _playerController;
    std::string _url;
    int _viewMoves = 0;
    // Counts the sources set: a source set by a listener of the stop that setURL makes wins.
    uint64_t _sourcesSet = 0;
    // Alive as long as this wrapper: what a listener does to the player (destroy it) is seen.
    std::shared_ptr<char> _alive;
};

} // namespace pellum2d
