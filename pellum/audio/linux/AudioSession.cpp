// Interruption handling of the audio session: which context is current across interruptions
// and activity changes.
#include "audio/linux/AudioSession.h"

// Turns four notifications into makeCurrent calls that drop or restore the OpenAL context. An
// interruption acts at once, and two flags carry it over to the next activity change: one that
// begins while the application is active drops the context again at the next resign, and one that
// ends while it is inactive restores the context again at the next activation. Each flag is
// cleared by the activity change that uses it, so it works once.
#define AUDIO_LOG_UNIT "AudioEngine-inl"
#include "audio/linux/AudioMacros.h"

namespace pellum2d {

AudioEngineSessionHandler::AudioEngineSessionHandler()
{
    if (!setAmbientCategory()) {
        ALOGE("Fail to set audio session.");
    }
}

// makeCurrent is called directly on the calling thread and without a null check, so callers must
// pass a function.
void AudioEngineSessionHandler::handleInterruption(Notification notification, bool applicationActive,
                                                   void (*makeCurrent)(bool))
{
    switch (notification) {
        case Notification::InterruptionBegan:
            isAudioSessionInterrupted = true;
            makeCurrent(false);
            if (applicationActive) {
                ALOGD("AVAudioSessionInterruptionTypeBegan, application == UIApplicationStateActive, "
                      "pauseOnResignActive = true");
                pauseOnResignActive = true;
            }
            break;
        case Notification::InterruptionEnded:
            isAudioSessionInterrupted = false;
            activateSession();
            makeCurrent(true);
            // Example: an end that arrives in the background makes the context current now, and
            // DidBecomeActive then finds the flag set and does so a second time.
            if (!applicationActive) {
                ALOGD("AVAudioSessionInterruptionTypeEnded, application != UIApplicationStateActive, "
                      "resumeOnBecomingActive = true");
                resumeOnBecomingActive = true;
            }
            break;
        case Notification::WillResignActive:
            ALOGD("UIApplicationWillResignActiveNotification");
            if (pauseOnResignActive) {
                pauseOnResignActive = false;
                ALOGD("UIApplicationWillResignActiveNotification, alcMakeContextCurrent(nullptr)");
                makeCurrent(false);
            }
            break;
        case Notification::DidBecomeActive:
            ALOGD("UIApplicationDidBecomeActiveNotification");
            if (resumeOnBecomingActive) {
                resumeOnBecomingActive = false;
                ALOGD("UIApplicationDidBecomeActiveNotification, alcMakeContextCurrent(s_ALContext)");
                if (setAmbientCategory()) {
                    activateSession();
                    makeCurrent(true);
                } else {
                    ALOGE("Fail to set audio session.");
                }
            } else if (isAudioSessionInterrupted) {
                // Nothing is made current in this case; the context comes back with
                // InterruptionEnded.
                ALOGD("Audio session is still interrupted, pause director!");
            }
            break;
    }
}

} // namespace pellum2d
