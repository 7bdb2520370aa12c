// The animated cursor reader: a RIFF "ACON" file (its "anih" header, "rate" and "seq " tables, the icons of
// "LIST" "fram" and the title and author of "LIST" "INFO") read into one frame per animation step, each
// with its icon, display time and hot spot. It hands its first icon to an icon, paints its frames into a
// bitmap strip and is turned into an animated GIF by the GIF image. It does not write files.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/GraphicTypes.h"
#include "platform/forms/Icon.h"

namespace controls {

class TIconList;

// The 36-byte header of the "anih" chunk.
struct TANIHeader {
  uint32_t dwSizeof = 0;
  uint32_t dwFrames = 0;
  uint32_t dwSteps = 0;
  uint32_t dwCX = 0;
  uint32_t dwCY = 0;
  uint32_t dwBitCount = 0;
  uint32_t dwPlanes = 0;
  uint32_t dwJIFRate = 0;
  uint32_t dwFlags = 0;  // bit 0: the frames are icon resources
};

// The header of a RIFF chunk.
struct TAniTag {
  char ckID[4] = {0, 0, 0, 0};
  uint32_t ckSize = 0;
};

// One step of the animation. Steps that show the same icon share it.
class TIconFrame {
public:
  TIconFrame(int index, uint32_t jiffies) : frameIndex_(index), jiffies_(jiffies) {}
  void Assign(const TIconFrame& source);

  const std::shared_ptr<forms::TIcon>& Icon() const { return icon_; }
  bool IsIcon() const { return isIcon_; }
  const TAniTag& Tag() const { return tag_; }
  forms::TPoint HotSpot() const { return hotSpot_; }
  // Display time in jiffies of 1/60 second.
  uint32_t Jiffies() const { return jiffies_; }
  int FrameIndex() const { return frameIndex_; }

private:
  friend class TAnimatedCursorImage;
  std::shared_ptr<forms::TIcon> icon_;
  bool isIcon_ = false;
  TAniTag tag_;
  forms::TPoint hotSpot_;
  int frameIndex_;
  uint32_t jiffies_;
};

class TAnimatedCursorImage {
public:
  TAnimatedCursorImage() = default;
  TAnimatedCursorImage(const TAnimatedCursorImage&) = delete;
  TAnimatedCursorImage& operator=(const TAnimatedCursorImage&) = delete;

  void Clear();
  void NewImage() { Clear(); }

  const TANIHeader& Header() const { return header_; }
  const std::string& GetTitle() const { return title_; }
  const std::string& GetCreator() const { return creator_; }
  int GetIconCount() const { return int(icons_.size()); }
  // Frame index outside the list: EListError.
  const std::shared_ptr<forms::TIcon>& GetIcon(int index) const { return GetFrame(index).Icon(); }
  const TIconFrame& GetFrame(int index) const;
  // The header's display rate in milliseconds (jiffies × 100 / 6).
  int32_t GetDefaultRate() const;
  // The largest colour count of the icons' images (2, 16 or 256; 0 when none is indexed).
  int IconColors() const { return iconColors_; }

  // Reads the rest of the stream; EReadError ("Stream read error") for what is not an animated cursor.
  void LoadFromStream(std::istream& stream);
  void ReadStream(int64_t size, std::istream& stream);
  void LoadFromBytes(const std::vector<uint8_t>& bytes);
  // Opens the file and loads it; the image is cleared when loading fails.
  void LoadFromFile(const std::string& fileName);
  // Writing is not available: shows the not-implemented message and aborts silently.
  [[noreturn]] void SaveToStream(std::ostream& stream) const;
  [[noreturn]] void WriteStream(std::ostream& stream, bool writeSize) const;

  // Draws the first icon at its own size at the rectangle's top-left; nothing without frames.
  void Draw(forms::TCanvas& canvas, const forms::TRect& rect) const;
  // A strip of the frames, side by side or one under the other, on the background; reduced to the icons'
  // colours (at least 16) when asked.
  void AssignToBitmap(forms::TBitmap& bitmap, forms::TColor backColor, bool vertical, bool decreaseColors) const;

  // Nothing clears the image; another image is copied (cleared when copying fails).
  void Assign(const TAnimatedCursorImage* source);
  // An icon receives the first icon; a bitmap the strip side by side on white with colour reduction;
  // anything else is refused (EConvertError).
  void AssignTo(forms::TGraphic* dest) const;
  // An icon list is cleared and receives every frame's icon in order, with one change notification.
  void AssignTo(TIconList* dest) const;

private:
  void Parse(const std::vector<uint8_t>& data);

  TANIHeader header_;
  std::string title_;
  std::string creator_;
  std::vector<std::unique_ptr<TIconFrame>> icons_;
  int iconColors_ = 0;
};

}  // namespace controls
