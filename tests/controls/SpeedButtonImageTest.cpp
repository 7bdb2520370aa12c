// The speed button's glyph taken from an image list (layout, the looks built from it, the painter of a
// face anywhere), the button following its action, and its caption read right to left.
#include <gtest/gtest.h>

#include <QWidget>

#include "controls/ZxSpeedButton.h"
#include "platform/forms/Action.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/SysColors.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

const QRgb kRed = qRgb(200, 0, 0), kBlue = qRgb(0, 0, 200);
const QRgb kFace = forms::ColorToQRgb(forms::clBtnFace);

// A list of 10 by 8 images: image 0 red, image 1 blue, each with a see-through top-left pixel.
std::unique_ptr<forms::TImageList> TwoImages() {
  auto list = std::make_unique<forms::TImageList>(10, 8);
  QImage strip(20, 8, QImage::Format_RGB32);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 8; ++y) strip.setPixel(x, y, x < 10 ? kRed : kBlue);
  strip.setPixel(0, 0, qRgb(255, 0, 255));
  strip.setPixel(10, 0, qRgb(255, 0, 255));
  list->AddMasked(strip, forms::clFuchsia);
  return list;
}

class SpeedButtonImageTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

TEST_F(SpeedButtonImageTest, TheImageListGivesTheGlyphAndItsPlace) {
  const auto images = TwoImages();
  QImage canvas(40, 30, QImage::Format_RGB32);
  canvas.fill(kFace);
  QPainter painter(&canvas);
  TZxButtonGlyph glyph;
  // No caption, glyph top, margin -1: the glyph is centred (spacing 0, margin 30 / 2 - 8 / 2 = 11).
  std::string caption;
  const TButtonLayoutResult l = glyph.CalcButtonLayout(painter, {0, 0, 40, 30}, caption, blGlyphTop, -1, 1,
                                                       false, 0, images.get(), 1);
  EXPECT_EQ(l.glyphSize.x, 10);
  EXPECT_EQ(l.glyphSize.y, 8);
  EXPECT_EQ(l.glyphPos.x, 40 / 2 - 10 / 2);
  EXPECT_EQ(l.glyphPos.y, 30 / 2 - 8 / 2);
  // An index outside the list is no image: the glyph has size 0.
  const TButtonLayoutResult none = glyph.CalcButtonLayout(painter, {0, 0, 40, 30}, caption, blGlyphTop, -1, 1,
                                                          false, 0, images.get(), 2);
  EXPECT_EQ(none.glyphSize.x, 0);
  glyph.DrawEx(painter, {0, 0, 40, 30}, "", blGlyphTop, -1, 1, false, images.get(), 1, rbsUp, 0);
  painter.end();
  EXPECT_EQ(canvas.pixel(15 + 5, 11 + 4), kBlue);
  EXPECT_EQ(canvas.pixel(15, 11), kFace);  // the see-through pixel
  EXPECT_EQ(canvas.pixel(14, 11), kFace);
}

