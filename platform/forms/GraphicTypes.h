// The form library's graphics types that need no Qt: colours, points, rectangles, pixel formats, progress
// stages and the graphics classes' exceptions. The picture codecs of the control library use them alone.
#pragma once

#include <cstdint>

#include "platform/base/Exception.h"

namespace forms {

// A colour of the form library: red in the low byte, then green, then blue.
using TColor = uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;

inline constexpr TColor RGBColor(int r, int g, int b) {
  return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
inline constexpr int ColorRed(TColor c) { return int(c & 0xFF); }
inline constexpr int ColorGreen(TColor c) { return int((c >> 8) & 0xFF); }
inline constexpr int ColorBlue(TColor c) { return int((c >> 16) & 0xFF); }

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const TRect&) const = default;
};
inline TRect Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TProgressStage { psStarting, psRunning, psEnding };

// The graphics classes' failures.
class EInvalidGraphic : public platform::Exception {
public:
  using Exception::Exception;
};
class EInvalidGraphicOperation : public platform::Exception {
public:
  using Exception::Exception;
};
// A stream that ends before what is read from it ("Stream read error").
class EReadError : public platform::Exception {
public:
  using Exception::Exception;
};
// A file that cannot be opened ("Cannot open file %s") or created ("Cannot create file %s"), and a stream
// that cannot be written ("Stream write error").
class EFOpenError : public platform::Exception {
public:
  using Exception::Exception;
};
class EFCreateError : public platform::Exception {
public:
  using Exception::Exception;
};
class EWriteError : public platform::Exception {
public:
  using Exception::Exception;
};
// An assignment between classes that cannot take each other ("Cannot assign a X to a Y").
class EConvertError : public platform::Exception {
public:
  using Exception::Exception;
};
// The silent abort: an operation given up without a message.
class EAbort : public platform::Exception {
public:
  using Exception::Exception;
};
// An index outside a list ("List index out of bounds (N)").
class EListError : public platform::Exception {
public:
  using Exception::Exception;
};
// A feature the library does not provide.
class ENotImplemented : public platform::Exception {
public:
  using Exception::Exception;
};

inline constexpr const char* kStreamReadErrorText = "Stream read error";
inline constexpr const char* kInvalidBitmapText = "Bitmap image is not valid";

}  // namespace forms
