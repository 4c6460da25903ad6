// FFmpeg's demuxing, decoding and scaling libraries, loaded when the first video is opened:
// games that play no video never load them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace pellum2d {

// X(library, function): every function the video player calls, from the library that has it.
#define PM_FFMPEG_FUNCTIONS(X)              \
    X(avutil, av_dict_free)                 \
    X(avutil, av_dict_set)                  \
    X(avutil, av_frame_alloc)               \
    X(avutil, av_frame_free)                \
    X(avutil, av_frame_unref)               \
    X(avutil, av_free)                      \
    X(avutil, av_log_set_level)             \
    X(avutil, av_malloc)                    \
    X(avcodec, av_packet_alloc)             \
    X(avcodec, av_packet_free)              \
    X(avcodec, av_packet_unref)             \
    X(avcodec, avcodec_alloc_context3)      \
    X(avcodec, avcodec_find_decoder)        \
    X(avcodec, avcodec_flush_buffers)       \
    X(avcodec, avcodec_free_context)        \
    X(avcodec, avcodec_open2)               \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)       \
    X(avcodec, avcodec_send_packet)         \
    X(avformat, av_find_best_stream)        \
    X(avformat, av_read_frame)              \
    X(avformat, avformat_alloc_context)     \
    X(avformat, avformat_close_input)       \
    X(avformat, avformat_find_stream_info)  \
    X(avformat, avformat_free_context)      \
    X(avformat, avformat_network_init)      \
    X(avformat, avformat_open_input)        \
    X(avformat, avformat_seek_file)         \
    X(avformat, avio_alloc_context)         \
    X(avformat, avio_context_free)          \
    X(swscale, sws_freeContext)             \
    X(swscale, sws_getCachedContext)        \
    X(swscale, sws_scale)

struct FFmpegLibrary {
#define PM_FFMPEG_FIELD(library, name) decltype(&::name) name;
    PM_FFMPEG_FUNCTIONS(PM_FFMPEG_FIELD)
#undef PM_FFMPEG_FIELD
};

// Loaded once per process, from any thread; null (logged the first time) when a library cannot
// be loaded.
const FFmpegLibrary* ffmpegLibrary();

} // namespace pellum2d
