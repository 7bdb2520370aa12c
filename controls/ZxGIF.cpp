/*
 * Reads and writes GIF images as a graphic made of frames. TGIFImage parses the signature, the
 * logical screen descriptor, the global colour table and the blocks that follow, gathering
 * extensions until an image descriptor arrives and handing that image's bytes to a new TGIFFrame.
 * Each frame keeps its encoded raster in a TGIFItem held by shared pointer and decodes it into a
 * bitmap only when one is asked for. Writing runs the other way: EncodeFrames encodes frames that
 * hold only a bitmap, UpdateExtensions brings each graphic control extension in line with the
 * frame, and SaveToBytes lays out header, tables, loop block, frames, comment and trailer.
 * Image-wide data (global colour map, comment, aspect ratio) lives in a TGIFData that copies share
 * until UniqueImage or a reload replaces it, while frames report changes, screen growth and
 * progress to their owner and raise its version when they need 89a features.
 */
#include "controls/ZxGIF.h"

#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QPalette>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "controls/AniFile.h"
#include "controls/FormUtils.h"
#include "controls/ZxGraph.h"
#include "controls/Zxgconst.h"
#include "platform/base/ByteReader.h"
#include "platform/base/RegularFile.h"
#include "platform/base/SaveBytes.h"
#include "platform/forms/Picture.h"

