// The GIF image: a picture of any number of frames read from GIF87a or GIF89a data. Frames keep their
// encoded data exactly as read and are decoded into bitmaps only when their size, pixels or drawing are
// asked for; frames that were made from bitmaps are encoded when the picture is written.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ZxGIFLzw.h"

class QMimeData;
#include "platform/forms/Graphics.h"

namespace controls {

class TAnimatedCursorImage;

using forms::TColor;
using forms::TPoint;

enum TGIFVersion { gvUnknown = 0, gv87a = 1, gv89a = 2 };
enum TDisposalMethod {
  dmUndefined = 0,
  dmLeave = 1,
  dmRestoreBackground = 2,
  dmRestorePrevious = 3,
  dmReserved4 = 4,
  dmReserved5 = 5,
  dmReserved6 = 6,
  dmReserved7 = 7
};

// Frames with broken data are accepted and marked corrupted instead of raising (true at start-up).
extern bool GIFLoadCorrupted;

// The clipboard format of GIF pictures ("GIF Image"): a 32-bit byte count and the GIF.
inline constexpr const char* kGIFClipboardFormat = "application/x-ro-zaru-gif-image";

// "", "87a" or "89a".
std::string GIFVersionName(TGIFVersion version);

// The part of a GIF that belongs to the whole picture, shared by images assigned from one another.
struct TGIFData {
  std::vector<std::string> comment;
  uint8_t aspectRatio = 0;
  int bitsPerPixel = 0;
  int colorResBits = 0;
  TGIFColorTable colorMap;
};

// The shared part of one frame: its encoded data (the LZW minimum code size byte, the data sub-blocks and
// their terminator, as read), its size, the descriptor's packed byte, its depth and its colour map.
struct TGIFItem {
  bool hasData = false;
  std::vector<uint8_t> data;
  TPoint size;
  uint8_t packedFields = 0;
  int bitsPerPixel = 0;
  TGIFColorTable colorMap;
};

enum TExtensionKind { ekGraphicControl = 0, ekPlainText = 1, ekApplication = 2, ekComment = 3 };

// One extension block kept with a frame: its kind, its fixed block as it follows the label (6 bytes for a
// graphic control extension, 13 for plain text, 12 for an application extension, none for a comment) and
// its data sub-blocks as strings (absent for graphic control extensions).
struct TExtension {
  TExtensionKind kind = ekGraphicControl;
  std::optional<std::vector<std::string>> data;
  std::vector<uint8_t> fixed;

  static size_t FixedSize(TExtensionKind kind);
  static uint8_t Label(TExtensionKind kind);
};

class TGIFImage;

class TGIFFrame {
public:
  explicit TGIFFrame(TGIFImage* owner);
  TGIFFrame(const TGIFFrame&) = delete;
  TGIFFrame& operator=(const TGIFFrame&) = delete;

  TGIFImage* Owner() const { return owner_; }

  void NewImage();
  void NewBitmap();
  // The decoded bitmap, made on first use.
  forms::TBitmap* GetBitmap();
  bool HasBitmap() const { return bitmap_ != nullptr; }
  void FreeBitmap() { bitmap_.reset(); }
  int GetWidth();
  int GetHeight();
  int GetColorCount();

  TPoint GetTopLeft() const { return topLeft_; }
  void SetTopLeft(TPoint p);
  bool GetInterlaced() const { return interlaced_; }
  void SetInterlaced(bool value) { interlaced_ = value; }
  bool GetCorrupted() const { return corrupted_; }
  bool GetGrayscale() const { return grayscale_; }
  void SetGrayscale(bool value) { grayscale_ = value; }
  TColor GetTransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor value);
  uint16_t GetAnimateInterval() const { return animateInterval_; }
  void SetAnimateInterval(uint16_t value);
  TDisposalMethod GetDisposalMethod() const { return disposal_; }
  void SetDisposalMethod(TDisposalMethod value);
  bool GetLocalColors() const { return localColors_; }

  const std::shared_ptr<TGIFItem>& Item() const { return item_; }
  // Null when the frame has no extensions.
  const std::vector<TExtension>* Extensions() const { return extensions_.get(); }

  // The lines of the last comment extension, made on first use.
  std::vector<std::string>& GetComment();
  void SetComment(const std::vector<std::string>& lines);
  TExtension* FindComment(bool create);

  // Reads one image (after its ","): descriptor, local colour table, encoded data.
  void LoadFromBytes(const std::vector<uint8_t>& data, size_t& pos);
  // The frame decoded into a bitmap file.
  std::vector<uint8_t> SaveToBitmapStream();
  TDib DecodeToDib();
  void Draw(forms::TCanvas& canvas, const forms::TRect& rect, bool transparent);

  // Frames, images and bitmaps (null: make the frame empty).
  void Assign(const TGIFFrame* source);
  void Assign(const forms::TGraphic* source);
  void AssignTo(forms::TGraphic* dest);

  // Writing (the writer's side of the frame).
  void EncodeRasterData();
  void EncodeBitmapStream(const TDib& dib);
  void UpdateExtensions();
  void GrayscaleImage(bool forceEncoding);
  void WriteImageDescriptor(std::vector<uint8_t>& out);
  void WriteLocalColorMap(std::vector<uint8_t>& out);
  void WriteRasterData(std::vector<uint8_t>& out);

private:
  friend class TGIFImage;
  TPoint FrameSize() const;
  TExtension* LastGraphicControl();

