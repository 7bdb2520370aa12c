// libavformat, libavcodec and libavutil, loaded when the first file of theirs is opened: a program that
// never meets a FLAC, Ogg or MP4 file does not pay for loading them (they pull in some ninety shared
// libraries, about 20 ms of processor time at every start). The functions keep the declarations of the
// installed headers, and the libraries loaded are the ones those headers belong to (by their major
// versions). Only the files of audio/libav include this header.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#define RZ_LIBAV_FORMAT_FUNCTIONS(X)  \
  X(av_dict_free)                     \
  X(av_dict_set)                      \
  X(av_frame_alloc)                   \
  X(av_frame_free)                    \
  X(av_frame_unref)                   \
  X(av_free)                          \
  X(av_get_packed_sample_fmt)         \
  X(av_log_set_level)                 \
  X(av_malloc)                        \
  X(av_packet_alloc)                  \
  X(av_packet_free)                   \
  X(av_packet_unref)                  \
  X(av_read_frame)                    \
  X(av_sample_fmt_is_planar)          \
  X(av_seek_frame)                    \
  X(av_strerror)                      \
  X(avcodec_alloc_context3)           \
  X(avcodec_find_decoder)             \
  X(avcodec_flush_buffers)            \
  X(avcodec_free_context)             \
  X(avcodec_open2)                    \
  X(avcodec_parameters_to_context)    \
  X(avcodec_receive_frame)            \
  X(avcodec_send_packet)              \
  X(avformat_alloc_context)           \
  X(avformat_close_input)             \
  X(avformat_find_stream_info)        \
  X(avformat_free_context)            \
  X(avformat_open_input)              \
  X(avio_alloc_context)               \
  X(avio_context_free)

namespace libav {

struct Functions {
#define RZ_LIBAV_FORMAT_POINTER(name) decltype(&::name) name = nullptr;
  RZ_LIBAV_FORMAT_FUNCTIONS(RZ_LIBAV_FORMAT_POINTER)
#undef RZ_LIBAV_FORMAT_POINTER
};

// The functions, the libraries loaded and their log silenced on the first call (from any thread); null
// when a library or one of the functions cannot be found.
const Functions* Api();

// What one of the libraries' error codes means, in the user's language.
std::string ErrorString(int code);
// A file whose bytes end before its container's structures do (a header, a frame): cut short.
std::string CutShortText();

}  // namespace libav
