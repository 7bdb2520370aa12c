// The animated cursor reader on ".ani" files made here: ImageMagick draws the frames' icons, Python puts
// them into RIFF "ACON" files; the GIF made of a cursor is read back by ImageMagick.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QResource>
#include <sstream>

#include "controls/AniFile.h"
#include "controls/FormUtils.h"
#include "controls/IcoList.h"
#include "controls/ZxGIF.h"
#include "platform/base/Clock.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/MessageBox.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/support/TestSupport.h"

using namespace controls;
using rztest::ShellQuote;

namespace {

// Writes an animated cursor with Python. The recipe is a small Python expression evaluated by the maker:
//   icons: a list of (colour, size, kind) with kind 'icon' or 'cur' (a cursor with hot spot (3, 5));
//   rate, seq: lists of jiffies and icon numbers (or None); header: the anih overrides; title, artist.
const char* kMaker = R"(
import struct, subprocess, sys, os, tempfile
recipe = eval(open(sys.argv[1]).read())
out = sys.argv[2]
tmp = tempfile.mkdtemp()
def icon(colour, size, kind):
    png = os.path.join(tmp, 'f.png'); ico = os.path.join(tmp, 'f.ico')
    subprocess.check_call(['convert', '-size', '%dx%d' % (size, size), 'xc:' + colour, '-fill', 'white',
                           '-draw', 'rectangle 0,0 1,1', png])
    subprocess.check_call(['convert', png, ico])
    data = bytearray(open(ico, 'rb').read())
    if kind == 'cur':
        data[2:4] = struct.pack('<H', 2)
        data[10:14] = struct.pack('<HH', 3, 5)
    return bytes(data)
def chunk(cid, body):
    pad = b'\0' if len(body) % 2 else b''
    return cid + struct.pack('<I', len(body)) + body + pad
icons = [icon(*i) for i in recipe.get('icons', [])]
h = dict(frames=len(icons), steps=len(icons), rate=10, flags=1)
h.update(recipe.get('header', {}))
anih = struct.pack('<9I', 36, h['frames'], h['steps'], 0, 0, 0, 0, h['rate'], h['flags'])
body = b'ACON'
info = b''
if 'title' in recipe: info += chunk(b'INAM', recipe['title'] + b'\0')
if 'artist' in recipe: info += chunk(b'IART', recipe['artist'] + b'\0')
if info: body += chunk(b'LIST', b'INFO' + info)
body += chunk(b'anih', anih)
if recipe.get('rate') is not None: body += chunk(b'rate', struct.pack('<%dI' % len(recipe['rate']), *recipe['rate']))
for r in recipe.get('rate_chunks', []): body += chunk(b'rate', struct.pack('<I', r))
if recipe.get('seq') is not None: body += chunk(b'seq ', struct.pack('<%dI' % len(recipe['seq']), *recipe['seq']))
body += chunk(b'LIST', b'fram' + b''.join(chunk(b'icon', i) for i in icons))
data = chunk(b'RIFF', body)
if recipe.get('form'): data = data[:8] + recipe['form'] + data[12:]
if recipe.get('cut'): data = data[:recipe['cut']]
open(out, 'wb').write(data)
)";

std::vector<uint8_t> MakeAni(const std::string& recipe) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "maker.py", kMaker);
  rztest::WriteFileText(dir / "recipe.py", recipe);
  const auto r = rztest::Run(std::string(rztest::Python()) + " " + ShellQuote(dir / "maker.py") + " " +
                     ShellQuote(dir / "recipe.py") + " " + ShellQuote(dir / "out.ani"));
  EXPECT_EQ(r.status, 0) << r.output;
  return rztest::ReadFileBytes(dir / "out.ani");
}

QRgb Centre(const forms::TIcon& icon) { return icon.Image().pixel(icon.GetWidth() / 2, icon.GetHeight() / 2); }

class AniFile : public ::testing::Test {
protected:
  void SetUp() override { controlstest::EnsureApplication(); }
};

