// Icons read from files ImageMagick writes, drawn at their real size, carried on Qt's clipboard; the
// picture formats the library registers (GIF files and clipboard data, icons on the clipboard); GIFs and
// cursors read from the program's resources.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QResource>

#include "controls/Clipicon.h"
#include "controls/ControlLibrary.h"
#include "controls/FormUtils.h"
#include "controls/ZxGIF.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/Picture.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/support/TestSupport.h"

using namespace controls;
using rztest::ShellQuote;

namespace {

class Icons : public ::testing::Test {
protected:
  void SetUp() override { controlstest::EnsureApplication(); }

  // An icon file of a 16 x 16 two-colour image and a 48 x 48 image of more colours.
  std::vector<uint8_t> MultiIcon() {
    const auto r = rztest::Run("cd " + ShellQuote(dir_.path()) +
                               " && convert -size 16x16 xc:green -colors 2 small.png"
                               " && convert -size 48x48 xc:orange -fill navy -draw 'circle 24,24 24,10' big.png"
                               " && convert small.png big.png multi.ico");
    EXPECT_EQ(r.status, 0) << r.output;
    return rztest::ReadFileBytes(dir_ / "multi.ico");
  }

  // ImageMagick's RGBA pixels of one image of a file.
  QImage MagickPixels(const std::string& file, int index, int w, int h) {
    const auto r = rztest::Run("convert " + ShellQuote(file) + "[" + std::to_string(index) + "] -depth 8 rgba:" +
                               ShellQuote(dir_ / "px.rgba"));
    EXPECT_EQ(r.status, 0) << r.output;
    const auto px = rztest::ReadFileBytes(dir_ / "px.rgba");
    QImage out(w, h, QImage::Format_ARGB32);
    if (px.size() != size_t(w * h * 4)) return QImage();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = px.data() + (y * w + x) * 4;
        out.setPixel(x, y, p[3] == 0 ? 0 : qRgba(p[0], p[1], p[2], p[3]));
      }
    return out;
  }

  rztest::TempDir dir_;
};

TEST_F(Icons, TheTrueColourImageIsShownAtItsRealSize) {
  const auto bytes = MultiIcon();
  const forms::TIconFile file = forms::ParseIconFile(bytes);
  ASSERT_EQ(file.entries.size(), 2u);
  forms::TIcon icon;
  icon.LoadFromBytes(bytes);
  EXPECT_EQ(icon.GetWidth(), 48);  // the screen is true colour: the image of the most colours
  EXPECT_EQ(icon.Image(), MagickPixels(dir_ / "multi.ico", 1, 48, 48));
  EXPECT_EQ(forms::SelectIconImage(file.entries, 2), 0u);  // a two-colour screen takes the 1-bit image
  const QImage small = forms::DecodeIconImage(bytes, file.entries[0]);
  EXPECT_EQ(small, MagickPixels(dir_ / "multi.ico", 0, 16, 16));

  // Drawn by DrawRealSizeIcon at 48 x 48, whatever the system's icon size.
  QImage canvasImage(60, 60, QImage::Format_RGB32);
  canvasImage.fill(Qt::white);
  {
    QPainter painter(&canvasImage);
    forms::TCanvas canvas(painter);
    DrawRealSizeIcon(canvas, icon, 5, 5);
  }
  EXPECT_EQ(canvasImage.pixel(5 + 24, 5 + 24), qRgb(0, 0, 128));
  EXPECT_EQ(canvasImage.pixel(5 + 47, 5 + 47), qRgb(255, 165, 0));
  EXPECT_EQ(canvasImage.pixel(5 + 48, 5 + 48), qRgb(255, 255, 255));
  int w = 0, h = 0;
  GetIconSize(CreateRealSizeIcon(icon), w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(48, 48));
  forms::TIcon empty;
  EXPECT_FALSE(CreateRealSizeIcon(empty).isNull());  // the system's application icon
}

TEST_F(Icons, AFileOfOneImageOfAnotherDepthStillGivesIt) {
  const auto r = rztest::Run("cd " + ShellQuote(dir_.path()) +
                             " && convert -size 20x10 xc:red -colors 2 -type palette one.png && convert one.png one.ico");
  ASSERT_EQ(r.status, 0) << r.output;
  forms::TIcon icon;
  icon.LoadFromBytes(rztest::ReadFileBytes(dir_ / "one.ico"));
  EXPECT_EQ(icon.GetWidth(), 20);
  EXPECT_EQ(icon.GetHeight(), 10);
  EXPECT_EQ(icon.Image().pixel(10, 5), qRgb(255, 0, 0));
}

TEST_F(Icons, BrokenFilesAreRefusedAndTheIconKeepsWhatItHeld) {
  const auto good = MultiIcon();
  forms::TIcon icon;
  icon.LoadFromBytes(good);
  std::vector<std::vector<uint8_t>> bad = {{}, {0, 0, 1, 0}, {0, 0, 3, 0, 1, 0}};
  std::vector<uint8_t> cut = good;
  cut.resize(40);  // the directory points past the end
  bad.push_back(cut);
  std::vector<uint8_t> huge = good;
  huge[6 + 8] = 0xFF, huge[6 + 9] = 0xFF, huge[6 + 10] = 0xFF;  // an image size beyond the file
  bad.push_back(huge);
  for (const auto& b : bad) {
    EXPECT_THROW(icon.LoadFromBytes(b), forms::EInvalidGraphic);
    EXPECT_EQ(icon.GetWidth(), 48);
  }
}

