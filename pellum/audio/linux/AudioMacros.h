// Log lines of the audio engine: a level letter, the source unit and line, then the message.
// Assertion-style checks print the failed condition and a message.
#pragma once

namespace pellum2d {
namespace audio {

// level is one of 'I', 'D', 'W', 'E'. A trailing line end in the message is dropped, the log
// adds its own.
void logLine(char level, const char* unit, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

} // namespace audio
} // namespace pellum2d

#define ALOGI(...) ::pellum2d::audio::logLine('I', AUDIO_LOG_UNIT, __LINE__, __VA_ARGS__)
#define ALOGD(...) ::pellum2d::audio::logLine('D', AUDIO_LOG_UNIT, __LINE__, __VA_ARGS__)
#define ALOGW(...) ::pellum2d::audio::logLine('W', AUDIO_LOG_UNIT, __LINE__, __VA_ARGS__)
#define ALOGE(...) ::pellum2d::audio::logLine('E', AUDIO_LOG_UNIT, __LINE__, __VA_ARGS__)

// Logs "(cond) failed, message: ..." as an error line and runs `action` when cond holds.
#define BREAK_IF_ERR_LOG(cond, action, fmt, ...)                                              \
    if (cond) {                                                                               \
        ::pellum2d::audio::logLine('E', AUDIO_LOG_UNIT, __LINE__, "(" #cond ") failed, message: " fmt, \
                                   ##__VA_ARGS__);                                            \
        action;                                                                               \
    }
