#include "audio/libav/LibavApi.h"

#include <cstring>
#include <string>

#include "platform/acm/LibavLibraries.h"
#include "platform/base/Translation.h"

namespace libav {
namespace {

const Functions* Load() {
  static Functions functions;
  TLibavLibraries libraries{RZ_LIBAV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                            RZ_LIBAV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                            RZ_LIBAV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
  if (!libraries.Open()) return nullptr;
#define RZ_LIBAV_FORMAT_FIND(name) libraries.Find(functions.name, #name);
  RZ_LIBAV_FORMAT_FUNCTIONS(RZ_LIBAV_FORMAT_FIND)
#undef RZ_LIBAV_FORMAT_FIND
  if (!libraries.Complete()) return nullptr;
  functions.av_log_set_level(AV_LOG_QUIET);
  return &functions;
}

}  // namespace

const Functions* Api() {
  static const Functions* const loaded = Load();
  return loaded;
}

std::string ErrorString(int code) {
  using platform::Tr;
  // The codes a reading of a file ends with are said in the user's language (the English catalogue keeps
  // the libraries' own words); a system error as the system says it, in the user's locale.
  switch (code) {
    case AVERROR_INVALIDDATA: return Tr("audio", "Данные файла не читаются: файл повреждён или не того формата");
    case AVERROR_EOF: return Tr("audio", "Файл кончается раньше, чем его данные");
    case AVERROR_STREAM_NOT_FOUND: return Tr("audio", "В файле нет звуковой дорожки");
    case AVERROR_DECODER_NOT_FOUND: return Tr("audio", "Нет декодера для звука этого файла");
    case AVERROR_DEMUXER_NOT_FOUND: return Tr("audio", "Формат файла не распознан");
    case AVERROR_PATCHWELCOME: return Tr("audio", "Эта разновидность формата не поддерживается");
    case AVERROR_EXIT: return Tr("audio", "Чтение файла прервано");
    default: break;
  }
  if (code < 0 && code > -4096) {
    char buffer[256];
    // The GNU strerror_r: the text may be a constant of the library rather than the buffer.
    return strerror_r(-code, buffer, sizeof buffer);
  }
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (const Functions* av = Api()) av->av_strerror(code, text, sizeof text);
  return platform::Fill(Tr("audio", "Ошибка библиотеки FFmpeg: %1"), {text});
}

std::string CutShortText() { return platform::Tr("audio", "Файл обрезан: его конец потерян"); }

}  // namespace libav