TEST_F(AniFile, FramesRatesAndSequence) {
  // Three icons shown in the order 0 2 2 1 with a rate of its own for each step.
  const auto bytes = MakeAni(
      "dict(icons=[('red',16,'icon'),('lime',32,'icon'),('blue',16,'icon')], header=dict(steps=4, rate=7),"
      " rate=[5,6,7,8], seq=[0,2,2,1], title=b'Spin', artist=b'Us')");
  TAnimatedCursorImage ani;
  ani.LoadFromBytes(bytes);
  ASSERT_EQ(ani.GetIconCount(), 4);
  EXPECT_EQ(ani.Header().dwFrames, 4u);
  EXPECT_EQ(ani.GetTitle(), "Spin");
  EXPECT_EQ(ani.GetCreator(), "Us");
  EXPECT_EQ(ani.GetDefaultRate(), 7 * 100 / 6);
  const QRgb want[4] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 255), qRgb(0, 255, 0)};
  for (int i = 0; i < 4; ++i) {
    const TIconFrame& f = ani.GetFrame(i);
    EXPECT_EQ(f.Jiffies(), uint32_t(5 + i)) << i;  // every step its own rate
    EXPECT_EQ(Centre(*f.Icon()), want[i]) << i;
    EXPECT_TRUE(f.IsIcon());
    EXPECT_EQ(std::string(f.Tag().ckID, 4), "icon");
  }
  EXPECT_EQ(ani.GetFrame(0).FrameIndex(), 0);
  EXPECT_EQ(ani.GetFrame(3).FrameIndex(), 1);
  EXPECT_EQ(ani.GetIcon(1).get(), ani.GetIcon(2).get());  // steps that show one icon share it
  EXPECT_EQ(ani.GetIcon(3)->GetWidth(), 32);
  EXPECT_EQ(ani.GetFrame(0).HotSpot(), (forms::TPoint{8, 8}));  // an icon's hot spot is its centre
  EXPECT_EQ(ani.IconColors(), 2);  // two colours each: ImageMagick wrote 1-bit images
  EXPECT_THROW(ani.GetFrame(4), forms::EListError);
}

TEST_F(AniFile, RatesInChunksOfTheirOwnAndIconsNoStepShows) {
  // One "rate" chunk per value gives them to the steps in order; an icon no step shows becomes a frame.
  const auto bytes = MakeAni(
      "dict(icons=[('red',16,'icon'),('lime',16,'icon'),('blue',16,'icon')], header=dict(steps=2, rate=9),"
      " rate_chunks=[3,4], seq=[1,1])");
  TAnimatedCursorImage ani;
  ani.LoadFromBytes(bytes);
  ASSERT_EQ(ani.GetIconCount(), 4);
  EXPECT_EQ(ani.GetFrame(0).Jiffies(), 3u);
  EXPECT_EQ(ani.GetFrame(1).Jiffies(), 4u);
  EXPECT_EQ(Centre(*ani.GetIcon(0)), qRgb(0, 255, 0));
  EXPECT_EQ(ani.GetFrame(2).FrameIndex(), -1);  // icons 0 and 2 appended with the header's rate
  EXPECT_EQ(ani.GetFrame(2).Jiffies(), 9u);
  EXPECT_EQ(Centre(*ani.GetIcon(2)), qRgb(255, 0, 0));
  EXPECT_EQ(Centre(*ani.GetIcon(3)), qRgb(0, 0, 255));
}

TEST_F(AniFile, CursorResourcesKeepTheirHotSpotAndTitlesAreCut) {
  const auto bytes = MakeAni("dict(icons=[('red',16,'cur')], title=b'x'*300)");
  TAnimatedCursorImage ani;
  ani.LoadFromBytes(bytes);
  ASSERT_EQ(ani.GetIconCount(), 1);
  EXPECT_FALSE(ani.GetFrame(0).IsIcon());
  EXPECT_EQ(ani.GetFrame(0).HotSpot(), (forms::TPoint{3, 5}));
  EXPECT_EQ(ani.GetTitle(), std::string(255, 'x'));
}