  TGIFImage* owner_;
  std::unique_ptr<forms::TBitmap> bitmap_;
  std::shared_ptr<TGIFItem> item_;
  std::unique_ptr<std::vector<TExtension>> extensions_;
  TPoint topLeft_;
  bool interlaced_ = false;
  bool corrupted_ = false;
  bool grayscale_ = false;
  TColor transparentColor_ = forms::clNone;
  uint16_t animateInterval_ = 0;
  TDisposalMethod disposal_ = dmUndefined;
  bool localColors_ = false;
};

class TGIFImage : public forms::TGraphic {
public:
  TGIFImage();
  ~TGIFImage() override;
  const char* ClassName() const override { return "TGIFImage"; }

  // Reading.
  void ReadStream(uint32_t size, std::istream& source, bool forceDecode);
  void ReadData(std::istream& source);
  void LoadFromStream(std::istream& source);
  void LoadFromFile(const std::string& path);
  // ReadStream of the whole buffer.
  void LoadFromBytes(const std::vector<uint8_t>& bytes, bool forceDecode = true);
  // Reads a whole resource of the program: the Qt resource ":/<type>/<name>" (":/GIF/LOGO"); a missing
  // resource raises EResNotFound ("Resource LOGO not found").
  void LoadFromResourceName(const std::string& name, const std::string& type);
  void LoadFromResourceID(int id, const std::string& type);

  // Writing.
  void WriteStream(std::ostream& dest, bool writeSize);
  void SaveToStream(std::ostream& dest) { WriteStream(dest, false); }
  void WriteData(std::ostream& dest) { WriteStream(dest, true); }
  void SaveToFile(const std::string& path);
  std::vector<uint8_t> SaveToBytes(bool writeSize = false);
  void EncodeFrames(bool reloadBitmap);
  void EncodeAllFrames() { EncodeFrames(true); }
  void Grayscale(bool forceEncoding);

  // Clipboard: the GIF in its own format (when every frame is encoded) beside frame 0 as an image.
  void SaveToClipboardFormat(QMimeData& data);
  // The GIF format without decoding (frame 0 takes the image beside it when there is one); otherwise the
  // image as a bitmap.
  void LoadFromClipboardFormat(const QMimeData& data);

  // Frames.
  int GetCount() const { return int(frames_.size()); }
  // Raises EListError for an index outside the frames.
  TGIFFrame* GetFrame(int index) const;
  int GetFrameIndex() const { return frameIndex_; }
  void SetFrameIndex(int index);
  virtual int AddFrame(const forms::TGraphic* value);
  void DeleteFrame(int index);
  void MoveFrame(int curIndex, int newIndex);
  void UpdateScreenSize();
  void NewImage();
  void Clear() { Assign(static_cast<const forms::TGraphic*>(nullptr)); }
  void ClearItems() { frames_.clear(); }
  void UniqueImage();
  void DecodeAllFrames();

  // Picture.
  TGIFVersion GetVersion() const { return version_; }
  void SetVersion(TGIFVersion v) { version_ = v; }
  int GetScreenWidth() const { return screenWidth_; }
  int GetScreenHeight() const { return screenHeight_; }
  TColor GetBackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value);
  bool GetLooping() const { return looping_; }
  void SetLooping(bool value);
  uint16_t GetRepeatCount() const { return repeatCount_; }
  void SetRepeatCount(int value);
  TColor GetTransparentColor() const;
  bool GetCorrupted() const;
  const std::vector<std::string>& GetComment() const { return data_->comment; }
  void SetComment(const std::vector<std::string>& lines);
  int GetGlobalColorCount() const { return data_->colorMap.count; }
  const std::shared_ptr<TGIFData>& Data() const { return data_; }
  forms::TBitmap* GetBitmap();
  QList<QRgb> GetPalette();
  forms::TPixelFormat GetPixelFormat();

  // TGraphic.
  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int) override;
  void SetHeight(int) override;
  bool GetTransparent() const override;
  void Draw(forms::TCanvas& canvas, const forms::TRect& rect) const override;
  void Assign(const forms::TGraphic* source) override;
  void Assign(const TGIFFrame* source);
  // An animated cursor: one frame per step, each showing its icon for the step's time, on the window
  // colour.
  void Assign(const TAnimatedCursorImage* source);
  void AssignTo(forms::TGraphic* dest) const override;
  bool Equals(const forms::TGraphic* other) const;

  void DoProgress(forms::TProgressStage stage, int percent, const std::string& message);

private:
  friend class TGIFFrame;
  void ReadBytes(const std::vector<uint8_t>& bytes, bool forceDecode);
  void ReadExtension(const std::vector<uint8_t>& bytes, size_t& pos, TExtension& ext);
  void WriteExtension(std::vector<uint8_t>& out, const TExtension& ext);
  void WidenScreen(const TGIFFrame& frame);

  std::shared_ptr<TGIFData> data_;
  TGIFVersion version_ = gvUnknown;
  std::vector<std::unique_ptr<TGIFFrame>> frames_;
  int frameIndex_ = -1;
  uint16_t screenWidth_ = 0;
  uint16_t screenHeight_ = 0;
  TColor backgroundColor_ = forms::clNone;
  bool looping_ = false;
  bool corrupted_ = false;
  uint16_t repeatCount_ = 1;
};

// Start-up of the unit (once): "gif" files ("CompuServe GIF Image") and the "GIF Image" clipboard format
// are read as GIF pictures. FinalizeZxGIF takes the registrations back.
void InitializeZxGIF();
void FinalizeZxGIF();

// The power of two that a colour count is (1 to 8 for 2 to 256); raises for any other count.
int ColorsToBits(int count);
// The smallest b from 1 up with 2^b at least count.
int BitsFor(int count);
// The grey of a colour: (red * 77 + green * 150 + blue * 29) >> 8 in all three channels.
TColor GrayColor(TColor c);

}  // namespace controls