TEST_F(Icons, TheClipboardCarriesIcons) {
  forms::TIcon icon;
  icon.LoadFromBytes(MultiIcon());
  CopyIconToClipboard(icon, forms::RGBColor(1, 2, 3));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(kIconClipboardFormat));
  const QImage picture = qvariant_cast<QImage>(data->imageData());
  EXPECT_EQ(picture.size(), QSize(48, 48));
  const auto pasted = CreateIconFromClipboard();
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Image(), icon.Image());
  forms::TIcon assigned;
  AssignClipboardIcon(assigned);
  EXPECT_EQ(assigned.SaveToBytes(), icon.SaveToBytes());

  // A clipboard holding only a bitmap gives no icon, and leaves an icon as it was.
  auto* bitmapOnly = new QMimeData;
  bitmapOnly->setImageData(QImage(4, 4, QImage::Format_RGB32));
  QGuiApplication::clipboard()->setMimeData(bitmapOnly);
  EXPECT_EQ(CreateIconFromClipboard(), nullptr);
  AssignClipboardIcon(assigned);
  EXPECT_EQ(assigned.GetWidth(), 48);

  // The icon format is a picture format of the icon class once the library has started.
  InitializeControlLibrary();
  QMimeData iconData;
  const auto& file = icon.SaveToBytes();
  iconData.setData(kIconClipboardFormat, QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
  EXPECT_TRUE(forms::SupportsClipboardFormat(iconData));
  const auto picture2 = forms::LoadPictureFromClipboard(iconData);
  ASSERT_NE(picture2, nullptr);
  EXPECT_STREQ(picture2->ClassName(), "TIcon");
}

TEST_F(Icons, TheGifPictureFormatIsRegisteredAtStartUp) {
  InitializeControlLibrary();
  const forms::TFileFormat* format = forms::FindFileFormat(".GIF");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->description, "CompuServe GIF Image");
  EXPECT_NE(forms::GraphicFilter().find("CompuServe GIF Image (*.gif)|*.gif"), std::string::npos);
  ASSERT_EQ(rztest::Run("convert -size 7x5 xc:blue " + ShellQuote(dir_ / "p.gif")).status, 0);
  const auto picture = forms::LoadPictureFromFile(dir_ / "p.gif");
  ASSERT_NE(picture, nullptr);
  EXPECT_STREQ(picture->ClassName(), "TGIFImage");
  EXPECT_EQ(picture->GetWidth(), 7);
  EXPECT_THROW(forms::LoadPictureFromFile(dir_ / "p.xyz"), forms::EInvalidGraphic);
  // Clipboard data in the GIF format reads as a GIF picture.
  TGIFImage gif;
  gif.LoadFromBytes(rztest::ReadFileBytes(dir_ / "p.gif"));
  QMimeData data;
  gif.SaveToClipboardFormat(data);
  const auto fromClipboard = forms::LoadPictureFromClipboard(data);
  ASSERT_NE(fromClipboard, nullptr);
  EXPECT_STREQ(fromClipboard->ClassName(), "TGIFImage");
  // Shutdown takes the registration back; a later start-up makes it again.
  FinalizeZxGIF();
  EXPECT_EQ(forms::FindFileFormat("gif"), nullptr);
  InitializeZxGIF();
  EXPECT_NE(forms::FindFileFormat("gif"), nullptr);
}

TEST_F(Icons, PicturesAndCursorsFromTheProgramsResources) {
  // A resource file of the program, made with Qt's resource compiler.
  ASSERT_EQ(rztest::Run("cd " + ShellQuote(dir_.path()) +
                        " && convert -size 9x4 xc:red logo.gif && convert -size 16x16 xc:red -fill white"
                        " -draw 'point 0,0' hand.png && convert hand.png hand.cur"
                        " && printf '%s' '<RCC><qresource prefix=\"/\"><file alias=\"GIF/LOGO\">logo.gif</file>"
                        "<file alias=\"GIF/100\">logo.gif</file><file alias=\"cursors/hand.cur\">hand.cur</file>"
                        "</qresource></RCC>' > r.qrc && /usr/lib/qt6/libexec/rcc -binary r.qrc -o r.rcc")
                .status,
            0);
  ASSERT_TRUE(QResource::registerResource(QString::fromStdString(dir_ / "r.rcc")));
  TGIFImage gif;
  gif.LoadFromResourceName("LOGO", "GIF");
  EXPECT_EQ(gif.GetWidth(), 9);
  gif.Clear();
  gif.LoadFromResourceID(100, "GIF");
  EXPECT_EQ(gif.GetHeight(), 4);
  try {
    gif.LoadFromResourceName("NONE", "GIF");
    ADD_FAILURE();
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource NONE not found");
  }
  EXPECT_THROW(gif.LoadFromResourceID(7, "GIF"), EResNotFound);

  const int number = DefineCursor(":/cursors/hand.cur");
  EXPECT_GE(number, 100);
  EXPECT_FALSE(forms::IsDefaultCursorShape(number));
  EXPECT_EQ(forms::GetCursorShape(number).pixmap().size(), QSize(16, 16));
  EXPECT_EQ(DefineCursor(":/cursors/hand.cur"), number + 1);  // the next free number
  EXPECT_THROW(DefineCursor(":/cursors/none.cur"), EResNotFound);
  QResource::unregisterResource(QString::fromStdString(dir_ / "r.rcc"));
}

}  // namespace
