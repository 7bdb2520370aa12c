/*
 * Reads an animated cursor from bytes, a stream or a file into a list of frames, one per animation
 * step. Every load path ends in Parse, which walks the top-level RIFF chunks in order. "anih"
 * creates the steps, "rate" and "seq " fill their display times and icon numbers by position, each
 * "icon" of a "LIST" "fram" goes to the steps whose number matches it, and "INFO" gives title and
 * author. Steps left without an icon are dropped, and drawing and the AssignTo conversions use the
 * frames that remain.
 */
#include "controls/AniFile.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>

#include "controls/Clipicon.h"
#include "controls/FormUtils.h"
#include "controls/IcoList.h"
#include "controls/ZxGraph.h"
#include "platform/base/ByteReader.h"
#include "platform/base/RegularFile.h"

namespace controls {

using forms::EReadError;
using forms::kStreamReadErrorText;

namespace {

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }
// Chunks are padded to an even length: 3 gives 4, 4 stays 4. The size is widened first so
// 0xFFFFFFFF cannot wrap.
size_t Padded(uint32_t size) { return size_t(size) + (size & 1); }

// A zero-terminated text of at most 255 bytes.
std::string Text(const uint8_t* p, size_t size) {
  // Only the first 255 bytes are looked at, and the text stops at the first zero, so 10 bytes with
  // a zero at offset 5 give 5 characters.
  size = std::min<size_t>(size, 255);
  const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size));
  return std::string(reinterpret_cast<const char*>(p), end ? size_t(end - p) : size);
}

int ColorsOfBits(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

struct IconResource {
  std::shared_ptr<forms::TIcon> icon;
  bool isIcon = false;
  forms::TPoint hotSpot;
};

// An "icon" chunk: an icon or cursor file. A cursor's hot spot is in its directory entries, an icon's is its
// centre. No icon (and no error) when the chunk holds neither or the picture cannot be read.
IconResource ReadIconResource(const uint8_t* data, size_t size, int& iconColors) {
  IconResource result;
  if (size < 6) return result;
  // Copied because a cursor's type field is rewritten below; the chunk itself stays unchanged.
  std::vector<uint8_t> bytes(data, data + size);
  const uint16_t type = platform::ByteReader(bytes).Le16At(2);
  // Type 1 is an icon and 2 a cursor, which is relabelled as 1 so the icon parser accepts it;
  // other types give no icon.
  if (type == 1) result.isIcon = true;
  else if (type == 2) bytes[2] = 1;
  else return result;
  try {
    const forms::TIconFile file = forms::ParseIconFile(bytes);
    for (const forms::TIconDirEntry& e : file.entries) {
      iconColors = std::max(iconColors, ColorsOfBits(forms::IconImageBitCount(bytes, e)));
      // In a cursor's directory entry the planes and bit-count fields hold the hot spot's x and y;
      // with several entries the last one wins.
      result.hotSpot = {e.planes, e.bitCount};
    }
    auto icon = std::make_shared<forms::TIcon>();
    icon->LoadFromBytes(bytes);
    if (result.isIcon) result.hotSpot = {icon->GetWidth() / 2, icon->GetHeight() / 2};
    result.icon = std::move(icon);
  } catch (const platform::Exception&) {
    result.icon.reset();
  }
  return result;
}

}  // namespace

// A deep copy: the frame gets its own new icon, not the source's.
void TIconFrame::Assign(const TIconFrame& source) {
  if (source.icon_) {
    icon_ = std::make_shared<forms::TIcon>();
    icon_->Assign(source.icon_.get());
  } else {
    icon_.reset();
  }
  isIcon_ = source.isIcon_;
  tag_ = source.tag_;
  hotSpot_ = source.hotSpot_;
  jiffies_ = source.jiffies_;
  frameIndex_ = source.frameIndex_;
}

void TAnimatedCursorImage::Clear() {
  icons_.clear();
  header_ = TANIHeader{};
  title_.clear();
  creator_.clear();
  iconColors_ = 0;
}

const TIconFrame& TAnimatedCursorImage::GetFrame(int index) const {
  if (index < 0 || index >= int(icons_.size()))
    throw forms::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *icons_[size_t(index)];
}

int32_t TAnimatedCursorImage::GetDefaultRate() const {
  // Jiffies are 1/60 s, so 10 jiffies give 1000/6 = 166 ms, truncated. The 64-bit product keeps
  // large rates from wrapping before the clamp.
  const int64_t ms = int64_t(header_.dwJIFRate) * 100 / 6;
  return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

void TAnimatedCursorImage::LoadFromStream(std::istream& stream) {
  // Reads from the current position to the end, measured by seeking there and back.
  const std::streampos pos = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.seekg(pos);
  ReadStream(int64_t(end - pos), stream);
}

void TAnimatedCursorImage::ReadStream(int64_t size, std::istream& stream) {
  if (size <= 0) return;
  std::vector<uint8_t> data;
  // Read as the bytes arrive, so that a size beyond the stream costs no memory before it fails.
  char buf[65536];
  while (int64_t(data.size()) < size) {
    const std::streamsize want = std::streamsize(std::min<int64_t>(sizeof buf, size - int64_t(data.size())));
    stream.read(buf, want);
    if (stream.gcount() != want) throw EReadError(kStreamReadErrorText);
    data.insert(data.end(), buf, buf + want);
  }
  Parse(data);
}

void TAnimatedCursorImage::LoadFromBytes(const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) Parse(bytes);
}

