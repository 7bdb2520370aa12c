// The icon list: icons made by ImageMagick kept and written back byte for byte, its stream format with
// empty entries, the update brackets, and truncated or forged streams refused with the list unchanged.
#include <gtest/gtest.h>

#include <QResource>
#include <sstream>

#include "controls/FormUtils.h"
#include "controls/IcoList.h"
#include "tests/support/TestSupport.h"

namespace {

using controls::TIconList;
using forms::TIcon;

std::vector<uint8_t> MagickIcon(const rztest::TempDir& dir, const std::string& spec, const std::string& name) {
  const std::string path = dir / name;
  const auto run = rztest::Run("/usr/bin/convert " + spec + " " + rztest::ShellQuote(path));
  EXPECT_EQ(run.status, 0) << run.output;
  return rztest::ReadFileBytes(path);
}

std::vector<uint8_t> Int32(int32_t v) {
  const uint32_t u = uint32_t(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(IconListTest, AnEmptyEntryAndARealIconRoundTrip) {
  rztest::TempDir dir;
  const std::vector<uint8_t> red = MagickIcon(dir, "-size 16x16 xc:red", "red.ico");
  const std::vector<uint8_t> two = MagickIcon(dir, "-size 32x32 xc:blue -size 16x16 xc:green", "two.ico");
  TIconList list;
  list.Put(0, nullptr);  // index = count appends an empty entry
  list.AddResource(red);
  list.AddResource(two);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(1)->GetWidth(), 16);
  EXPECT_EQ(list.Get(2)->GetWidth(), 32);
  EXPECT_EQ(list.Get(1)->Image().pixel(3, 3) & 0xFFFFFF, 0xFF0000u);
  const std::vector<uint8_t> stream = list.SaveToBytes();
  // count 3, size 0, then each icon's size and its bytes as ImageMagick wrote them.
  EXPECT_EQ(stream, Cat({Int32(3), Int32(0), Int32(int32_t(red.size())), red, Int32(int32_t(two.size())), two}));
  TIconList copy;
  copy.LoadFromBytes(stream);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_TRUE(copy.Get(0) == nullptr || copy.Get(0)->GetEmpty());
  EXPECT_EQ(copy.Get(2)->SaveToBytes(), two);
  EXPECT_EQ(copy.SaveToBytes(), stream);
  // An icon of our own is read by ImageMagick.
  QImage picture(8, 4, QImage::Format_ARGB32);
  picture.fill(qRgb(0, 255, 0));
  rztest::WriteFileBytes(dir / "ours.ico", forms::MakeIconFile(picture));
  const auto id = rztest::Run("/usr/bin/identify -format '%w %h' " + rztest::ShellQuote(dir / "ours.ico"));
  EXPECT_EQ(id.output, "8 4");
}

TEST(IconListTest, IconsFromTheProgramsResources) {
  rztest::TempDir dir;
  MagickIcon(dir, "-size 16x16 xc:red", "red.ico");
  MagickIcon(dir, "-size 24x24 xc:blue", "blue.ico");
  rztest::WriteFileText(dir / "note.txt", "no icon");
  const auto rcc = rztest::Run(
      "cd " + rztest::ShellQuote(dir.path()) +
      " && printf '%s' '<RCC><qresource prefix=\"/\"><file alias=\"icons/red.ico\">red.ico</file>"
      "<file alias=\"icons/blue.ico\">blue.ico</file><file alias=\"icons/note.txt\">note.txt</file>"
      "</qresource></RCC>' > r.qrc && /usr/lib/qt6/libexec/rcc -binary r.qrc -o r.rcc");
  ASSERT_EQ(rcc.status, 0) << rcc.output;
  ASSERT_TRUE(QResource::registerResource(QString::fromStdString(dir / "r.rcc")));
  TIconList list;
  int changes = 0;
  list.OnChange = [&](TIconList*) { ++changes; };
  list.LoadResource(std::vector<std::string>{"icons/red.ico", ":/icons/blue.ico"});
  EXPECT_EQ(changes, 1);  // one bracket around the whole load
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(1)->GetWidth(), 24);
  list.InsertResource(0, std::string("icons/blue.ico"));
  EXPECT_EQ(list.Get(0)->Image().pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  // A missing resource, and one that is no icon, are refused and add nothing.
  EXPECT_THROW(list.AddResource(std::string("icons/none.ico")), controls::EResNotFound);
  EXPECT_THROW(list.AddResource(std::string("icons/note.txt")), forms::EInvalidGraphic);
  EXPECT_EQ(list.Count(), 3);
  QResource::unregisterResource(QString::fromStdString(dir / "r.rcc"));
}

TEST(IconListTest, TruncatedAndForgedStreamsAreRefusedAndLoseNothing) {
  rztest::TempDir dir;
  const std::vector<uint8_t> red = MagickIcon(dir, "-size 16x16 xc:red", "red.ico");
  TIconList list;
  list.AddResource(red);
  const std::vector<uint8_t> good = Cat({Int32(2), Int32(0), Int32(int32_t(red.size())), red});
  int changes = 0;
  list.OnChange = [&](TIconList*) { ++changes; };
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<uint8_t> part(good.begin(), good.begin() + std::ptrdiff_t(cut));
    EXPECT_THROW(list.LoadFromBytes(part), platform::Exception) << cut;
    ASSERT_EQ(list.Count(), 1);
  }
  EXPECT_EQ(changes, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } forged[] = {
      {"a size beyond the stream", Cat({Int32(1), Int32(0x7FFFFFFF), red})},
      {"an icon whose directory is damaged", Cat({Int32(1), Int32(6), {0, 0, 2, 0, 1, 0}})},
      {"an image outside the icon's bytes", [&] {
         std::vector<uint8_t> bad = red;
         bad[14] = 0xFF;  // the first image's byte count
         bad[15] = 0xFF;
         return Cat({Int32(1), Int32(int32_t(bad.size())), bad});
       }()},
      {"an icon of no images", Cat({Int32(1), Int32(6), {0, 0, 1, 0, 0, 0}})},
  };
  for (const Case& c : forged) {
    EXPECT_THROW(list.LoadFromBytes(c.bytes), platform::Exception) << c.what;
    EXPECT_EQ(list.Get(0)->SaveToBytes(), red) << c.what;
  }
  // A negative size is an empty entry; a negative count an empty list.
  list.LoadFromBytes(Cat({Int32(2), Int32(-5), Int32(int32_t(red.size())), red}));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(changes, 1);
  list.LoadFromBytes(Int32(-3));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.Get(0), forms::EListError);
}

