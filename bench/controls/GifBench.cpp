// Decoding and encoding GIF frames: a 640 by 480 picture of 256 colours (smooth areas and noise, as a
// photograph reduced to a palette gives), decoded from a GIF that ImageMagick wrote and encoded by our
// writer; the 50-frame, 64 by 64 picture the main window's logo is; and the histogram reduction of a
// true-colour picture of the same size. Reported as megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/ZxGIF.h"
#include "controls/ZxGIFLzw.h"
#include "controls/ZxGraphReduce.h"

namespace {

controls::TDib Picture(int w, int h) {
  controls::TDib dib(w, h, 8);
  uint32_t s = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      const int smooth = ((x / 8) + (y / 6) * 3) & 0xFF;
      dib.SetPixel(x, y, uint32_t((s >> 28) == 0 ? (s >> 8) & 0xFF : smooth));
    }
  for (int i = 0; i < 256; ++i) dib.Colors()[size_t(i)] = controls::TDibColor{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  return dib;
}

std::vector<uint8_t> MagickGif() {
  char name[] = "/tmp/rz-bench-gif-XXXXXX";
  const std::string dir = mkdtemp(name);
  const std::string file = dir + "/plasma.gif";
  const std::string cmd = "/usr/bin/convert -seed 5 -size 640x480 plasma: -colors 256 " + file;
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  std::remove(file.c_str());
  std::remove(dir.c_str());
  return bytes;
}

void BM_DecodeMagickGif(benchmark::State& state) {
  static const std::vector<uint8_t> gif = MagickGif();
  if (gif.empty()) return state.SkipWithError("ImageMagick did not make the picture");
  for (auto _ : state) {
    controls::TGIFImage image;
    image.LoadFromBytes(gif, false);
    benchmark::DoNotOptimize(image.GetFrame(0)->DecodeToDib());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(640.0 * 480 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeMagickGif)->Unit(benchmark::kMillisecond);

void BM_EncodeFrame(benchmark::State& state) {
  const controls::TDib dib = Picture(640, 480);
  for (auto _ : state) benchmark::DoNotOptimize(controls::EncodeGIFRaster(dib, false));
  state.counters["Mpixel/s"] = benchmark::Counter(640.0 * 480 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodeFrame)->Unit(benchmark::kMillisecond);

void BM_DecodeLogoSizedAnimation(benchmark::State& state) {
  // 50 frames of 64 x 64 with a global table of 256 colours, as the logo is stored.
  controls::TGIFImage source;
  for (int i = 0; i < 50; ++i) {
    controls::TDib dib = Picture(64, 64);
    forms::TBitmap bitmap;
    QImage img(64, 64, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const auto& c : dib.Colors()) table.push_back(qRgb(c.red, c.green, c.blue));
    img.setColorTable(table);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) img.scanLine(y)[x] = uchar(dib.Pixel((x + i) % 64, y));
    bitmap.SetImage(img, forms::TPixelFormat::pf8bit);
    source.AddFrame(&bitmap);
  }
  const std::vector<uint8_t> gif = source.SaveToBytes(false);
  for (auto _ : state) {
    controls::TGIFImage image;
    image.LoadFromBytes(gif, false);
    image.DecodeAllFrames();
    benchmark::DoNotOptimize(image.GetCount());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(50.0 * 64 * 64 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeLogoSizedAnimation)->Unit(benchmark::kMillisecond);

void BM_HistogramReduction(benchmark::State& state) {
  controls::TDib rgb(640, 480, 24);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) rgb.SetPixel(x, y, uint32_t((x * 255 / 639) << 16 | (y * 255 / 479) << 8 | ((x ^ y) & 0xFF)));
  for (auto _ : state) benchmark::DoNotOptimize(controls::ReduceTo8Bit(rgb, controls::mmHistogram));
  state.counters["Mpixel/s"] = benchmark::Counter(640.0 * 480 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HistogramReduction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