void TAnimatedCursorImage::LoadFromFile(const std::string& fileName) {
  std::string read;
  if (!platform::ReadRegularFile(fileName, read)) throw forms::EReadError("Cannot open file \"" + fileName + "\"");
  try {
    LoadFromBytes(std::vector<uint8_t>(read.begin(), read.end()));
  } catch (...) {
    // Parse may throw midway with a partial frame list; clearing here makes every parse failure
    // end with an empty image.
    Clear();
    throw;
  }
}

void TAnimatedCursorImage::SaveToStream(std::ostream&) const { NotImplemented(); }
void TAnimatedCursorImage::WriteStream(std::ostream&, bool) const { NotImplemented(); }

void TAnimatedCursorImage::Parse(const std::vector<uint8_t>& data) {
  const uint8_t* d = data.data();
  const size_t n = data.size();
  platform::ByteReader file(data);
  // Checked before Clear, so data that is not RIFF ACON leaves the previous image intact.
  if (n < 12 || !Is(d, "RIFF") || !Is(d + 8, "ACON")) throw EReadError(kStreamReadErrorText);
  Clear();
  size_t rateNext = 0, seqNext = 0;  // the next step that a "rate" or "seq " value goes to
  int iconNumber = 0;
  size_t pos = 12;
  while (pos + 8 <= n) {
    const uint8_t* chunk = d + pos;
    const uint32_t size = file.Le32At(pos + 4);
    // With n = 100, pos = 92 and size 2, the padded 2 exceeds the 0 bytes left, so reading stops
    // without error and what was read so far stands.
    if (Padded(size) > n - pos - 8) break;  // a chunk that cannot be read ends the reading
    const uint8_t* body = chunk + 8;
    if (Is(chunk, "anih")) {
      if (size < 36) throw EReadError(kStreamReadErrorText);
      uint32_t* fields[9] = {&header_.dwSizeof, &header_.dwFrames, &header_.dwSteps, &header_.dwCX, &header_.dwCY,
                             &header_.dwBitCount, &header_.dwPlanes, &header_.dwJIFRate, &header_.dwFlags};
      // Bit 0 of the flags must then be set, and a 1000-byte file allows at most 250 steps.
      for (int i = 0; i < 9; ++i) *fields[i] = file.Le32At(pos + 8 + 4 * size_t(i));
      // Every step takes at least a 32-bit entry of the file: more steps than that is a forged header.
      if (!(header_.dwFlags & 1) || header_.dwFrames == 0 || header_.dwSteps > n / 4)
        throw EReadError(kStreamReadErrorText);
      // A later "anih" replaces all frames made so far. Each step starts with its own number as
      // icon number, so without "seq " icon k goes to step k.
      icons_.clear();
      for (uint32_t step = 0; step < header_.dwSteps; ++step)
        icons_.push_back(std::make_unique<TIconFrame>(int(step), header_.dwJIFRate));
      rateNext = seqNext = 0;
    } else if (Is(chunk, "rate") || Is(chunk, "seq ")) {
      // One value per step, in order, continuing over several chunks.
      const bool rate = Is(chunk, "rate");
      size_t& next = rate ? rateNext : seqNext;
      // Values past the last step and 1 to 3 trailing bytes are ignored. Before any "anih" there
      // are no steps to fill.
      for (size_t at = 0; at + 4 <= size && next < icons_.size(); at += 4, ++next) {
        const uint32_t value = file.Le32At(pos + 8 + at);
        // A sequence value above INT32_MAX becomes -1, which matches no icon, so that step is
        // dropped at the end.
        if (rate) icons_[next]->jiffies_ = value;
        else icons_[next]->frameIndex_ = value > uint32_t(INT32_MAX) ? -1 : int(value);
      }
    } else if (Is(chunk, "LIST") && size >= 4 && Is(body, "fram")) {
      size_t at = 4;
      while (size - at > 7) {
        const uint8_t* sub = body + at;
        const uint32_t subSize = file.Le32At(pos + 8 + at + 4);
        if (Padded(subSize) > size - at - 8) break;
        // Icons are numbered in order across all "fram" lists, and only readable ones advance the
        // number. An unreadable icon ends this list.
        if (Is(sub, "icon")) {
          IconResource res = ReadIconResource(sub + 8, subSize, iconColors_);
          if (!res.icon) break;
          bool shown = false;
          // Every step with a matching number shares the same icon object.
          for (auto& frame : icons_) {
            if (frame->frameIndex_ != iconNumber) continue;
            frame->icon_ = res.icon;
            std::memcpy(frame->tag_.ckID, sub, 4);
            frame->tag_.ckSize = subSize;
            frame->hotSpot_ = res.hotSpot;
            frame->isIcon_ = res.isIcon;
            shown = true;
          }
          // An icon that no step names is appended as an extra frame with index -1.
          if (!shown) {
            auto frame = std::make_unique<TIconFrame>(-1, header_.dwJIFRate);
            frame->icon_ = res.icon;
            std::memcpy(frame->tag_.ckID, sub, 4);
            frame->tag_.ckSize = subSize;
            frame->hotSpot_ = res.hotSpot;
            frame->isIcon_ = res.isIcon;
            icons_.push_back(std::move(frame));
          }
          ++iconNumber;
        }
        at += 8 + Padded(subSize);
      }
    } else if (Is(chunk, "LIST") && size >= 4 && Is(body, "INFO")) {
      size_t at = 4;
      while (size - at > 7) {
        const uint8_t* sub = body + at;
        const uint32_t subSize = file.Le32At(pos + 8 + at + 4);
        // Only the unpadded size must fit here, so a last sub-chunk whose pad byte lies past the
        // list end is still read.
        if (subSize > size - at - 8) break;
        if (Is(sub, "INAM")) title_ = Text(sub + 8, subSize);
        else if (Is(sub, "IART")) creator_ = Text(sub + 8, subSize);
        // Clamped so at stays within the list: in a 17-byte list, a 5-byte text at offset 4 steps
        // by min(6, 5) to 17.
        at += 8 + std::min(Padded(subSize), size - at - 8);
      }
    }
    pos += 8 + Padded(size);
  }
  // Steps without an icon are removed, and dwFrames becomes the count of frames kept, which can
  // differ from the file's value.
  std::erase_if(icons_, [](const std::unique_ptr<TIconFrame>& f) { return !f->icon_; });
  header_.dwFrames = uint32_t(icons_.size());
  if (icons_.empty()) throw EReadError(kStreamReadErrorText);
}