TEST(IconListTest, OrderBracketsAndAssignment) {
  TIconList list;
  int changes = 0;
  list.OnChange = [&](TIconList*) { ++changes; };
  TIcon a, b;
  a.LoadFromBytes(forms::MakeIconFile(QImage(4, 4, QImage::Format_ARGB32)));
  b.LoadFromBytes(forms::MakeIconFile(QImage(8, 8, QImage::Format_ARGB32)));
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(&a);
  list.Add(&b);
  list.EndUpdate();
  EXPECT_EQ(changes, 0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);  // nested brackets: once, at the outer end
  // The list keeps copies, never the caller's icon; a change of a kept icon notifies the list.
  EXPECT_EQ(list.IndexOf(&a), -1);
  EXPECT_EQ(list.Get(0)->GetWidth(), 4);
  list.Get(0)->Assign(&b);
  EXPECT_EQ(changes, 2);
  list.Exchange(0, 1);
  list.Move(1, 0);
  EXPECT_EQ(changes, 4);
  forms::TIcon* kept = list.Get(1);
  EXPECT_EQ(list.IndexOf(kept), 1);
  EXPECT_THROW(list.Exchange(0, 2), forms::EListError);
  TIconList other;
  other.Assign(&list);
  EXPECT_EQ(other.SaveToBytes(), list.SaveToBytes());
  EXPECT_TRUE(other.ShouldWriteIcons(&list));  // equal icons, not the same objects
  EXPECT_FALSE(list.ShouldWriteIcons(&list));
  EXPECT_FALSE(TIconList().ShouldWriteIcons(nullptr));
  other.Assign(&a);
  EXPECT_EQ(other.Count(), 1);
  other.Assign(static_cast<const TIconList*>(nullptr));
  EXPECT_EQ(other.Count(), 0);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
