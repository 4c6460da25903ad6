// The video player: one video, from a file (found through the file service) or an http(s)
// address, in a player view laid over the game view, whose decoded frames scripts can also copy
// as 32-bit BGRA pixels and upload into a renderer texture. It reports its progress as named
// events to listeners registered by name. Scripts drive it through jsb.VideoPlayer; only the
// script's destroy() releases it. Main thread only.
//
// On Linux the video is decoded with FFmpeg on a thread of its own; the view is a GTK window
// inside the game's window (gameapp --window) and headless there is none, while frames still
// come. Does not: play the video's sound, show full screen, or show playback controls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/PMRef.h"

namespace pellum2d {

namespace renderer {
class Texture;
}

class VideoViewWrapper;

class VideoPlayer : public Ref {
public:
    // The events, by number, as onPlayEvent takes them.
    enum class EventType {
        PLAYING = 0,
        PAUSED = 1,
        STOPPED = 2,
        COMPLETED = 3,
        META_LOADED = 4,
        CLICKED = 5,
        READY_TO_PLAY = 6,
    };

    VideoPlayer();
    ~VideoPlayer() override;

    // Text containing "://" is an address, kept as it is; anything else a file name, played from
    // the file service's full path for it. Setting a source stops the current one.
    virtual void setURL(const std::string& url);
    // Play needs a source and the player visible.
    virtual void play();
    virtual void pause();
    virtual void stop();
    // Exactly to round-toward-zero(seconds x 600) / 600 seconds.
    virtual void seekTo(float seconds);
    virtual void setKeepAspectRatioEnabled(bool enabled);
    virtual bool isKeepAspectRatioEnabled() const;
    // Full screen is not supported: ignored.
    virtual void setFullScreenEnabled(bool enabled);
    // Stores or replaces the listener of an event name ("play", "pause", "stoped", "ended",
    // "loadedmetadata", "click", "suspend"); an empty one silences the name.
    virtual void addEventListener(const std::string& name, const std::function<void()>& callback);
    // Calls the listener of event `event` (0 to 6; other numbers are ignored).
    virtual void onPlayEvent(int event);
    // Hiding also pauses.
    virtual void setVisible(bool visible);
    // Pixels of the game view, turned into whole points.
    virtual void setFrame(float x, float y, float width, float height);

    // Seconds; -1 before any source is set. The duration is NaN while unknown.
    float currentTime() const;
    float duration() const;
    // The view shows the video (true) or stays transparent while frames keep coming (false).
    void setShowRawFrame(bool show) const;
    // Copies the current frame: afterwards the three queries below describe the copy (all 0
    // when there was no frame; the previous copy is then kept).
    void getFrame();
    // Pixels per row of the copy (its bytes per row / 4, so padding included), rows, bytes.
    int getFrameWidth() const;
    int getFrameHeight() const;
    int getVideoTexDataSize() const;
    int getFrameChannel() const { return 7; }
    void update() {}
    // Uploads the last copy into the texture at (0, 0), 4 bytes a pixel in B, G, R, A order.
    void pushFrameDataToTexture2D(renderer::Texture* texture) const;

private:
    bool _isVisible = false;
    bool _keepAspectRatioEnabled = false;
    std::string _videoURL;
    int32_t _videoSource = 0;   // 0 a file path, 1 an address
    std::map<std::string, std::function<void()>> _eventCallback;
    VideoViewWrapper* _videoView = nullptr;
    uint8_t* _frameData = nullptr;
};

} // namespace pellum2d
