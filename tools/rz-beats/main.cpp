// rz-beats IN.wav: the beat tracker alone on a PCM WAV file (8, 16, 24 or 32-bit integers or 32-bit floats,
// any rate and channel count, the channels mixed). Prints each beat as rz-transcribe --beats does (its time in
// seconds, its bar and its count in the bar), and to the standard error stream the tempo, the meter and the
// CPU seconds the tracker took (the file's reading not counted), then "no beat found" when there is none.
// Exit status 1 when the file cannot be read, 2 for a usage error; the messages speak the user's language.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Translation.h"
#include "recognition/beat/BeatTracker.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

std::string UsageText() {
  return Tr("rz-beats",
            "Использование: rz-beats ВХОД.wav\n"
            "  Находит доли записи (файл WAV с PCM) и печатает каждую: время в секундах, номер такта и доли\n"
            "  в такте; темп, размер и время работы выводятся в стандартный поток ошибок");
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

uint32_t Little(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The file's samples mixed to one channel, and its rate; false when it is no PCM WAV file read here.
bool ReadWav(const char* path, std::vector<float>& out, double& rate) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return false;
  int format = 0, channels = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = Little(&bytes[at + 4], 4);
    const unsigned char* body = &bytes[at + 8];
    const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
      format = static_cast<int>(Little(body, 2));
      channels = static_cast<int>(Little(body + 2, 2));
      rate = Little(body + 4, 4);
      bits = static_cast<int>(Little(body + 14, 2));
      if (format == 0xFFFE && available >= 26) format = static_cast<int>(Little(body + 24, 2));
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      if (channels <= 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
      if (format != 1 && !(format == 3 && bits == 32)) return false;
      const size_t width = static_cast<size_t>(bits / 8);
      const size_t frames = available / (width * channels);
      out.assign(frames, 0.0f);
      for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          const unsigned char* s = body + (i * channels + c) * width;
          float v;
          if (format == 3) {
            const uint32_t raw = Little(s, 4);
            std::memcpy(&v, &raw, 4);
          } else if (bits == 8) {
            v = (static_cast<int>(s[0]) - 128) / 128.0f;
          } else {
            const uint32_t raw = Little(s, static_cast<int>(width)) << (32 - bits);
            v = static_cast<float>(static_cast<int32_t>(raw)) / 2147483648.0f;
          }
          sum += v;
        }
        out[i] = sum / channels;
      }
      return rate > 0;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return tools::Usage(UsageText(), true);
  if (argc != 2 || argv[1][0] == '-') return tools::Usage(UsageText());
  std::vector<float> samples;
  double rate = 0;
  if (!ReadWav(argv[1], samples, rate)) {
    std::fprintf(stderr, "%s\n", platform::Fill(Tr("rz-beats", "%1: это не файл WAV с PCM"), {argv[1]}).c_str());
    return 1;
  }
  const double before = CpuSeconds();
  const BeatTrack track = TrackBeats(samples.data(), samples.size(), rate);
  const double spent = CpuSeconds() - before;
  if (track.found) {
    const TempoMap map = track.Map();
    for (double beat : track.beats) {
      const BeatPoint point = map.BeatNear(beat);
      std::printf("%.6f %lld %d\n", beat, static_cast<long long>(point.bar), point.beatInBar);
    }
  }
  std::fprintf(stderr, "tempo %.3f meter %d/%d downbeat %zu cpu %.6f\n", track.tempo, track.meter.numerator,
               track.meter.denominator, track.firstDownbeat, spent);
  if (!track.found) std::fprintf(stderr, "%s\n", Tr("rz-beats", "Доли не найдены"));
  return 0;
}
