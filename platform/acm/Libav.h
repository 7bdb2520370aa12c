// libavcodec and libavutil, loaded when the codec layer first needs them: a program that never meets a
// compressed WAV file does not pay for loading them (they pull in some ninety shared libraries, about 20 ms
// of processor time at every start). The functions keep the declarations of the installed headers, and the
// libraries loaded are the ones those headers belong to (by their major versions).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#define RZ_LIBAV_FUNCTIONS(X)  \
  X(av_channel_layout_default) \
  X(av_frame_alloc)            \
  X(av_frame_free)             \
  X(av_frame_unref)            \
  X(av_get_packed_sample_fmt)  \
  X(av_log_set_level)          \
  X(av_mallocz)                \
  X(av_packet_alloc)           \
  X(av_packet_free)            \
  X(av_parser_close)           \
  X(av_parser_init)            \
  X(av_parser_parse2)          \
  X(av_sample_fmt_is_planar)   \
  X(avcodec_alloc_context3)    \
  X(avcodec_find_decoder)      \
  X(avcodec_flush_buffers)     \
  X(avcodec_free_context)      \
  X(avcodec_open2)             \
  X(avcodec_receive_frame)     \
  X(avcodec_send_packet)

struct LibavFunctions {
#define RZ_LIBAV_POINTER(name) decltype(&::name) name = nullptr;
  RZ_LIBAV_FUNCTIONS(RZ_LIBAV_POINTER)
#undef RZ_LIBAV_POINTER
};

// The functions, the libraries loaded and libavcodec's log silenced on the first call (from any thread);
// null when the libraries or one of the functions cannot be found, which the codec layer treats as a
// missing decoder.
const LibavFunctions* Libav();