void TAnimatedCursorImage::Draw(forms::TCanvas& canvas, const forms::TRect& rect) const {
  if (icons_.empty()) return;
  DrawRealSizeIcon(canvas, *icons_[0]->icon_, rect.left, rect.top);
}

void TAnimatedCursorImage::AssignToBitmap(forms::TBitmap& bitmap, forms::TColor backColor, bool vertical,
                                         bool decreaseColors) const {
  forms::TBitmap strip;
  if (!icons_.empty()) {
    const forms::TIcon& first = *icons_[0]->icon_;
    const int count = int(icons_.size());
    // Sized by the first icon times the frame count, while each icon is placed by its own size.
    const int w = vertical ? first.GetWidth() : first.GetWidth() * count;
    const int h = vertical ? first.GetHeight() * count : first.GetHeight();
    QImage image(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    image.fill(forms::ColorToQRgb(backColor));
    {
      QPainter painter(&image);
      forms::TCanvas canvas(painter);
      for (int i = 0; i < count; ++i) {
        const forms::TIcon& icon = *icons_[size_t(i)]->icon_;
        if (vertical) DrawRealSizeIcon(canvas, icon, 0, i * icon.GetHeight());
        else DrawRealSizeIcon(canvas, icon, i * icon.GetWidth(), 0);
      }
    }
    strip.SetImage(image);
    // At least 16 colours: a count of 0 or 2 gives 16, and 256 stays 256.
    if (decreaseColors) DibToBitmap(BitmapToMemory(strip, std::max(iconColors_, 16)), strip);
  }
  bitmap.Assign(&strip);
}

void TAnimatedCursorImage::Assign(const TAnimatedCursorImage* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  // Without this, Clear would wipe the source before it is copied.
  if (source == this) return;
  try {
    Clear();
    header_ = source->header_;
    title_ = source->title_;
    creator_ = source->creator_;
    iconColors_ = source->iconColors_;
    for (const auto& frame : source->icons_) {
      // TIconFrame::Assign copies each icon, so frames that shared one in the source each own one
      // here.
      auto copy = std::make_unique<TIconFrame>(frame->frameIndex_, frame->jiffies_);
      copy->Assign(*frame);
      icons_.push_back(std::move(copy));
    }
  } catch (...) {
    Clear();
    throw;
  }
}

void TAnimatedCursorImage::AssignTo(forms::TGraphic* dest) const {
  if (auto* icon = dynamic_cast<forms::TIcon*>(dest)) {
    if (!icons_.empty()) icon->Assign(icons_[0]->icon_.get());
    return;
  }
  if (auto* bitmap = dynamic_cast<forms::TBitmap*>(dest)) {
    AssignToBitmap(*bitmap, forms::clWhite, false, true);
    return;
  }
  throw forms::EConvertError(std::string("Cannot assign a TAnimatedCursorImage to a ") + (dest ? dest->ClassName() : "nil"));
}

void TAnimatedCursorImage::AssignTo(TIconList* dest) const {
  if (dest == nullptr) throw forms::EConvertError("Cannot assign a TAnimatedCursorImage to a nil");
  dest->BeginUpdate();
  // Ends the update when the scope closes, also when Clear or Add throws.
  struct End {
    TIconList& list;
    ~End() { list.EndUpdate(); }
  } end{*dest};
  dest->Clear();
  for (const auto& frame : icons_) dest->Add(frame->icon_.get());
}

}  // namespace controls
