// The audio session of the host. Linux has no session to configure or to be interrupted by, so
// the session calls succeed without doing anything; the interruption bookkeeping is kept so that
// the engine drives it the same way on every host.
#pragma once

namespace pellum2d {

class AudioEngineSessionHandler {
public:
    enum class Notification { InterruptionBegan, InterruptionEnded, WillResignActive, DidBecomeActive };

    // Sets the ambient category (nothing to do here).
    AudioEngineSessionHandler();

    // makeCurrent(true) makes the engine's OpenAL context current, makeCurrent(false) none.
    void handleInterruption(Notification notification, bool applicationActive, void (*makeCurrent)(bool));

    bool isAudioSessionInterrupted = false;
    bool resumeOnBecomingActive = false;
    bool pauseOnResignActive = false;

private:
    bool setAmbientCategory() { return true; }
    bool activateSession() { return true; }
};

} // namespace pellum2d