TEST_F(AniFile, TruncatedAndForgedFilesAreRefused) {
  const char* refused[] = {
      "dict(icons=[('red',16,'icon')], form=b'WAVE')",                  // another RIFF form
      "dict(icons=[('red',16,'icon')], header=dict(flags=0))",          // frames that are no icons
      "dict(icons=[('red',16,'icon')], header=dict(frames=0))",         // no frames
      "dict(icons=[])",                                                 // nothing to show
      "dict(icons=[('red',16,'icon')], cut=60)",                        // cut before the first icon ends
      "dict(icons=[('red',16,'icon')], header=dict(steps=4000000000))",  // a forged step count
      "dict(icons=[('red',16,'icon')], cut=10)",
  };
  for (const char* recipe : refused) {
    TAnimatedCursorImage ani;
    try {
      ani.LoadFromBytes(MakeAni(recipe));
      ADD_FAILURE() << "read " << recipe;
    } catch (const forms::EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error") << recipe;
    }
  }
  // A file failing to load leaves the image cleared.
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "good.ani", MakeAni("dict(icons=[('red',16,'icon')])"));
  rztest::WriteFileBytes(dir / "bad.ani", MakeAni("dict(icons=[('red',16,'icon')], header=dict(flags=0))"));
  TAnimatedCursorImage ani;
  ani.LoadFromFile(dir / "good.ani");
  EXPECT_EQ(ani.GetIconCount(), 1);
  EXPECT_THROW(ani.LoadFromFile(dir / "bad.ani"), forms::EReadError);
  EXPECT_EQ(ani.GetIconCount(), 0);
  EXPECT_THROW(ani.LoadFromFile(dir / "missing.ani"), forms::EReadError);
  // A stream that ends before the size it was given.
  std::istringstream shortStream(std::string(20, 'x'));
  EXPECT_THROW(ani.ReadStream(100, shortStream), forms::EReadError);
}