namespace controls {

using forms::EAbort;
using forms::EInvalidGraphicOperation;
using forms::EReadError;
using forms::TBitmap;
using forms::TGraphic;
using forms::TProgressStage;
using forms::clNone;

// Global switch read by every frame load and decode. When true, a frame whose data ends early or
// lacks its terminator is kept and marked corrupted. When false, LoadFromBytes refuses such a
// frame with EInvalidGraphicOperation.
bool GIFLoadCorrupted = true;

namespace {

// Block introducers of the GIF stream: '!' starts an extension, ',' an image descriptor and ';'
// ends the file.
constexpr uint8_t kExtensionIntro = '!';
constexpr uint8_t kImageIntro = ',';
constexpr uint8_t kTrailer = ';';

// Raised for any read past the end of the data, so a truncated file fails with the stream's read
// error instead of reading out of range.
[[noreturn]] void ReadError() { throw EReadError(forms::kStreamReadErrorText); }
// The reader's own refusal of what it read, in the stream's words: a corrupted frame that may not be loaded,
// an unexpected block byte after extensions.
[[noreturn]] void ReadRefused() { throw forms::EInvalidGraphicOperation(forms::kStreamReadErrorText); }

// Bounds-checked single-byte read: pos moves past the byte, and a read at the end raises the read
// error.
uint8_t ReadByte(const std::vector<uint8_t>& data, size_t& pos) {
  if (pos >= data.size()) ReadError();
  return data[pos++];
}

// Copies n bytes at pos and advances pos. A request longer than what remains raises the read error
// before anything is copied, and a request of 0 returns before memcpy is reached.
void ReadInto(const std::vector<uint8_t>& data, size_t& pos, uint8_t* out, size_t n) {
  if (data.size() - pos < n) ReadError();
  if (n == 0) return;
  std::memcpy(out, data.data() + pos, n);
  pos += n;
}

// Appends the low 16 bits of v least significant byte first, as GIF stores its words: 0x1234 gives
// 0x34 and then 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The next block byte: zero bytes where a block is expected are skipped; 0 at the end of the data.
uint8_t NextBlock(const std::vector<uint8_t>& data, size_t& pos) {
  while (pos < data.size()) {
    const uint8_t b = data[pos++];
    if (b != 0) return b;
  }
  return 0;
}

// Case-insensitive for ASCII letters only, so the signature check accepts "gif89A" as well as
// "GIF89a".
bool SameTextAscii(const uint8_t* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    if (lower(a[i]) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Reads 2^bits RGB triples. Since bits is 1 to 8, the 768-byte buffer holds the largest table;
// with bits 3 it reads 24 bytes into 8 entries. The table is cleared before the read.
void ReadColorTable(const std::vector<uint8_t>& data, size_t& pos, TGIFColorTable& table, int bits) {
  table.Clear();
  const int count = 1 << bits;
  uint8_t rgb[768];
  ReadInto(data, pos, rgb, size_t(3 * count));
  for (int i = 0; i < count; ++i) table.colors[size_t(i)] = TGIFColorItem{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  table.count = count;
}

// Writes the first entries colours as red, green, blue bytes. Callers pass the power-of-two size
// the packed field announces, which may be more than the table's count.
void WriteColorTable(std::vector<uint8_t>& out, const TGIFColorTable& table, int entries) {
  for (int i = 0; i < entries; ++i) {
    const TGIFColorItem& c = table.colors[size_t(i)];
    out.push_back(c.red);
    out.push_back(c.green);
    out.push_back(c.blue);
  }
}

// FindColorIndex compares this against a colour masked to its low 24 bits.
TColor ItemColor(const TGIFColorItem& c) { return forms::RGBColor(c.red, c.green, c.blue); }

// The first entry of the table holding the colour; -1 when none does (clNone is never found).
int FindColorIndex(const TGIFColorTable& table, TColor color) {
  if (color == clNone) return -1;
  // The first match wins, so duplicate entries resolve to the lowest index.
  for (int i = 0; i < table.count && i < 256; ++i)
    if (ItemColor(table.colors[size_t(i)]) == (color & 0xFFFFFF)) return i;
  return -1;
}

// Greys each entry in place with weights 77, 150 and 29, which sum to 256, so the shift by 8
// divides by 256: pure red (255,0,0) becomes 76 and white stays 255.
void GrayTable(TGIFColorTable& table) {
  for (int i = 0; i < table.count && i < 256; ++i) {
    TGIFColorItem& c = table.colors[size_t(i)];
    const uint8_t g = uint8_t((c.red * 77 + c.green * 150 + c.blue * 29) >> 8);
    c = TGIFColorItem{g, g, g};
  }
}

// Strings as data sub-blocks: each non-empty string, cut to 255 bytes, as its length and its bytes.
void WriteStrings(std::vector<uint8_t>& out, const std::vector<std::string>& lines) {
  for (const std::string& s : lines) {
    // An empty string would write a length of 0, which ends the sub-block chain, so empty strings
    // are dropped.
    if (s.empty()) continue;
    // Longer strings are cut, not split: a 300-byte line writes only its first 255 bytes.
    const size_t n = std::min<size_t>(s.size(), 255);
    out.push_back(uint8_t(n));
    out.insert(out.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
  }
}

// One string per sub-block until the zero-length terminator. Running off the end without a
// terminator just stops, while a sub-block longer than the remaining data raises the read error.
void ReadSubBlocks(const std::vector<uint8_t>& data, size_t& pos, std::vector<std::string>& lines) {
  while (pos < data.size()) {
    const uint8_t n = data[pos++];
    if (n == 0) break;
    if (data.size() - pos < n) ReadError();
    lines.emplace_back(reinterpret_cast<const char*>(data.data() + pos), n);
    pos += n;
  }
}

bool SameBytes(const uint8_t* a, const char* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// The fixed part holds a block size and an identifier that is compared for at most its announced
// length. The first sub-block must then start with 1, and the 16-bit loop count that follows goes
// to loops.
bool IsLoopExtension(const TExtension& ext, uint16_t& loops) {
  if (!ext.data || ext.data->empty() || ext.fixed.size() < 12) return false;
  const size_t n = std::min<size_t>(ext.fixed[0], 11);
  if (!SameBytes(ext.fixed.data() + 1, "NETSCAPE2.0", n) && !SameBytes(ext.fixed.data() + 1, "ANIMEXTS1.0", n))
    return false;
  const std::string& first = ext.data->front();
  if (first.size() < 3 || uint8_t(first[0]) != 1) return false;
  loops = platform::ByteReader(reinterpret_cast<const uint8_t*>(first.data()), first.size()).Le16At(1);
  return true;
}

}  // namespace

// The three characters written after "GIF". gvUnknown gives an empty string, which SaveToBytes
// replaces with 87a.
std::string GIFVersionName(TGIFVersion version) {
  switch (version) {
    case gv87a: return "87a";
    case gv89a: return "89a";
    default: return "";
  }
}

// Exact inverse of a table size: only powers of two from 2 to 256 are accepted (16 gives 4), and
// any other count raises the wrong-colours error.
int ColorsToBits(int count) {
  for (int b = 1; b <= 8; ++b)
    if (count == (1 << b)) return b;
  throw EInvalidGraphicOperation(SWrongGIFColors.Shown());
}

// The smallest bit depth whose table holds count colours, kept between 1 and 8: 5 colours give 3
// bits (8 entries), 1 gives 1, and 300 stops at 8.
int BitsFor(int count) {
  int b = 1;
  while (b < 8 && (1 << b) < count) ++b;
  return b;
}

// The same grey weighting as GrayTable, applied to a single TColor.
TColor GrayColor(TColor c) {
  const int g = (forms::ColorRed(c) * 77 + forms::ColorGreen(c) * 150 + forms::ColorBlue(c) * 29) >> 8;
  return forms::RGBColor(g, g, g);
}

// The bytes read after the label, counting the leading block-size byte. For the graphic control
// extension the 6 bytes also take in its terminator, which is why ReadExtension reads no
// sub-blocks for it; a comment has none.
size_t TExtension::FixedSize(TExtensionKind kind) {
  switch (kind) {
    case ekGraphicControl: return 6;
    case ekPlainText: return 13;
    case ekApplication: return 12;
    default: return 0;
  }
}

// The label byte written for each kind, mirroring the switch in ReadExtension; every other kind is
// written as a comment.
uint8_t TExtension::Label(TExtensionKind kind) {
  switch (kind) {
    case ekGraphicControl: return 0xF9;
    case ekPlainText: return 0x01;
    case ekApplication: return 0xFF;
    default: return 0xFE;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TGIFFrame

TGIFFrame::TGIFFrame(TGIFImage* owner) : owner_(owner) { NewImage(); }

// Starts the frame over with a fresh item, so an item still shared with another frame is left
// untouched. The bitmap and the extensions are kept.
void TGIFFrame::NewImage() {
  item_ = std::make_shared<TGIFItem>();
  grayscale_ = false;
  corrupted_ = false;
  transparentColor_ = clNone;
  topLeft_ = TPoint{0, 0};
  interlaced_ = false;
  localColors_ = false;
  animateInterval_ = 0;
  disposal_ = dmUndefined;
}

void TGIFFrame::NewBitmap() { bitmap_ = std::make_unique<TBitmap>(); }

// Decodes with the item's size, depth, interlacing and colour map, passing progress on to the
// owner. A decode that reports damage marks the frame corrupted, and the mark is not cleared here.
TDib TGIFFrame::DecodeToDib() {
  auto progress = [this](TProgressStage stage, int percent, const std::string& message) {
    if (owner_) owner_->DoProgress(stage, percent, message);
  };
  TGIFDecodeResult r = DecodeGIFRaster(item_->data, item_->size.x, item_->size.y, item_->bitsPerPixel,
                                       interlaced_, item_->colorMap, GIFLoadCorrupted, progress);
  corrupted_ = corrupted_ || r.corrupted;
  return std::move(r.dib);
}

std::vector<uint8_t> TGIFFrame::SaveToBitmapStream() { return DecodeToDib().SaveToBitmapFile(); }

// Returns the cached bitmap when it holds an image; otherwise it decodes the item into a new one,
// and an item without data gives an empty bitmap. The new bitmap replaces the cache only after
// decoding succeeds.
TBitmap* TGIFFrame::GetBitmap() {
  if (bitmap_ && !bitmap_->GetEmpty()) return bitmap_.get();
  auto bitmap = std::make_unique<TBitmap>();
  if (item_->hasData) DibToBitmap(DecodeToDib(), *bitmap);
  bitmap_ = std::move(bitmap);
  return bitmap_.get();
}

// Gives the size without decoding: a non-empty bitmap first, then the item's stored size, else 0
// by 0. UpdateScreenSize relies on this while writing.
TPoint TGIFFrame::FrameSize() const {
  if (bitmap_ && !bitmap_->GetEmpty()) return TPoint{bitmap_->GetWidth(), bitmap_->GetHeight()};
  if (item_->hasData) return item_->size;
  return TPoint{0, 0};
}

// Unlike FrameSize, this decodes the item when no bitmap is cached.
int TGIFFrame::GetWidth() {
  if (!bitmap_ && !item_->hasData) return 0;
  return GetBitmap()->GetWidth();
}

int TGIFFrame::GetHeight() {
  if (!bitmap_ && !item_->hasData) return 0;
  return GetBitmap()->GetHeight();
}

// Uses the item's colour map count, else the bitmap palette's size, else 0 for a true-colour
// bitmap not yet encoded.
int TGIFFrame::GetColorCount() {
  if (item_->colorMap.count != 0) return item_->colorMap.count;
  if (bitmap_ && bitmap_->HasPalette()) return int(bitmap_->Palette().size());
  return 0;
}

// Moving a frame only grows the owner's logical screen through WidenScreen; shrinking waits for
// UpdateScreenSize.
void TGIFFrame::SetTopLeft(TPoint p) {
  if (p == topLeft_) return;
  topLeft_ = p;
  if (owner_) {
    owner_->WidenScreen(*this);
    owner_->Changed();
  }
}

// A transparent colour needs the graphic control extension of GIF 89a, so setting one raises the
// owner's version. Clearing it leaves the version as it is.
void TGIFFrame::SetTransparentColor(TColor value) {
  if (value == transparentColor_) return;
  transparentColor_ = value;
  if (owner_) {
    if (value != clNone) owner_->version_ = gv89a;
    owner_->Changed();
  }
}

// The interval is in milliseconds and is written as a delay in hundredths of a second; a non-zero
// one also needs 89a.
void TGIFFrame::SetAnimateInterval(uint16_t value) {
  if (value == animateInterval_) return;
  animateInterval_ = value;
  if (owner_) {
    if (value != 0) owner_->version_ = gv89a;
    owner_->Changed();
  }
}

// Any disposal other than dmUndefined likewise raises the owner to 89a.
void TGIFFrame::SetDisposalMethod(TDisposalMethod value) {
  if (value == disposal_) return;
  disposal_ = value;
  if (owner_) {
    if (value != dmUndefined) owner_->version_ = gv89a;
    owner_->Changed();
  }
}

// Returns the last comment extension, giving it an empty line list when create is set and it has
// none. Without one, create appends a new empty comment, and otherwise null is returned. The
// pointer points into the vector, so a later push_back can invalidate it.
TExtension* TGIFFrame::FindComment(bool create) {
  if (extensions_) {
    for (auto it = extensions_->rbegin(); it != extensions_->rend(); ++it)
      if (it->kind == ekComment) {
        if (create && !it->data) it->data.emplace();
        return &*it;
      }
  }
  if (!create) return nullptr;
  if (!extensions_) extensions_ = std::make_unique<std::vector<TExtension>>();
  TExtension ext;
  ext.kind = ekComment;
  ext.data.emplace();
  extensions_->push_back(std::move(ext));
  return &extensions_->back();
}

// Creates a comment when none exists, so even reading the comment adds an empty extension.
// UpdateExtensions drops empty comments again before writing.
std::vector<std::string>& TGIFFrame::GetComment() { return *FindComment(true)->data; }

void TGIFFrame::SetComment(const std::vector<std::string>& lines) { GetComment() = lines; }

TExtension* TGIFFrame::LastGraphicControl() {
  if (!extensions_) return nullptr;
  for (auto it = extensions_->rbegin(); it != extensions_->rend(); ++it)
    if (it->kind == ekGraphicControl) return &*it;
  return nullptr;
}

// Reads an image descriptor from just past its ',' introducer, then the optional local table and
// the encoded raster, leaving pos after the block terminator. The extensions gathered before the
// descriptor must already be in extensions_, because the graphic control values are taken from
// them here.
void TGIFFrame::LoadFromBytes(const std::vector<uint8_t>& data, size_t& pos) {
  try {
    uint8_t d[9];
    // Nine bytes: left, top, width and height as 16-bit little-endian words, then the packed byte
    // (bit 7 local table, bit 6 interlaced, low 3 bits table depth minus one).
    ReadInto(data, pos, d, 9);
    platform::ByteReader descriptor(d, sizeof d);
    const uint16_t left = descriptor.Le16(), top = descriptor.Le16();
    uint16_t width = descriptor.Le16(), height = descriptor.Le16();
    const uint8_t packed = d[8];
    interlaced_ = (packed & 0x40) != 0;
    if (packed & 0x80) {
      // For example, low bits of 2 give 3 bits per pixel and an 8-entry local table.
      item_->bitsPerPixel = (packed & 7) + 1;
      ReadColorTable(data, pos, item_->colorMap, item_->bitsPerPixel);
      localColors_ = true;
    } else {
      // Without a local table the item's map is emptied here and filled from the owner's global
      // map further down.
      item_->colorMap.Clear();
    }
    // The encoded data, byte for byte: code size, sub-blocks and terminator. A sub-block running past the
    // end of the data is left out and marks the frame corrupted, and so does a missing terminator (the file
    // ends after a whole sub-block).
    std::vector<uint8_t>& enc = item_->data;
    enc.clear();
    item_->hasData = true;
    // The first byte kept is the LZW minimum code size that the sub-blocks are encoded with.
    enc.push_back(ReadByte(data, pos));
    for (;;) {
      if (pos >= data.size()) {
        corrupted_ = true;
        break;
      }
      const uint8_t n = data[pos];
      if (n == 0) {
        enc.push_back(0);
        ++pos;
        break;
      }
      // A sub-block is its length byte plus n bytes, and it must fit in what remains: with 10
      // bytes left at pos, n may be at most 9.
      if (data.size() - pos - 1 < n) {
        corrupted_ = true;
        pos = data.size();
        break;
      }
      // Each sub-block is kept together with its length byte, so WriteRasterData can write the
      // data back unchanged.
      enc.insert(enc.end(), data.begin() + std::ptrdiff_t(pos), data.begin() + std::ptrdiff_t(pos + 1 + n));
      pos += 1 + size_t(n);
    }
    // This check comes only after the whole frame has been scanned, so pos already stands past it
    // when the load is refused.
    if (corrupted_ && !GIFLoadCorrupted) ReadRefused();
    // A zero width or height in the descriptor takes the logical screen's, or 0 when there is no
    // owner.
    if (width == 0) width = owner_ ? owner_->screenWidth_ : 0;
    if (height == 0) height = owner_ ? owner_->screenHeight_ : 0;
    topLeft_ = TPoint{left, top};
    item_->size = TPoint{width, height};
    item_->packedFields = packed;
    // A frame without its own table gets a copy of the global map, so transparent-index lookups
    // and decoding need only the item.
    if (!localColors_ && owner_) item_->colorMap = owner_->data_->colorMap;
    animateInterval_ = 0;
    // Every gathered graphic control extension is applied in order. The last one's transparency
    // and disposal win, while the interval keeps the largest delay seen.
    if (extensions_) {
      for (const TExtension& ext : *extensions_) {
        if (ext.kind != ekGraphicControl) continue;
        const uint8_t flags = ext.fixed[1];
        // The delay is the little-endian word after the flags, in hundredths of a second: 25
        // becomes 250 ms.
        const int delay = platform::ByteReader(ext.fixed).Le16At(2);
        const int index = ext.fixed[4];
        // Bit 0 marks a transparent index. An index beyond the colour map leaves the earlier
        // transparent colour in place.
        if (flags & 1) {
          if (index < item_->colorMap.count) transparentColor_ = ItemColor(item_->colorMap.colors[size_t(index)]);
        } else {
          transparentColor_ = clNone;
        }
        // Delays beyond 16 bits of milliseconds stop at the largest interval rather than wrapping.
        animateInterval_ = uint16_t(std::min(65535, std::max<int>(animateInterval_, delay * 10)));
        // Disposal is bits 2 to 4 of the flags: flags 0x09 give disposal 2 and, through bit 0,
        // transparency.
        disposal_ = TDisposalMethod((flags >> 2) & 7);
      }
    }
  } catch (...) {
    // On any failure the partly read raster is dropped and the item marked empty before
    // rethrowing, so the partial data is not decoded later.
    item_->data.clear();
    item_->data.shrink_to_fit();
    item_->hasData = false;
    throw;
  }
}

// The first draw decodes the frame. The transparent path is taken only when the caller asks for it
// and the frame has a transparent colour.
void TGIFFrame::Draw(forms::TCanvas& canvas, const forms::TRect& rect, bool transparent) {
  TBitmap* bitmap = GetBitmap();
  if (transparent && transparentColor_ != clNone)
    canvas.StretchDrawTransparent(rect, bitmap->Image(), transparentColor_);
  else
    canvas.StretchDraw(rect, *bitmap);
}

// A frame source shares its item (encoded data and colour map) through the shared pointer, while
// its bitmap is copied into a new one.
void TGIFFrame::Assign(const TGIFFrame* source) {
  // A null source resets the frame to a fresh item with no bitmap.
  if (source == nullptr) {
    NewImage();
    bitmap_.reset();
  } else if (source != this) {
    item_ = source->item_;
    topLeft_ = source->topLeft_;
    interlaced_ = source->interlaced_;
    if (source->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(source->bitmap_.get());
    } else {
      bitmap_.reset();
    }
    transparentColor_ = source->transparentColor_;
    animateInterval_ = source->animateInterval_;
    disposal_ = source->disposal_;
    grayscale_ = source->grayscale_;
    corrupted_ = source->corrupted_;
    // Of the source's extensions only its comment comes along, when it has one; the frame keeps its others.
    if (source->extensions_) {
      for (auto it = source->extensions_->rbegin(); it != source->extensions_->rend(); ++it) {
        if (it->kind != ekComment) continue;
        if (it->data && !it->data->empty()) SetComment(*it->data);
        break;
      }
    }
    // Within one image the source's choice of local or global table holds. A frame from another
    // image cannot rely on this owner's global map, so it writes its own table.
    localColors_ = (owner_ == source->owner_) ? source->localColors_ : true;
  }
  // The owner's screen is recomputed from every frame, since the new size may be smaller as well
  // as larger.
  if (owner_) owner_->UpdateScreenSize();
}

// A GIF image gives its selected frame, or the first when none is selected, and an empty graphic
// clears the frame. Anything else becomes a new bitmap that is encoded only when the image is
// written.
void TGIFFrame::Assign(const TGraphic* source) {
  if (source == nullptr) return Assign(static_cast<const TGIFFrame*>(nullptr));
  if (auto* image = dynamic_cast<const TGIFImage*>(source)) {
    if (image->GetCount() == 0) return;
    const int index = image->GetFrameIndex() < 0 ? 0 : image->GetFrameIndex();
    return Assign(image->GetFrame(index));
  }
  if (source->GetEmpty()) return Assign(static_cast<const TGIFFrame*>(nullptr));
  NewImage();
  auto bitmap = std::make_unique<TBitmap>();
  auto* sourceBitmap = dynamic_cast<const TBitmap*>(source);
  // Set before the assignment, so the copy keeps the source's monochrome setting.
  if (sourceBitmap) bitmap->SetMonochrome(sourceBitmap->Monochrome());
  try {
    bitmap->Assign(source);
  } catch (const forms::EConvertError&) {
    // A picture the bitmap cannot take is drawn on it, over the fuchsia of its brush.
    QImage canvasImage(std::max(1, source->GetWidth()), std::max(1, source->GetHeight()), QImage::Format_RGB32);
    canvasImage.fill(forms::ColorToQRgb(forms::clFuchsia));
    {
      QPainter painter(&canvasImage);
      forms::TCanvas canvas(painter);
      canvas.Draw(0, 0, *source);
    }
    bitmap->SetImage(std::move(canvasImage));
  }
  bitmap_ = std::move(bitmap);
  // A transparent bitmap gives its transparent colour without the high byte. Any other transparent
  // graphic is taken as transparent in the fuchsia it was drawn over.
  if (source->GetTransparent())
    transparentColor_ = sourceBitmap ? (sourceBitmap->TransparentColor() & 0xFFFFFF) : forms::clFuchsia;
  if (owner_) owner_->UpdateScreenSize();
}

// Another GIF image takes the frame as its only frame. Any other graphic receives the decoded
// bitmap, and a bitmap destination also gets the transparent colour switched on.
void TGIFFrame::AssignTo(TGraphic* dest) {
  if (auto* image = dynamic_cast<TGIFImage*>(dest)) return image->Assign(this);
  if (dest == nullptr) throw forms::EConvertError("Cannot assign a TGIFFrame to a nil");
  TBitmap* bitmap = GetBitmap();
  dest->Assign(bitmap);
  if (auto* destBitmap = dynamic_cast<TBitmap*>(dest)) {
    if (transparentColor_ != clNone) {
      destBitmap->SetTransparentColor(transparentColor_);
      destBitmap->SetTransparent(true);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Writing a frame

void TGIFFrame::EncodeRasterData() {
  // Encoding needs a bitmap: a frame holding only encoded data has nothing to encode here, and
  // EncodeFrames skips such frames.
  if (!bitmap_ || bitmap_->GetEmpty()) throw EInvalidGraphicOperation(SNoGIFData.Shown());
  const forms::TPixelFormat format = bitmap_->PixelFormat();
  // Palette formats go straight to a DIB. Deeper formats are first reduced to 8 bits with
  // DefaultMappingMethod, or with grey mapping once the frame is greyscale.
  if (format == forms::TPixelFormat::pf1bit || format == forms::TPixelFormat::pf4bit ||
      format == forms::TPixelFormat::pf8bit) {
    EncodeBitmapStream(BitmapToDib(*bitmap_));
  } else {
    const TMappingMethod method = grayscale_ ? mmGrayscale : DefaultMappingMethod;
    TDib dib = BitmapToMemoryStream(*bitmap_, forms::TPixelFormat::pf8bit, method);
    if (method == mmGrayscale) grayscale_ = true;
    EncodeBitmapStream(dib);
  }
}

// Rebuilds the item from a palette DIB. The map takes the DIB's colours and counts at least the
// full size of the DIB's depth, so a 4-bit DIB with 12 colours gives 16. Interlacing is dropped
// and the raster is encoded anew.
void TGIFFrame::EncodeBitmapStream(const TDib& dib) {
  int colors;
  switch (dib.BitCount()) {
    case 1: colors = 2; break;
    case 4: colors = 16; break;
    case 8: colors = 256; break;
    default: throw EInvalidGraphicOperation(SGIFEncodeError.Shown());
  }
  interlaced_ = false;
  TGIFColorTable& map = item_->colorMap;
  map.Clear();
  const int entries = std::min<int>(int(dib.Colors().size()), 256);
  for (int i = 0; i < entries; ++i) {
    const TDibColor& c = dib.Colors()[size_t(i)];
    map.colors[size_t(i)] = TGIFColorItem{c.red, c.green, c.blue};
  }
  map.count = std::max(entries, colors);
  auto progress = [this](TProgressStage stage, int percent, const std::string& message) {
    if (owner_) owner_->DoProgress(stage, percent, message);
  };
  try {
    item_->data = EncodeGIFRaster(dib, interlaced_, progress);
    item_->hasData = true;
  } catch (const EAbort&) {
    NewImage();
    throw;
  }
  item_->bitsPerPixel = BitsFor(colors);
  // The first frame encoded into an image with no global map lends it its colours and then uses
  // the global table. Later frames, and frames without an owner, write a local table even when
  // their colours match.
  if (owner_ && owner_->data_->colorMap.count == 0) {
    owner_->data_->colorMap = map;
    owner_->data_->bitsPerPixel = item_->bitsPerPixel;
    localColors_ = false;
  } else {
    localColors_ = true;
  }
  item_->size = TPoint{dib.Width(), dib.Height()};
  if (owner_) owner_->WidenScreen(*this);
}

// Brings the extensions in line with the frame before writing. It adds a graphic control extension
// when a delay, transparency or disposal needs one, rewrites the last one's fields and drops empty
// comments.
void TGIFFrame::UpdateExtensions() {
  if ((animateInterval_ != 0 || transparentColor_ != clNone || disposal_ != dmUndefined) &&
      LastGraphicControl() == nullptr) {
    if (!extensions_) extensions_ = std::make_unique<std::vector<TExtension>>();
    TExtension ext;
    ext.kind = ekGraphicControl;
    // Block size 4, then flags, delay and index all zero, plus the terminator that FixedSize's 6
    // bytes include.
    ext.fixed = {4, 0, 0, 0, 0, 0};
    extensions_->push_back(std::move(ext));
  }
  if (TExtension* gce = LastGraphicControl()) {
    std::vector<uint8_t>& f = gce->fixed;
    f.resize(6, 0);
    // Milliseconds to hundredths: 250 ms writes 25, and 5 ms writes 0.
    const uint16_t delay = uint16_t(animateInterval_ / 10);
    f[2] = uint8_t(delay);
    f[3] = uint8_t(delay >> 8);
    // A transparent colour missing from the frame's map clears the transparency flag, so no index
    // is written for it.
    const int index = FindColorIndex(item_->colorMap, transparentColor_);
    if (index >= 0) {
      f[4] = uint8_t(index);
      f[1] |= 1;
    } else {
      f[1] &= uint8_t(~1);
    }
    // Disposal goes in bits 2 to 4 and the other flag bits are kept: disposal 2 sets 0x08.
    f[1] = uint8_t((f[1] & ~0x1C) | ((int(disposal_) & 7) << 2));
  }
  if (extensions_) {
    std::erase_if(*extensions_, [](const TExtension& e) {
      return e.kind == ekComment && (!e.data || e.data->empty());
    });
    // With no extensions left, none are written and the version is not raised for them.
    if (extensions_->empty()) extensions_.reset();
  }
  if (extensions_ && owner_) owner_->version_ = gv89a;
}

// Writes the frame's current position and item size. A local table's depth is recomputed from the
// map's count and stored back in the item, so the table written next matches the announced size.
void TGIFFrame::WriteImageDescriptor(std::vector<uint8_t>& out) {
  out.push_back(kImageIntro);
  Put16(out, uint32_t(topLeft_.x));
  Put16(out, uint32_t(topLeft_.y));
  Put16(out, uint32_t(item_->size.x));
  Put16(out, uint32_t(item_->size.y));
  uint8_t packed = 0;
  if (localColors_) {
    const int b = BitsFor(item_->colorMap.count);
    item_->bitsPerPixel = b;
    packed = uint8_t(0x80 | (b - 1));
  }
  if (interlaced_) packed |= 0x40;
  out.push_back(packed);
}

void TGIFFrame::WriteLocalColorMap(std::vector<uint8_t>& out) {
  // The table is padded to the power of two the descriptor announced: 12 colours give 4 bits and
  // 16 entries.
  if (localColors_) WriteColorTable(out, item_->colorMap, 1 << BitsFor(item_->colorMap.count));
}

void TGIFFrame::WriteRasterData(std::vector<uint8_t>& out) {
  out.insert(out.end(), item_->data.begin(), item_->data.end());
}

// Turns the frame grey once. With encoded data and a map, only the map turns grey and the raster
// stays as it is, and the transparent colour follows its index. Otherwise the bitmap is reduced to
// 8-bit grey and the frame gets a new item, which is encoded only with forceEncoding.
void TGIFFrame::GrayscaleImage(bool forceEncoding) {
  if (grayscale_ || (!bitmap_ && !item_->hasData)) return;
  if (item_->hasData && item_->colorMap.count > 0) {
    bitmap_.reset();
    const int index = FindColorIndex(item_->colorMap, transparentColor_);
    GrayTable(item_->colorMap);
    transparentColor_ = index >= 0 ? ItemColor(item_->colorMap.colors[size_t(index)]) : clNone;
    grayscale_ = true;
    try {
      // Decodes again from the grey map; after a cancel the bitmap is decoded on its next use.
      GetBitmap();
    } catch (const EAbort&) {
    }
    return;
  }
  TDib grey = BitmapToMemoryStream(*GetBitmap(), forms::TPixelFormat::pf8bit, mmGrayscale);
  // A fresh item drops the old raster, which no longer matches the grey bitmap; without
  // forceEncoding, EncodeFrames encodes it when the image is written.
  item_ = std::make_shared<TGIFItem>();
  if (forceEncoding) EncodeBitmapStream(grey);
  grayscale_ = true;
  if (transparentColor_ != clNone) transparentColor_ = GrayColor(transparentColor_);
  auto bitmap = std::make_unique<TBitmap>();
  DibToBitmap(grey, *bitmap);
  bitmap_ = std::move(bitmap);
}

// ---------------------------------------------------------------------------------------------------------
// TGIFImage

TGIFImage::TGIFImage() {
  NewImage();
  transparent_ = true;
}

TGIFImage::~TGIFImage() {
  OnChange = nullptr;
  frames_.clear();
}

// Starts over with fresh image data, so a TGIFData still shared with a copy keeps its contents.
// PaletteModified and transparent_ are left as they were.
void TGIFImage::NewImage() {
  data_ = std::make_shared<TGIFData>();
  frames_.clear();
  corrupted_ = false;
  frameIndex_ = -1;
  backgroundColor_ = clNone;
  repeatCount_ = 1;
  looping_ = false;
  version_ = gvUnknown;
  screenWidth_ = 0;
  screenHeight_ = 0;
}

// Copy-on-write for the image data: data shared with another image through Assign is copied before
// this image changes it.
void TGIFImage::UniqueImage() {
  if (data_.use_count() >= 2) data_ = std::make_shared<TGIFData>(*data_);
}

// Reads exactly size bytes from the current position and parses them; a stream that ends sooner
// raises the read error.
void TGIFImage::ReadStream(uint32_t size, std::istream& source, bool forceDecode) {
  NewImage();
  // The count comes from outside (the form property's data): the bytes are taken as they arrive, so a
  // count larger than the stream fails without first asking for that much memory.
  std::vector<uint8_t> bytes;
  // Reads in 1 MiB steps: a claimed size of 4 GiB over a 10-byte stream allocates one chunk and
  // then fails.
  constexpr size_t kChunk = size_t(1) << 20;
  while (bytes.size() < size) {
    const size_t want = std::min<size_t>(kChunk, size - bytes.size());
    const size_t have = bytes.size();
    bytes.resize(have + want);
    source.read(reinterpret_cast<char*>(bytes.data() + have), std::streamsize(want));
    if (size_t(source.gcount()) != want) ReadError();
  }
  ReadBytes(bytes, forceDecode);
}

void TGIFImage::LoadFromBytes(const std::vector<uint8_t>& bytes, bool forceDecode) {
  NewImage();
  ReadBytes(bytes, forceDecode);
}

// The property form: a 32-bit little-endian byte count comes before the GIF data, as
// SaveToBytes(true) writes it.
void TGIFImage::ReadData(std::istream& source) {
  uint8_t n[4];
  source.read(reinterpret_cast<char*>(n), 4);
  if (source.gcount() != 4) ReadError();
  ReadStream(platform::ByteReader(n, sizeof n).Le32At(0), source, true);
}

// A seekable stream is read from the current position to its end. A stream that cannot tell or
// seek has its error state cleared and is then read to its end.
void TGIFImage::LoadFromStream(std::istream& source) {
  const std::streampos here = source.tellg();
  if (here >= 0 && source.seekg(0, std::ios::end)) {
    const std::streampos end = source.tellg();
    source.seekg(here);
    ReadStream(uint32_t(end - here), source, true);
    return;
  }
  source.clear();
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  LoadFromBytes(bytes, true);
}

// The whole file is read into memory before parsing; a file that cannot be read raises EReadError
// naming the path.
void TGIFImage::LoadFromFile(const std::string& path) {
  std::string read;
  if (!platform::ReadRegularFile(path, read)) throw forms::EReadError("Cannot open file \"" + path + "\"");
  LoadFromBytes(std::vector<uint8_t>(read.begin(), read.end()), true);
}

// Reads one extension after its '!'. The label picks the kind, and an unknown label raises the
// bad-extension error with its value. Then come the fixed part and, except for the graphic control
// extension, the data sub-blocks.
void TGIFImage::ReadExtension(const std::vector<uint8_t>& bytes, size_t& pos, TExtension& ext) {
  const uint8_t label = ReadByte(bytes, pos);
  switch (label) {
    case 0xF9: ext.kind = ekGraphicControl; break;
    case 0xFE: ext.kind = ekComment; break;
    case 0x01: ext.kind = ekPlainText; break;
    case 0xFF: ext.kind = ekApplication; break;
    default: {
      char text[128];
      std::snprintf(text, sizeof text, SBadGIFExtension, label);
      throw EInvalidGraphicOperation(text);
    }
  }
  ext.fixed.resize(TExtension::FixedSize(ext.kind));
  ReadInto(bytes, pos, ext.fixed.data(), ext.fixed.size());
  if (ext.kind != ekGraphicControl) {
    ext.data.emplace();
    ReadSubBlocks(bytes, pos, *ext.data);
  }
}

// Parses a whole GIF held in memory into this image, which the callers have just reset with
// NewImage. An empty byte vector gives an empty image rather than an error.
void TGIFImage::ReadBytes(const std::vector<uint8_t>& bytes, bool forceDecode) {
  if (!bytes.empty()) {
    size_t pos = 0;
    uint8_t sig[6];
    ReadInto(bytes, pos, sig, 6);
    if (!SameTextAscii(sig, "GIF", 3)) throw EInvalidGraphicOperation(SUnknownGIFVersion.Shown());
    if (SameTextAscii(sig + 3, "87a", 3))
      version_ = gv87a;
    else if (SameTextAscii(sig + 3, "89a", 3))
      version_ = gv89a;
    else
      throw EInvalidGraphicOperation(SUnknownGIFVersion.Shown());

    // Logical screen descriptor: width and height, the packed byte, the background index and the
    // aspect ratio.
    uint8_t lsd[7];
    ReadInto(bytes, pos, lsd, 7);
    platform::ByteReader screen(lsd, sizeof lsd);
    screenWidth_ = screen.Le16();
    screenHeight_ = screen.Le16();
    const uint8_t packed = lsd[4];
    // Packed low bits of 7 mean 8 bits per pixel and a 256-colour global table; bits 4 to 6 give
    // the colour resolution.
    data_->bitsPerPixel = (packed & 7) + 1;
    data_->colorResBits = ((packed >> 4) & 7) + 1;
    data_->aspectRatio = lsd[6];
    if (packed & 0x80) {
      ReadColorTable(bytes, pos, data_->colorMap, data_->bitsPerPixel);
      // A background index beyond the table leaves the background at clNone.
      if (lsd[5] < data_->colorMap.count) backgroundColor_ = ItemColor(data_->colorMap.colors[lsd[5]]);
    }

    // Each pass gathers the extensions that come before one block and then handles that block: an
    // image becomes a frame, and anything else is taken as image-wide data or refused.
    uint8_t block = NextBlock(bytes, pos);
    while (block != 0 && block != kTrailer && pos < bytes.size()) {
      std::vector<TExtension> gathered;
      while (block == kExtensionIntro) {
        TExtension ext;
        ReadExtension(bytes, pos, ext);
        // Plain text extensions are not kept, and they throw away what was gathered before them,
        // so those extensions do not reach the next frame.
        if (ext.kind == ekPlainText) {
          gathered.clear();
        } else if (ext.kind == ekApplication) {
          // A looping application extension sets looping and the repeat count, capped at 30000;
          // other application extensions are dropped.
          uint16_t loops = 0;
          if (IsLoopExtension(ext, loops)) {
            looping_ = true;
            repeatCount_ = std::min<uint16_t>(loops, 30000);
          }
        } else {
          gathered.push_back(std::move(ext));
        }
        // The end of the data counts as the trailer, which ends both loops.
        block = pos >= bytes.size() ? kTrailer : NextBlock(bytes, pos);
      }
      if (block == kImageIntro) {
        auto frame = std::make_unique<TGIFFrame>(this);
        // A frame reading the global table starts at that table's depth, and a local table
        // overwrites it in LoadFromBytes. The count is a power of two here, since ReadColorTable
        // set it.
        if (data_->colorMap.count > 0) frame->item_->bitsPerPixel = ColorsToBits(data_->colorMap.count);
        if (!gathered.empty()) frame->extensions_ = std::make_unique<std::vector<TExtension>>(std::move(gathered));
        frame->LoadFromBytes(bytes, pos);
        frames_.push_back(std::move(frame));
        block = pos >= bytes.size() ? kTrailer : NextBlock(bytes, pos);
        // Any other byte after a frame ends parsing as if the trailer had been reached, so
        // trailing bytes are ignored.
        if (block != kExtensionIntro && block != kImageIntro && block != kTrailer) block = 0;
      } else if (data_->comment.empty() && !gathered.empty()) {
        bool first = true;
        for (const TExtension& ext : gathered) {
          if (ext.kind != ekComment || !ext.data) continue;
          if (!first) data_->comment.push_back("\r\n\r\n");
          data_->comment.insert(data_->comment.end(), ext.data->begin(), ext.data->end());
          first = false;
        }
      } else if (block != 0 && block != kTrailer) {
        ReadRefused();
      }
    }

    // The first frame is selected. With forceDecode it is decoded at once, so a bad raster fails
    // the load, and that frame is removed before the error is rethrown.
    if (!frames_.empty()) {
      frameIndex_ = 0;
      if (forceDecode) {
        try {
          frames_[0]->GetBitmap();
        } catch (...) {
          frames_.erase(frames_.begin());
          throw;
        }
      }
    }
  }
  PaletteModified = true;
  Changed();
}

// The fixed part is written at its kind's size and padded with zeros when fewer bytes are stored,
// so a short or empty fixed part still gives a block of the right length.
void TGIFImage::WriteExtension(std::vector<uint8_t>& out, const TExtension& ext) {
  out.push_back(kExtensionIntro);
  out.push_back(TExtension::Label(ext.kind));
  std::vector<uint8_t> fixed = ext.fixed;
  fixed.resize(TExtension::FixedSize(ext.kind), 0);
  out.insert(out.end(), fixed.begin(), fixed.end());
  if (ext.kind != ekGraphicControl) {
    if (ext.data) WriteStrings(out, *ext.data);
    out.push_back(0);
  }
}

// The whole image is encoded before anything is written, so an encoding error leaves the stream
// untouched; a failed write raises EInvalidGraphicOperation.
void TGIFImage::WriteStream(std::ostream& dest, bool writeSize) {
  std::vector<uint8_t> out = SaveToBytes(writeSize);
  dest.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  if (!dest) throw forms::EInvalidGraphicOperation("Stream write error");
}

void TGIFImage::SaveToFile(const std::string& path) {
  std::vector<uint8_t> out = SaveToBytes(false);
  // Saved as every file of the program: a failed save leaves what the file held.
  platform::SaveFailure failure;
  if (!platform::SaveBytes(path, out.data(), out.size(), failure))
    throw forms::EInvalidGraphicOperation("Cannot create file \"" + path + "\"");
}

// Frames holding only a bitmap are encoded first. With writeSize, a 4-byte little-endian length of
// the GIF bytes that follow is put in front, as ReadData and the clipboard expect.
std::vector<uint8_t> TGIFImage::SaveToBytes(bool writeSize) {
  if (frames_.empty()) throw EInvalidGraphicOperation(SNoGIFData.Shown());
  EncodeFrames(false);
  // An image comment needs the comment extension of 89a; frames that need 89a have already raised
  // the version themselves.
  if (!data_->comment.empty()) version_ = gv89a;
  std::vector<uint8_t> out;
  if (writeSize) out.resize(4);
  const size_t start = out.size();
  // An image whose version was never set is written as 87a.
  const std::string version = version_ == gvUnknown ? "87a" : GIFVersionName(version_);
  out.insert(out.end(), {'G', 'I', 'F'});
  out.insert(out.end(), version.begin(), version.end());

  // The screen is recomputed from the frames before it is written, so a moved or deleted frame
  // leaves no stale size.
  UpdateScreenSize();
  Put16(out, screenWidth_);
  Put16(out, screenHeight_);
  const TGIFColorTable& global = data_->colorMap;
  uint8_t packed = 0;
  if (global.count > 0) {
    const int n = ColorsToBits(global.count);
    // The colour resolution bits come from the table's count. The size bits come from the stored
    // depth when it is 1 to 8, else from the count. A 256-colour map with depth 8 gives 0xF7.
    const int bits = data_->bitsPerPixel >= 1 && data_->bitsPerPixel <= 8 ? data_->bitsPerPixel : n;
    packed = uint8_t(0x80 | ((n - 1) << 4) | (bits - 1));
  }
  out.push_back(packed);
  int background = 0;
  // A background colour missing from the global table falls back to index 0.
  if (backgroundColor_ != clNone) background = std::max(0, FindColorIndex(global, backgroundColor_));
  out.push_back(uint8_t(background));
  out.push_back(data_->aspectRatio);
  if (global.count > 0) {
    // The table written has the size that the packed size bits announce.
    const int bits = (packed & 7) + 1;
    WriteColorTable(out, global, 1 << bits);
  }
  // Written only for more than one frame: the fixed application block that IsLoopExtension reads
  // back, then the repeat count and a terminator.
  if (looping_ && frames_.size() > 1) {
    static constexpr uint8_t kLoop[] = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
    out.insert(out.end(), std::begin(kLoop), std::end(kLoop));
    Put16(out, repeatCount_);
    out.push_back(0);
  }
  // Each frame is written as its extensions, its descriptor, its optional local table and its
  // stored raster, in list order.
  for (auto& frame : frames_) {
    if (frame->extensions_)
      for (const TExtension& ext : *frame->extensions_) WriteExtension(out, ext);
    frame->WriteImageDescriptor(out);
    frame->WriteLocalColorMap(out);
    frame->WriteRasterData(out);
  }
  // The image comment goes after every frame, where ReadBytes finds it again as extensions not
  // followed by an image.
  if (!data_->comment.empty()) {
    out.push_back(kExtensionIntro);
    out.push_back(0xFE);
    WriteStrings(out, data_->comment);
    out.push_back(0);
  }
  out.push_back(kTrailer);
  // The length counts only the GIF bytes after the 4-byte prefix: a 1000-byte GIF gets the prefix
  // bytes E8 03 00 00.
  if (writeSize) {
    const uint32_t n = uint32_t(out.size() - start);
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(n >> (8 * i));
  }
  return out;
}

// Encodes each frame that has no encoded data from its bitmap, raising the no-data error for a
// frame that has neither, and then updates every frame's extensions. With reloadBitmap, a bitmap
// without a palette is dropped and decoded again from the new raster, so it shows the reduced
// colours.
void TGIFImage::EncodeFrames(bool reloadBitmap) {
  for (auto& frame : frames_) {
    if (frame->item_->hasData && !frame->item_->data.empty()) continue;
    frame->item_->data.clear();
    frame->item_->hasData = false;
    frame->EncodeRasterData();
    if (reloadBitmap && frame->bitmap_ && !frame->bitmap_->HasPalette()) {
      frame->bitmap_.reset();
      try {
        frame->GetBitmap();
      } catch (const EAbort&) {
      }
    }
  }
  for (auto& frame : frames_) frame->UpdateExtensions();
}

void TGIFImage::Grayscale(bool forceEncoding) {
  if (frames_.empty()) throw EInvalidGraphicOperation(SNoGIFData.Shown());
  for (auto& frame : frames_) frame->GrayscaleImage(forceEncoding);
  // The global map turns grey whether or not there is a background colour: the frames that use it were
  // turned grey through their copies of it, and the file must show them as they are shown.
  const int index = FindColorIndex(data_->colorMap, backgroundColor_);
  if (data_->colorMap.count > 0) {
    UniqueImage();
    GrayTable(data_->colorMap);
  }
  // The background's index was found before the map turned grey, so the background follows its
  // entry; a background outside the map is greyed on its own.
  if (backgroundColor_ != clNone)
    backgroundColor_ = index >= 0 ? ItemColor(data_->colorMap.colors[size_t(index)]) : GrayColor(backgroundColor_);
  PaletteModified = true;
  Changed();
}

// Clamped to -1 (no frame) up to the last frame: 7 with three frames selects 2.
void TGIFImage::SetFrameIndex(int index) {
  index = std::clamp(index, -1, int(frames_.size()) - 1);
  if (index == frameIndex_) return;
  frameIndex_ = index;
  PaletteModified = true;
  Changed();
}

// Appends a frame made from any graphic and selects it; once there are two or more frames the
// image is 89a.
int TGIFImage::AddFrame(const TGraphic* value) {
  frames_.push_back(std::make_unique<TGIFFrame>(this));
  const int index = int(frames_.size()) - 1;
  frameIndex_ = index;
  frames_.back()->Assign(value);
  if (version_ == gvUnknown) version_ = gv87a;
  if (frames_.size() > 1) version_ = gv89a;
  return index;
}

namespace {

// Raises the list-index error with the index for anything outside 0 to count-1.
void CheckIndex(int index, size_t count) {
  if (index < 0 || size_t(index) >= count)
    throw forms::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TGIFFrame* TGIFImage::GetFrame(int index) const {
  CheckIndex(index, frames_.size());
  return frames_[size_t(index)].get();
}

// Deleting the selected last frame moves the selection to the new last frame, and deleting the
// only frame leaves -1.
void TGIFImage::DeleteFrame(int index) {
  CheckIndex(index, frames_.size());
  frames_.erase(frames_.begin() + index);
  UpdateScreenSize();
  if (frameIndex_ >= int(frames_.size())) --frameIndex_;
  Changed();
}

// The moved frame becomes the selected one. Both indices refer to the list before the move, so
// moving 0 to 2 among three frames puts that frame last.
void TGIFImage::MoveFrame(int curIndex, int newIndex) {
  CheckIndex(curIndex, frames_.size());
  CheckIndex(newIndex, frames_.size());
  auto frame = std::move(frames_[size_t(curIndex)]);
  frames_.erase(frames_.begin() + curIndex);
  frames_.insert(frames_.begin() + newIndex, std::move(frame));
  frameIndex_ = newIndex;
  Changed();
}

// The screen size is the furthest right and bottom edge over all frames, capped to 16 bits; with
// no frames it is 0 by 0.
void TGIFImage::UpdateScreenSize() {
  int width = 0, height = 0;
  for (const auto& frame : frames_) {
    // A frame that was read has the size of its item; asking the item keeps writing from decoding.
    const TPoint size = frame->FrameSize();
    width = std::max(width, frame->topLeft_.x + size.x);
    height = std::max(height, frame->topLeft_.y + size.y);
  }
  screenWidth_ = uint16_t(std::min(width, 65535));
  screenHeight_ = uint16_t(std::min(height, 65535));
}

// Only grows the screen to cover one frame, capped at 65535.
void TGIFImage::WidenScreen(const TGIFFrame& frame) {
  const TPoint size = frame.FrameSize();
  screenWidth_ = uint16_t(std::min(65535, std::max<int>(screenWidth_, frame.topLeft_.x + size.x)));
  screenHeight_ = uint16_t(std::min(65535, std::max<int>(screenHeight_, frame.topLeft_.y + size.y)));
}

// Decodes every frame in order. A cancelled decode drops that frame and every one after it, marks
// the image corrupted and keeps the selection within the frames that remain.
void TGIFImage::DecodeAllFrames() {
  for (size_t i = 0; i < frames_.size(); ++i) {
    try {
      frames_[i]->GetBitmap();
    } catch (const EAbort&) {
      frames_.erase(frames_.begin() + std::ptrdiff_t(i), frames_.end());
      corrupted_ = true;
      if (frameIndex_ >= int(frames_.size())) frameIndex_ = int(frames_.size()) - 1;
      return;
    }
  }
}

void TGIFImage::SetBackgroundColor(TColor value) {
  if (value == backgroundColor_) return;
  backgroundColor_ = value;
  Changed();
}

void TGIFImage::SetLooping(bool value) {
  if (value == looping_) return;
  looping_ = value;
  Changed();
}

// Clamped to 0 to 30000 before the comparison, so 40000 stores 30000.
void TGIFImage::SetRepeatCount(int value) {
  const uint16_t v = uint16_t(std::clamp(value, 0, 30000));
  if (v == repeatCount_) return;
  repeatCount_ = v;
  Changed();
}

// The selected frame's transparent colour, or clNone when no frame is selected.
TColor TGIFImage::GetTransparentColor() const {
  if (frames_.empty() || frameIndex_ < 0) return clNone;
  return frames_[size_t(frameIndex_)]->transparentColor_;
}

bool TGIFImage::GetCorrupted() const {
  if (corrupted_) return true;
  return std::any_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->corrupted_; });
}

void TGIFImage::SetComment(const std::vector<std::string>& lines) {
  UniqueImage();
  data_->comment = lines;
}

// With no frames, assigning an empty bitmap creates one, so the image has a frame after this call.
// An out-of-range selection reads the first frame.
TBitmap* TGIFImage::GetBitmap() {
  if (frames_.empty()) {
    frameIndex_ = 0;
    TBitmap empty;
    Assign(&empty);
    if (frames_.empty()) AddFrame(nullptr);
    return frames_[0]->GetBitmap();
  }
  const int index = (frameIndex_ < 0 || frameIndex_ >= int(frames_.size())) ? 0 : frameIndex_;
  return frames_[size_t(index)]->GetBitmap();
}

QList<QRgb> TGIFImage::GetPalette() {
  if (frames_.empty()) return {};
  return GetBitmap()->Palette();
}

// The widest format any frame needs. Frames with data go by their local table, or else by the
// global table's count; frames holding only a bitmap go by its format. 17 to 256 colours give 8
// bits.
forms::TPixelFormat TGIFImage::GetPixelFormat() {
  using forms::TPixelFormat;
  if (frames_.empty()) return TPixelFormat::pfDevice;
  auto forCount = [](int count) {
    if (count <= 2) return TPixelFormat::pf1bit;
    if (count <= 16) return TPixelFormat::pf4bit;
    if (count <= 256) return TPixelFormat::pf8bit;
    return TPixelFormat::pf24bit;
  };
  TPixelFormat result = forCount(data_->colorMap.count);
  for (auto& frame : frames_) {
    TPixelFormat f = result;
    if (!frame->item_->hasData)
      f = frame->GetBitmap()->PixelFormat();
    else if (frame->localColors_)
      f = forCount(frame->item_->colorMap.count);
    if (int(f) > int(result)) result = f;
  }
  return result;
}

// The selected frame, or the first when none is selected, is empty when it has neither a bitmap
// nor encoded bytes.
bool TGIFImage::GetEmpty() const {
  if (frames_.empty()) return true;
  const TGIFFrame& f = *frames_[size_t(std::max(frameIndex_, 0))];
  if (f.bitmap_) return false;
  return !(f.item_->hasData && !f.item_->data.empty());
}

int TGIFImage::GetWidth() const {
  if (frames_.empty() || frameIndex_ < 0 || frameIndex_ >= int(frames_.size())) return 0;
  return frames_[size_t(frameIndex_)]->GetBitmap()->GetWidth();
}

int TGIFImage::GetHeight() const {
  if (frames_.empty() || frameIndex_ < 0 || frameIndex_ >= int(frames_.size())) return 0;
  return frames_[size_t(frameIndex_)]->GetBitmap()->GetHeight();
}

void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation(SChangeGIFSize.Shown()); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation(SChangeGIFSize.Shown()); }

// True only while transparent_ allows it and at least one frame has a transparent colour.
bool TGIFImage::GetTransparent() const {
  if (!transparent_) return false;
  return std::any_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->transparentColor_ != clNone; });
}

void TGIFImage::Draw(forms::TCanvas& canvas, const forms::TRect& rect) const {
  if (frameIndex_ < 0 || frameIndex_ >= int(frames_.size())) return;
  frames_[size_t(frameIndex_)]->Draw(canvas, rect, GetTransparent());
}

// Another GIF shares its image data (copy-on-write through UniqueImage) and has its frames copied.
// A bitmap becomes the only frame of a fresh image, and other graphics go to the base class.
void TGIFImage::Assign(const TGraphic* source) {
  if (source == nullptr) {
    NewImage();
    Changed();
    return;
  }
  if (auto* image = dynamic_cast<const TGIFImage*>(source)) {
    if (image == this) return;
    data_ = image->data_;
    version_ = image->version_;
    backgroundColor_ = image->backgroundColor_;
    repeatCount_ = image->repeatCount_;
    looping_ = image->looping_;
    corrupted_ = image->corrupted_;
    frames_.clear();
    for (const auto& from : image->frames_) {
      auto frame = std::make_unique<TGIFFrame>(this);
      frames_.push_back(std::move(frame));
      TGIFFrame& to = *frames_.back();
      to.Assign(from.get());
      // Set again because Assign forces a local table when the two frames have different owners.
      to.localColors_ = from->localColors_;
    }
    screenWidth_ = image->screenWidth_;
    screenHeight_ = image->screenHeight_;
    frameIndex_ = image->frameIndex_;
    Changed();
    return;
  }
  if (dynamic_cast<const TBitmap*>(source)) {
    NewImage();
    AddFrame(source);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// Makes the frame the image's only frame and copies the global table and its settings from the
// frame's own image.
void TGIFImage::Assign(const TGIFFrame* source) {
  if (source == nullptr) return Assign(static_cast<const TGraphic*>(nullptr));
  std::shared_ptr<TGIFData> ownerData = source->owner_ ? source->owner_->data_ : nullptr;
  NewImage();
  if (ownerData) {
    data_->aspectRatio = ownerData->aspectRatio;
    data_->bitsPerPixel = ownerData->bitsPerPixel;
    data_->colorResBits = ownerData->colorResBits;
    data_->colorMap = ownerData->colorMap;
  }
  frames_.push_back(std::make_unique<TGIFFrame>(this));
  frameIndex_ = 0;
  frames_.back()->Assign(source);
  if (version_ == gvUnknown) version_ = gv87a;
  Changed();
}

// Builds one frame per icon, on the user's window colour as background, or white without a GUI
// application. Each step's jiffies become milliseconds, so 6 give 100 ms, and long steps stop at
// 65535.
void TGIFImage::Assign(const TAnimatedCursorImage* source) {
  if (source == nullptr) return Assign(static_cast<const TGraphic*>(nullptr));
  NewImage();
  // The window colour of the user's palette.
  const QColor window = qobject_cast<QApplication*>(QCoreApplication::instance())
                            ? QApplication::palette().color(QPalette::Base)
                            : QColor(Qt::white);
  backgroundColor_ = forms::RGBColor(window.red(), window.green(), window.blue());
  for (int i = 0; i < source->GetIconCount(); ++i) {
    const TIconFrame& step = source->GetFrame(i);
    const int index = AddFrame(step.Icon().get());
    const uint64_t ms = uint64_t(step.Jiffies()) * 100 / 6;
    frames_[size_t(index)]->SetAnimateInterval(uint16_t(std::min<uint64_t>(ms, 65535)));
  }
  Changed();
}

void TGIFImage::LoadFromResourceName(const std::string& name, const std::string& type) {
  // Resources are read from the Qt resource path ":/type/name"; a missing one goes to
  // ResourceNotFound.
  QFile file(QString::fromStdString(":/" + type + "/" + name));
  if (!file.open(QIODevice::ReadOnly)) ResourceNotFound(name);
  const QByteArray data = file.readAll();
  LoadFromBytes(std::vector<uint8_t>(data.begin(), data.end()), true);
}

void TGIFImage::LoadFromResourceID(int id, const std::string& type) {
  QFile file(QString::fromStdString(":/" + type + "/" + std::to_string(id)));
  if (!file.open(QIODevice::ReadOnly)) ResourceNotFound(id);
  const QByteArray data = file.readAll();
  LoadFromBytes(std::vector<uint8_t>(data.begin(), data.end()), true);
}

namespace {
bool gGIFRegistered = false;
}  // namespace

// Registers the GIF file extension and clipboard format once; later calls do nothing until
// FinalizeZxGIF clears the flag.
void InitializeZxGIF() {
  if (gGIFRegistered) return;
  gGIFRegistered = true;
  {
    forms::RegisterFileFormat("gif", SGIFImage, "TGIFImage", [](const std::vector<uint8_t>& bytes) {
      auto image = std::make_unique<TGIFImage>();
      image->LoadFromBytes(bytes, true);
      return std::unique_ptr<forms::TGraphic>(std::move(image));
    });
    forms::RegisterClipboardFormat(kGIFClipboardFormat, "TGIFImage", [](const QMimeData& data) {
      auto image = std::make_unique<TGIFImage>();
      image->LoadFromClipboardFormat(data);
      return std::unique_ptr<forms::TGraphic>(std::move(image));
    });
  }
}

void FinalizeZxGIF() {
  forms::UnregisterGraphicClass("TGIFImage");
  gGIFRegistered = false;
}

void TGIFImage::AssignTo(TGraphic* dest) const {
  if (auto* image = dynamic_cast<TGIFImage*>(dest)) return image->Assign(this);
  if (dest == nullptr) TGraphic::AssignTo(dest);
  if (GetEmpty()) return;
  if (frameIndex_ < 0) {
    dest->Assign(const_cast<TGIFImage*>(this)->GetBitmap());
    return;
  }
  frames_[size_t(frameIndex_)]->AssignTo(dest);
}

// Puts the first frame's bitmap on the clipboard as an image. The GIF bytes, with their length
// prefix, are added only when every frame already holds encoded data, so copying does not start
// encoding.
void TGIFImage::SaveToClipboardFormat(QMimeData& data) {
  if (frames_.empty()) return;
  data.setImageData(frames_[0]->GetBitmap()->Image());
  const bool encoded = std::all_of(frames_.begin(), frames_.end(), [](const auto& f) {
    return f->item_->hasData && !f->item_->data.empty();
  });
  if (!encoded) return;
  const std::vector<uint8_t> bytes = SaveToBytes(true);
  data.setData(kGIFClipboardFormat, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// With the GIF format present, the length prefix must fit in the data and the bytes are parsed
// without decoding. A plain image on the same clipboard becomes the first frame's bitmap. Without
// the GIF format a plain image becomes a single frame, and with neither EInvalidGraphic is raised.
void TGIFImage::LoadFromClipboardFormat(const QMimeData& data) {
  if (data.hasFormat(kGIFClipboardFormat)) {
    const QByteArray bytes = data.data(kGIFClipboardFormat);
    if (bytes.size() < 4) ReadError();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint32_t size = platform::ByteReader(p, size_t(bytes.size())).Le32At(0);
    // Compared in 64 bits so a size near 4 GiB cannot wrap: 10 bytes of data allow a size of at
    // most 6.
    if (uint64_t(size) > uint64_t(bytes.size()) - 4) ReadError();
    NewImage();
    ReadBytes(std::vector<uint8_t>(p + 4, p + 4 + size), false);
    if (!frames_.empty()) {
      frameIndex_ = 0;
      if (data.hasImage()) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetImage(qvariant_cast<QImage>(data.imageData()));
        frames_[0]->bitmap_ = std::move(bitmap);
      }
    }
    return;
  }
  if (!data.hasImage()) throw forms::EInvalidGraphic("Unsupported clipboard format");
  TBitmap bitmap;
  bitmap.SetImage(qvariant_cast<QImage>(data.imageData()));
  Assign(&bitmap);
}

// Equal only when both share the same image data object, as after Assign; equal contents held in
// separate data do not count.
bool TGIFImage::Equals(const TGraphic* other) const {
  auto* image = dynamic_cast<const TGIFImage*>(other);
  return image != nullptr && image->data_ == data_;
}

void TGIFImage::DoProgress(TProgressStage stage, int percent, const std::string& message) {
  Progress(this, stage, percent, false, forms::TRect{}, message);
}

}  // namespace controls
