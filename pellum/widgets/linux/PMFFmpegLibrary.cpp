// FFmpeg loaded on first use.
#include "widgets/linux/PMFFmpegLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

constexpr const char* kConsequence = "videos cannot be played";

bool load(FFmpegLibrary& t)
{
    LazyLibrary avutil("libavutil.so.57", kConsequence);
    LazyLibrary avcodec("libavcodec.so.59", kConsequence);
    LazyLibrary avformat("libavformat.so.59", kConsequence);
    LazyLibrary swscale("libswscale.so.6", kConsequence);
    if (!avutil.open() || !avcodec.open() || !avformat.open() || !swscale.open()) return false;
#define PM_FFMPEG_BIND(library, name) && library.bind(#name, &t.name)
    if (!(true PM_FFMPEG_FUNCTIONS(PM_FFMPEG_BIND))) return false;
#undef PM_FFMPEG_BIND
    // Damaged files are expected, and the player reports what it cannot play in its own words.
    t.av_log_set_level(AV_LOG_FATAL);
    t.avformat_network_init();
    return true;
}

} // namespace

const FFmpegLibrary* ffmpegLibrary()
{
    return loadOnce(&load);
}

} // namespace pellum2d
