// rz-gif IN OUT.png [--frame N]
// Decodes a GIF through the control library's GIF reader and writes its frames as PNG files, each at its
// own size with the transparent colour as alpha 0, so that the reader can be checked pixel by pixel against
// other tools. Files are named as ImageMagick names them: a single frame (or the one chosen with --frame,
// counted from 0) goes to OUT.png, several go to OUT-0.png, OUT-1.png, ... A file that cannot be read, a
// frame number beyond the frames, or a frame whose data is damaged (its PNG is still written, as far as it
// decodes) prints a message and exits with status 1. A file is saved as the program saves (a device or a
// pipe is written in place; a name of a descriptor such as /dev/stdout is written through it, at its
// position; a link keeps leading to the file written); one that cannot be saved is named with the system's
// reason on the line below. No output may be the input, by any name or descriptor: that is refused before
// anything is written. Several frames go to files beside the name given, so a name that is no regular file
// (a device such as /dev/stdout, a pipe, a folder) is refused for them; a frame that cannot be saved ends
// the run, so that no later frame is written without it.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/Dib.h"
#include "controls/ZxGIF.h"
#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "platform/base/Exception.h"
#include "platform/base/SaveBytes.h"
#include "platform/base/Translation.h"
#include "platform/forms/GraphicTypes.h"
#include "tools/ToolUsage.h"

using platform::Tr;

namespace {

int Usage(bool asked = false) {
  return tools::Usage(Tr("rz-gif",
                         "Использование: rz-gif ВХОД ВЫХОД.png [--frame N]\nЗаписывает кадры "
                         "GIF-файла ВХОД в файлы PNG (один кадр или кадр N, считая от 0, в ВЫХОД.png, "
                         "несколько в ВЫХОД-0.png, ВЫХОД-1.png, ...)."),
                      asked);
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// The transparent index of the frame's last graphic control extension, -1 when it has none.
int TransparentIndex(const controls::TGIFFrame& frame) {
  int index = -1;
  if (const auto* extensions = frame.Extensions())
    for (const controls::TExtension& e : *extensions)
      if (e.kind == controls::ekGraphicControl && e.fixed.size() >= 5) index = (e.fixed[1] & 1) ? e.fixed[4] : -1;
  return index;
}

QImage FrameImage(controls::TGIFFrame& frame) {
  const controls::TDib dib = frame.DecodeToDib();
  const int transparent = TransparentIndex(frame);
  QImage image(dib.Width(), dib.Height(), QImage::Format_ARGB32);
  const auto& colors = dib.Colors();
  for (int y = 0; y < dib.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dib.Width(); ++x) {
      const uint32_t index = dib.Pixel(x, y);
      const controls::TDibColor c = index < colors.size() ? colors[index] : controls::TDibColor{};
      line[x] = qRgba(c.red, c.green, c.blue, int(index) == transparent ? 0 : 255);
    }
  }
  return image;
}

// "out.png" and 3 give "out-3.png".
std::string NumberedName(const std::string& path, int n) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : "";
  return stem + "-" + std::to_string(n) + extension;
}

// The frame as a PNG file's bytes.
QByteArray EncodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) bytes.clear();
  return bytes;
}

// Saves the PNG through the road of every save; the failure's text, empty on success.
std::string SavePng(const QByteArray& png, const std::string& out) {
  platform::SaveFailure failure;
  if (platform::SaveBytes(out, png.constData(), size_t(png.size()), failure)) return "";
  if (failure.opening) return WithSaveOpenReason(CannotOpenForWritingText(failure.name), out, failure.error);
  return WithSystemReason(WriteFailedText(out), failure.error);
}

}  // namespace

int main(int argc, char** argv) {
  tools::SpeakTheUsersLanguage();
  if (tools::AsksForHelp(argc, argv)) return Usage(true);
  std::vector<std::string> files;
  long chosen = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frame") {
      if (i + 1 >= argc) return Usage();
      char* end = nullptr;
      errno = 0;
      chosen = std::strtol(argv[++i], &end, 10);
      if (errno != 0 || end == argv[i] || *end != '\0' || chosen < 0) return Usage();
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage();

  // An output that is the input (by a link, another spelling or a descriptor's name) would replace it.
  const auto isInput = [&](const std::string& out) { return IsSameFile(files[0], out); };
  const auto refuseInput = [](const std::string& out) {
    return Fail(CannotOpenForWritingText(out) + "\n" + Tr("rz-gif", "Выходной файл совпадает с входным."));
  };
  if (isInput(files[1])) return refuseInput(files[1]);

  // A file that is not there, or that may not be read, is named with the system's reason.
  if (const int reason = ReadingRefusal(files[0]))
    return Fail(WithSystemReason(CannotOpenToReadText(files[0]), reason));
  controls::TGIFImage gif;
  try {
    gif.LoadFromFile(files[0]);
  } catch (const platform::Exception& e) {
    // The library's English words for a file that ends too soon are said in the user's language.
    if (e.Message() == forms::kStreamReadErrorText)
      return Fail(platform::Fill(Tr("rz-gif", "%1: файл кончается раньше, чем его данные GIF"), {files[0]}));
    return Fail(files[0] + ": " + e.Message());
  }
  const int count = gif.GetCount();
  if (count == 0) return Fail(platform::Fill(Tr("rz-gif", "%1: в файле нет кадров"), {files[0]}));
  if (chosen >= count)
    return Fail(platform::Fill(Tr("rz-gif", "%1: нет кадра %2 (кадров в файле: %3)"),
                               {files[0], std::to_string(chosen), std::to_string(count)}));

  int status = 0;
  const int first = chosen >= 0 ? int(chosen) : 0;
  const int last = chosen >= 0 ? int(chosen) : count - 1;
  const auto outputOf = [&](int i) { return first == last ? files[1] : NumberedName(files[1], i); };
  // Every file is asked before any is written: the numbered names too may reach the input.
  for (int i = first; i <= last; ++i)
    if (isInput(outputOf(i))) return refuseInput(outputOf(i));
  struct stat target {};
  if (first != last && ::stat(files[1].c_str(), &target) == 0 && !S_ISREG(target.st_mode))
    return Fail(CannotOpenForWritingText(files[1]) + "\n" +
                platform::Fill(Tr("rz-gif", "Кадров в файле %1, и они пишутся в отдельные файлы рядом с этим именем, а это не "
                                            "обычный файл: выберите один кадр ключом --frame N."),
                               {std::to_string(count)}));
  for (int i = first; i <= last; ++i) {
    controls::TGIFFrame* frame = gif.GetFrame(i);
    const std::string out = outputOf(i);
    QImage image;
    try {
      image = FrameImage(*frame);
    } catch (const platform::Exception& e) {
      status = Fail(platform::Fill(Tr("rz-gif", "%1: кадр %2: %3"), {files[0], std::to_string(i), e.Message()}));
      continue;
    }
    const QByteArray png = EncodePng(image);
    const std::string failure = png.isEmpty() ? WriteFailedText(out) : SavePng(png, out);
    if (!failure.empty()) return Fail(failure);
    if (frame->GetCorrupted())
      status = Fail(platform::Fill(Tr("rz-gif", "%1: кадр %2: данные испорчены"), {files[0], std::to_string(i)}));
  }
  return status;
}