TEST_F(AniFile, WritingIsNotImplemented) {
  std::vector<forms::TMessageRequest> shown;
  forms::SetMessageScript([&](const forms::TMessageRequest& r) {
    shown.push_back(r);
    return forms::mrOk;
  });
  TAnimatedCursorImage ani;
  std::ostringstream out;
  EXPECT_THROW(ani.SaveToStream(out), forms::EAbort);
  forms::SetMessageScript(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Функция не реализована");
  EXPECT_EQ(shown[0].type, forms::TMsgDlgType::mtInformation);
}

TEST_F(AniFile, CopiesStripsAndIcons) {
  TAnimatedCursorImage ani;
  ani.LoadFromBytes(MakeAni("dict(icons=[('red',16,'icon'),('blue',16,'icon')])"));
  TAnimatedCursorImage copy;
  copy.Assign(&ani);
  ASSERT_EQ(copy.GetIconCount(), 2);
  EXPECT_NE(copy.GetIcon(0).get(), ani.GetIcon(0).get());
  EXPECT_EQ(Centre(*copy.GetIcon(1)), qRgb(0, 0, 255));
  copy.Assign(nullptr);
  EXPECT_EQ(copy.GetIconCount(), 0);

  forms::TBitmap strip;
  ani.AssignToBitmap(strip, forms::clWhite, true, false);
  EXPECT_EQ(strip.GetWidth(), 16);
  EXPECT_EQ(strip.GetHeight(), 32);
  EXPECT_EQ(strip.Image().pixel(8, 8), qRgb(255, 0, 0));
  EXPECT_EQ(strip.Image().pixel(8, 24), qRgb(0, 0, 255));
  forms::TBitmap reduced;
  ani.AssignTo(&reduced);  // side by side, reduced to 16 colours
  EXPECT_EQ(reduced.GetWidth(), 32);
  EXPECT_EQ(reduced.GetHeight(), 16);
  EXPECT_EQ(reduced.PixelFormat(), forms::TPixelFormat::pf4bit);
  EXPECT_EQ(reduced.Image().pixel(24, 8), qRgb(0, 0, 255));
  forms::TIcon icon;
  ani.AssignTo(&icon);
  EXPECT_EQ(Centre(icon), qRgb(255, 0, 0));
  TGIFImage notAllowed;
  EXPECT_THROW(ani.AssignTo(&notAllowed), forms::EConvertError);
  QImage canvasImage(20, 20, QImage::Format_RGB32);
  canvasImage.fill(Qt::black);
  {
    QPainter painter(&canvasImage);
    forms::TCanvas canvas(painter);
    ani.Draw(canvas, forms::Bounds(2, 3, 1, 1));  // the first icon at its own size
  }
  EXPECT_EQ(canvasImage.pixel(2 + 8, 3 + 8), qRgb(255, 0, 0));
  EXPECT_EQ(canvasImage.pixel(2 + 15, 3 + 15), qRgb(255, 0, 0));
  EXPECT_EQ(canvasImage.pixel(1, 1), qRgb(0, 0, 0));
}

TEST_F(AniFile, FillsAnIconListStepByStep) {
  // Two icons shown as 1 0 1: the list gets the icon of every step, in order, with one notification.
  TAnimatedCursorImage ani;
  ani.LoadFromBytes(MakeAni("dict(icons=[('red',16,'icon'),('blue',32,'icon')], header=dict(steps=3), seq=[1,0,1])"));
  TIconList list;
  forms::TIcon old;
  old.SetImage(QImage(4, 4, QImage::Format_ARGB32));
  list.Add(&old);
  int changes = 0;
  list.OnChange = [&](TIconList*) { ++changes; };
  ani.AssignTo(&list);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(list.Count(), 3);
  const QRgb want[3] = {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Centre(*list.Get(i)), want[i]) << i;
    EXPECT_NE(list.Get(i), ani.GetIcon(i).get()) << i;  // the list keeps copies of its own
  }
  EXPECT_EQ(list.Get(0)->GetWidth(), 32);
  // An empty image leaves an empty list.
  TAnimatedCursorImage empty;
  empty.AssignTo(&list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(ani.AssignTo(static_cast<TIconList*>(nullptr)), forms::EConvertError);
}

TEST_F(AniFile, BecomesAnAnimatedGifThatImageMagickReads) {
  TAnimatedCursorImage ani;
  ani.LoadFromBytes(MakeAni(
      "dict(icons=[('red',16,'icon'),('lime',16,'icon'),('blue',16,'icon')], header=dict(steps=3), rate=[6,12,30])"));
  TGIFImage gif;
  gif.Assign(&ani);
  ASSERT_EQ(gif.GetCount(), 3);
  EXPECT_EQ(gif.GetFrame(0)->GetAnimateInterval(), 100);
  EXPECT_EQ(gif.GetFrame(2)->GetAnimateInterval(), 500);
  EXPECT_EQ(gif.GetFrame(1)->GetTransparentColor(), forms::clFuchsia);
  rztest::TempDir dir;
  gif.SaveToFile(dir / "cursor.gif");
  const auto r = rztest::Run("identify -format '%w %h %T|' " + ShellQuote(dir / "cursor.gif"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "16 16 10|16 16 20|16 16 50|");
  const char* colours[3] = {"255,0,0", "0,255,0", "0,0,255"};
  for (int i = 0; i < 3; ++i) {
    const auto px = rztest::Run("convert " + ShellQuote(dir / "cursor.gif") + "[" + std::to_string(i) +
                        "] -format '%[fx:int(255*p{8,8}.r)],%[fx:int(255*p{8,8}.g)],%[fx:int(255*p{8,8}.b)]' info:");
    EXPECT_EQ(px.output, colours[i]) << i;
  }
  // The white corner pixels of each icon stay; nothing of the fuchsia shows (it is the transparent colour).
  const auto corner = rztest::Run("convert " + ShellQuote(dir / "cursor.gif") + "[1] -format '%[fx:int(255*p{0,0}.b)]' info:");
  EXPECT_EQ(corner.output, "255");
}

TEST_F(AniFile, AnAnimatedCursorFromTheProgramsResourcesBecomesAScreenCursor) {
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "busy.ani", MakeAni("dict(icons=[('red',16,'cur'),('blue',16,'cur')])"));
  ASSERT_EQ(rztest::Run("cd " + ShellQuote(dir.path()) +
                        " && printf '%s' '<RCC><qresource prefix=\"/\"><file alias=\"cursors/busy.ani\">busy.ani</file>"
                        "</qresource></RCC>' > r.qrc && /usr/lib/qt6/libexec/rcc -binary r.qrc -o r.rcc")
                .status,
            0);
  ASSERT_TRUE(QResource::registerResource(QString::fromStdString(dir / "r.rcc")));
  QCursor cursor;
  ASSERT_TRUE(LoadAniCursor(":/cursors/busy.ani", cursor));
  EXPECT_EQ(cursor.hotSpot(), QPoint(3, 5));  // the first frame, with its hot spot
  EXPECT_EQ(cursor.pixmap().toImage().pixel(8, 8), qRgb(255, 0, 0));
  EXPECT_FALSE(LoadAniCursor(":/cursors/none.ani", cursor));
  const int number = DefineCursor(":/cursors/busy.ani");  // not a still cursor: read as an animated one
  EXPECT_EQ(forms::GetCursorShape(number).hotSpot(), QPoint(3, 5));
  QResource::unregisterResource(QString::fromStdString(dir / "r.rcc"));
}

TEST_F(AniFile, AnAnimatedScreenCursorShowsItsStepsForTheirTimesOnTheProgramsClock) {
  rztest::TempDir dir;
  // Three pictures in four steps (the second shown twice) of 6, 12, 3 and 9 jiffies: 100, 200, 50, 150 ms.
  rztest::WriteFileBytes(dir / "steps.ani",
                         MakeAni("dict(icons=[('red',16,'cur'),('lime',16,'cur'),('blue',16,'cur')], "
                                 "header=dict(steps=4), rate=[6,12,3,9], seq=[0,1,2,1])"));
  ASSERT_EQ(rztest::Run("cd " + ShellQuote(dir.path()) +
                        " && printf '%s' '<RCC><qresource prefix=\"/\"><file alias=\"cursors/steps.ani\">steps.ani"
                        "</file></qresource></RCC>' > r.qrc && /usr/lib/qt6/libexec/rcc -binary r.qrc -o r.rcc")
                .status,
            0);
  ASSERT_TRUE(QResource::registerResource(QString::fromStdString(dir / "r.rcc")));
  std::vector<forms::TCursorFrame> frames;
  ASSERT_TRUE(LoadAniCursorFrames(":/cursors/steps.ani", frames));
  ASSERT_EQ(frames.size(), 4u);
  const int number = DefineCursor(":/cursors/steps.ani");
  QResource::unregisterResource(QString::fromStdString(dir / "r.rcc"));

  platform::VirtualClock clock(5000);
  platform::ScopedClock scoped(clock);
  const QRgb red = qRgb(255, 0, 0), lime = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
  const auto shown = [] {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c == nullptr ? QRgb(0) : c->pixmap().toImage().pixel(8, 8);
  };
  forms::SetScreenCursor(static_cast<forms::TCursor>(number));
  // After each move of the clock the timer's step shows the frame reached and waits for the rest of it.
  const struct {
    uint64_t advance;
    QRgb colour;
    int frame, stepMs;
  } steps[] = {
      {0, red, 0, 100},    {100, lime, 1, 200}, {150, lime, 1, 50}, {50, blue, 2, 50},
      {50, lime, 3, 150},  {150, red, 0, 100},  {320, blue, 2, 30},  // a late timer passes over a frame
      {580, lime, 3, 100},                                           // and over a whole turn
  };
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    forms::StepCursorAnimation();
    EXPECT_EQ(shown(), s.colour) << "after " << s.advance;
    EXPECT_EQ(forms::ScreenCursorFrame(), s.frame) << "after " << s.advance;
    EXPECT_EQ(forms::ScreenCursorStepMs(), s.stepMs) << "after " << s.advance;
  }
  EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(3, 5));
  // A still cursor does not animate; the default one takes the program's cursor away.
  forms::SetScreenCursor(forms::crHourGlass);
  EXPECT_EQ(forms::ScreenCursorStepMs(), -1);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  forms::SetScreenCursor(forms::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(forms::ScreenCursorFrame(), -1);
}

}  // namespace