TEST_F(SpeedButtonImageTest, LooksBuiltFromAnImageListImage) {
  const auto images = TwoImages();
  TZxButtonGlyph glyph;
  const int up = glyph.CreateImageGlyph(rbsUp, images.get(), 0);
  ASSERT_GE(up, 0);
  EXPECT_EQ(glyph.CreateImageGlyph(rbsDown, images.get(), 0), up);  // down counts as up
  EXPECT_EQ(glyph.GlyphList()->Image(up).pixel(4, 4) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(qAlpha(glyph.GlyphList()->Image(up).pixel(0, 0)), 0);  // the mask came along
  // Inactive: the image in grey on the face, the face see-through.
  const int inactive = glyph.CreateImageGlyph(rbsInactive, images.get(), 0);
  const int grey = (77 * 200) >> 8;
  EXPECT_EQ(glyph.GlyphList()->Image(inactive).pixel(4, 4) & 0xFFFFFF, qRgb(grey, grey, grey) & 0xFFFFFF);
  EXPECT_EQ(qAlpha(glyph.GlyphList()->Image(inactive).pixel(0, 0)), 0);
  // Disabled: the image's shape embossed, highlight one pixel right and down, shadow in place.
  const int disabled = glyph.CreateImageGlyph(rbsDisabled, images.get(), 0);
  const QImage d = glyph.GlyphList()->Image(disabled);
  EXPECT_EQ(d.pixel(4, 4) & 0xFFFFFF, forms::ColorToQRgb(forms::clBtnShadow) & 0xFFFFFF);
  EXPECT_EQ(qAlpha(d.pixel(0, 0)), 0);
  // Built once: asked again, the same image, whatever the list says now.
  EXPECT_EQ(glyph.CreateImageGlyph(rbsInactive, images.get(), 1), inactive);
  // No list, an empty one or a bad index: the stored index (none here).
  TZxButtonGlyph other;
  forms::TImageList empty(10, 8);
  EXPECT_EQ(other.CreateImageGlyph(rbsUp, nullptr, 0), -1);
  EXPECT_EQ(other.CreateImageGlyph(rbsUp, &empty, 0), -1);
  EXPECT_EQ(other.CreateImageGlyph(rbsUp, images.get(), 5), -1);
}

TEST_F(SpeedButtonImageTest, ADisabledOrInactiveFaceDrawsTheImageAccordingly) {
  const auto images = TwoImages();
  auto draw = [&](TZxButtonState state) {
    QImage canvas(10, 8, QImage::Format_RGB32);
    canvas.fill(kFace);
    QPainter painter(&canvas);
    TZxButtonGlyph glyph;
    glyph.DrawEx(painter, {0, 0, 10, 8}, "", blGlyphLeft, 0, 0, false, images.get(), 0, state, 0);
    return canvas;
  };
  EXPECT_EQ(draw(rbsUp).pixel(4, 4), kRed);
  EXPECT_EQ(draw(rbsExclusive).pixel(4, 4), kRed);
  const int grey = (77 * 200) >> 8;
  EXPECT_EQ(draw(rbsInactive).pixel(4, 4), qRgb(grey, grey, grey));
  const QImage disabled = draw(rbsDisabled);
  EXPECT_EQ(disabled.pixel(4, 4), forms::ColorToQRgb(forms::clBtnShadow));
  EXPECT_EQ(disabled.pixel(0, 0), kFace);
}

TEST_F(SpeedButtonImageTest, AButtonImageDrawsItsGlyphFromAList) {
  const auto images = TwoImages();
  QImage canvas(60, 40, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  TButtonImage image;
  image.DrawEx(painter, 10, 5, -1, -1, blGlyphLeft, nullptr, images.get(), 1, 0);
  painter.end();
  // Centred in the 24 by 23 face: margin 24 / 2 - 10 / 2 = 7, top 23 / 2 - 8 / 2 = 7.
  EXPECT_EQ(canvas.pixel(10 + 7 + 5, 5 + 7 + 4), kBlue);
  EXPECT_EQ(canvas.pixel(10 + 7 - 1, 5 + 7 + 4), kFace);
}

TEST_F(SpeedButtonImageTest, TheButtonFollowsItsAction) {
  QWidget parent;
  auto* button = new TZxSpeedButton(&parent);
  button->SetGroupIndex(1);
  button->SetAllowAllUp(true);
  const auto images = TwoImages();
  forms::TActionList list;
  list.SetImages(images.get());
  int runs = 0;
  {
    forms::TCustomAction action;
    action.SetActionList(&list);
    action.SetCaption("Пуск");
    action.SetHint("Запустить");
    action.SetImageIndex(1);
    action.SetChecked(true);
    action.OnExecute = [&](forms::TBasicAction*) { ++runs; };
    button->SetAction(&action);
    EXPECT_EQ(button->Caption(), "Пуск");
    EXPECT_EQ(button->toolTip(), QString("Запустить"));
    EXPECT_TRUE(button->Down());
    // The empty glyph became the action's image on fuchsia, fuchsia its transparent colour.
    ASSERT_FALSE(button->Glyph().GetEmpty());
    EXPECT_EQ(button->Glyph().GetWidth(), 10);
    EXPECT_EQ(button->Glyph().Image().pixel(0, 0) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(button->Glyph().Image().pixel(5, 5) & 0xFFFFFF, kBlue & 0xFFFFFF);
    EXPECT_EQ(button->ButtonGlyph().TransparentColor(), forms::clFuchsia);
    // Later changes come through; a glyph once set is not replaced by another image.
    action.SetChecked(false);
    EXPECT_FALSE(button->Down());
    action.SetEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    action.SetEnabled(true);
    action.SetImageIndex(0);
    EXPECT_EQ(button->Glyph().Image().pixel(5, 5) & 0xFFFFFF, kBlue & 0xFFFFFF);
    // A click without OnClick runs the action; with OnClick, OnClick alone.
    controlstest::Click(button, {5, 5});
    EXPECT_EQ(runs, 1);
    int clicks = 0;
    button->OnClick = [&](TZxSpeedButton*) { ++clicks; };
    controlstest::Click(button, {5, 5});
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clicks, 1);
    button->OnClick = nullptr;
  }
  // The action is gone: the button forgets it and its clicks run nothing.
  EXPECT_EQ(button->Action(), nullptr);
  controlstest::Click(button, {5, 5});
  EXPECT_EQ(runs, 1);
}

TEST_F(SpeedButtonImageTest, AButtonOutsideAGroupIgnoresTheCheckedState) {
  QWidget parent;
  auto* button = new TZxSpeedButton(&parent);
  forms::TCustomAction action;
  action.SetChecked(true);
  button->SetAction(&action);
  EXPECT_FALSE(button->Down());
  action.SetVisible(false);
  EXPECT_TRUE(button->isHidden());
  action.SetVisible(true);
  EXPECT_FALSE(button->isHidden());
}

// The leftmost and rightmost column of dark (caption) pixels in rows [top, bottom), inside the frame.
std::pair<int, int> DarkColumns(const QImage& image, int top, int bottom) {
  int left = image.width(), right = -1;
  for (int y = std::max(top, 3); y < std::min(bottom, image.height() - 3); ++y)
    for (int x = 3; x < image.width() - 3; ++x)
      if (qGray(image.pixel(x, y)) < 64) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST_F(SpeedButtonImageTest, ACaptionReadRightToLeftTakesTheMirroredAlignment) {
  auto linesOf = [](Qt::LayoutDirection direction) {
    QWidget parent;
    auto* button = new TZxSpeedButton(&parent);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    button->resize(120, 60);
    button->setLayoutDirection(direction);
    button->SetAlignment(forms::taLeftJustify);
    button->SetCaption("ii\nWWWWWWWW");
    const QImage image = button->PaintToImage();
    // The caption's two lines are centred vertically; the short line is the upper one.
    return std::pair{DarkColumns(image, 0, 30), DarkColumns(image, 31, 60)};
  };
  const auto [ltrShort, ltrLong] = linesOf(Qt::LeftToRight);
  const auto [rtlShort, rtlLong] = linesOf(Qt::RightToLeft);
  ASSERT_LT(ltrShort.second, ltrLong.second);
  // Left aligned: the short line starts where the long one does; read right to left it ends where it does.
  EXPECT_NEAR(ltrShort.first, ltrLong.first, 2);
  EXPECT_NEAR(rtlShort.second, rtlLong.second, 2);
  EXPECT_GT(rtlShort.first, rtlLong.first + 10);
}

}  // namespace
