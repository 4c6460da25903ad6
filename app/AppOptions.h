// The command line of gameapp: what the host device looks like and how long to run.
#pragma once

#include <string>

namespace pellum2d {

struct AppOptions {
    std::string root;             // the bundle's resource root (the game folder)
    std::string writable;         // the writable folder; empty = the platform default
    int width = 375, height = 667;   // screen in points
    float scale = 2;
    float safeTop = 0, safeLeft = 0, safeBottom = 0, safeRight = 0;
    unsigned long frames = 0;     // 0 = run until told to stop
    int fps = 60;
    bool fpsGiven = false;
    std::string screenshot;
    std::string events;
    bool window = false;
    bool firstFrameTime = false;  // print when the first frame was presented (start-up benchmark)
    bool help = false;
};

// 0: run; 1: help was asked (print usage, exit 0); 2: bad command line (`error` says why).
int parseAppOptions(int argc, const char* const* argv, AppOptions* options, std::string* error);
const char* appUsage();

} // namespace pellum2d
