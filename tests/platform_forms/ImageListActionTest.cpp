// The form library's image list (masks in, masks out, strips cut into images) and its actions (changes
// reach the linked clients, a freed action lets its links go, a new image list of an action list is news).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/forms/Action.h"
#include "platform/forms/ImageList.h"

namespace {

using namespace forms;

QImage Filled(int w, int h, QRgb c) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(c);
  return image;
}

TEST(ImageListTest, AStripIsCutIntoImagesAndTheMaskColourIsSeeThrough) {
  TCustomImageList list(4, 4);
  int changes = 0;
  list.OnChange = [&](TCustomImageList*) { ++changes; };
  QImage strip = Filled(12, 4, qRgb(200, 0, 0));
  for (int y = 0; y < 4; ++y) strip.setPixel(4 + 1, y, qRgb(255, 0, 255));  // a fuchsia column in image 1
  strip.setPixel(8, 0, qRgb(0, 200, 0));
  EXPECT_EQ(list.AddMasked(strip, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.Image(1).pixel(1, 2), 0u);  // see-through
  EXPECT_EQ(list.Image(1).pixel(2, 2), qRgb(200, 0, 0));
  EXPECT_EQ(list.Image(2).pixel(0, 0), qRgb(0, 200, 0));
  // The mask as the platform draws it: black where the image shows, white where it does not.
  const QImage mask = list.Mask(1);
  EXPECT_EQ(mask.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(mask.pixel(0, 0), qRgb(0, 0, 0));
  // A mask given as a picture: white is see-through.
  QImage m = Filled(4, 4, qRgb(0, 0, 0));
  m.setPixel(3, 3, qRgb(255, 255, 255));
  EXPECT_EQ(list.Add(Filled(4, 4, qRgb(0, 0, 200)), m), 3);
  EXPECT_EQ(qAlpha(list.Image(3).pixel(3, 3)), 0);
  EXPECT_EQ(list.Image(3).pixel(0, 0), qRgb(0, 0, 200));
  // Drawing goes through the mask; an index outside the list draws nothing.
  QImage canvas = Filled(6, 6, qRgb(255, 255, 255));
  {
    QPainter painter(&canvas);
    list.Draw(painter, 1, 1, 3);
    list.Draw(painter, 0, 0, 4);
    list.Draw(painter, 0, 0, -1);
  }
  EXPECT_EQ(canvas.pixel(1, 1), qRgb(0, 0, 200));
  EXPECT_EQ(canvas.pixel(4, 4), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_THROW(list.Replace(4, strip, m), EInvalidGraphicOperation);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_THROW(list.Delete(3), EInvalidGraphicOperation);
}

TEST(ActionTest, ChangesReachTheLinksAndAFreedActionLetsThemGo) {
  TActionLink* linkPtr = nullptr;
  std::vector<TBasicAction*> heard;
  TActionLink link([&](TBasicAction* a) { heard.push_back(a); });
  linkPtr = &link;
  TImageList images(16, 16);
  TActionList list;
  {
    TCustomAction action;
    link.SetAction(&action);
    action.SetCaption("Открыть");
    action.SetCaption("Открыть");  // no change, no news
    action.SetChecked(true);
    action.SetActionList(&list);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], &action);
    list.SetImages(&images);
    EXPECT_EQ(heard.size(), 4u);
    int runs = 0;
    EXPECT_FALSE(link.Execute());
    action.OnExecute = [&](TBasicAction*) { ++runs; };
    EXPECT_TRUE(link.Execute());
    EXPECT_EQ(runs, 1);
  }
  EXPECT_EQ(linkPtr->Action(), nullptr);
  EXPECT_TRUE(list.Actions().empty());
  EXPECT_FALSE(link.Execute());
}

TEST(ActionTest, AListGoingFirstLeavesItsActionsWithoutOne) {
  TCustomAction action;
  {
    TActionList list;
    action.SetActionList(&list);
    EXPECT_EQ(action.ActionList(), &list);
  }
  EXPECT_EQ(action.ActionList(), nullptr);
}

}  // namespace
