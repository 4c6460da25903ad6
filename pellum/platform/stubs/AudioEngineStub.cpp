// A silent audio engine until the audio subsystem lands: it keeps the life-cycle contract the
// application relies on (pause/resume listeners registered at start, removed at end).
#include "audio/AudioEngine.h"

#include <cstdint>

#include "platform/PMEventDispatcher.h"

namespace pellum2d {

namespace {
uint32_t s_onPauseListenerID = 0;
uint32_t s_onResumeListenerID = 0;
bool s_initialized = false;
} // namespace

void AudioEngine::lazyInit()
{
    if (s_initialized) return;
    s_initialized = true;
    s_onPauseListenerID = EventDispatcher::addCustomEventListener("event_on_pause", [](const CustomEvent&) { AudioEngine::onPause(); });
    s_onResumeListenerID = EventDispatcher::addCustomEventListener("event_on_resume", [](const CustomEvent&) { AudioEngine::onResume(); });
}

void AudioEngine::end()
{
    if (s_onPauseListenerID != 0) {
        EventDispatcher::removeCustomEventListener("event_on_pause", s_onPauseListenerID);
        s_onPauseListenerID = 0;
    }
    if (s_onResumeListenerID != 0) {
        EventDispatcher::removeCustomEventListener("event_on_resume", s_onResumeListenerID);
        s_onResumeListenerID = 0;
    }
    s_initialized = false;
}

void AudioEngine::onPause() {}
void AudioEngine::onResume() {}

} // namespace pellum2d
