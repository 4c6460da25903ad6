// The audio engine's process-level entry points used by the application shell.
#pragma once

namespace pellum2d {

class AudioEngine {
public:
    // Stops everything and releases the engine; safe when it never started.
    static void end();
    static void lazyInit();
    static void onPause();
    static void onResume();
};

} // namespace pellum2d
