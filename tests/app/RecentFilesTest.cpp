// Recent files: the list and its menu entries.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <map>

#include "app/Imrumanager.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

class RecentFilesTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    EnsureApplication();
    menu = std::make_unique<QMenu>();
    manager = std::make_unique<TMyMRUManager>(menu.get(), &items, [this](const std::string& path, int index) {
      clicks.emplace_back(path, index);
    });
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->text().toStdString());
    return out;
  }
  std::vector<std::string> items;
  std::unique_ptr<QMenu> menu;
  std::unique_ptr<TMyMRUManager> manager;
  std::vector<std::pair<std::string, int>> clicks;
};

TEST_F(RecentFilesTest, EntriesAreCaptionedWithTheirHotKeys) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "&1\t/a"}, {8, "&9\t/a"}, {9, "&A\t/a"}, {10, "&B\t/a"}, {99, std::string("&") + char('A' + 90) + "\t/a"},
      {100, "& \t/a"}};
  for (const auto& [index, caption] : cases) EXPECT_EQ(TMyMRUManager::EntryCaption(index, "/a"), caption) << index;
}

TEST_F(RecentFilesTest, AddingMovesToTheTopAndTheEleventhPathPushesTheOldestOut) {
  manager->Rebuild();
  EXPECT_FALSE(menu->isEnabled()) << "an empty list disables \"Открыть вновь\"";
  for (int i = 1; i <= 11; ++i) manager->Add("/music/" + std::to_string(i) + ".wav");
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items.front(), "/music/11.wav");
  EXPECT_EQ(items.back(), "/music/2.wav");
  const std::vector<std::string> captions = Captions();
  ASSERT_EQ(captions.size(), 10u);
  EXPECT_EQ(captions[0], "&1 /music/11.wav");
  EXPECT_EQ(captions[8], "&9 /music/3.wav");
  EXPECT_EQ(captions[9], "&A /music/2.wav");
  EXPECT_TRUE(menu->isEnabled());

  manager->Add("/music/11.wav");  // already at the top: nothing changes
  EXPECT_EQ(items.front(), "/music/11.wav");
  manager->Add("/music/5.wav");  // further down: moves to the top
  EXPECT_EQ(items.front(), "/music/5.wav");
  EXPECT_EQ(items.size(), 10u);
  EXPECT_EQ(std::count(items.begin(), items.end(), "/music/5.wav"), 1);
  EXPECT_EQ(Captions()[0], "&1 /music/5.wav");
  // Names differing in letter case are different files on this system.
  manager->Add("/music/5.WAV");
  EXPECT_EQ(items[0], "/music/5.WAV");
  EXPECT_EQ(items[1], "/music/5.wav");
}

// The columns of a menu entry's row that hold text, as runs [first, last] from left to right: a column
// holds text where a pixel differs clearly from the row's background, its most common colour. The menu's
// frame at either end is left out.
std::vector<std::pair<int, int>> InkRuns(const QImage& picture, const QRect& entryRow) {
  const QRect row = entryRow.adjusted(3, 2, -3, -2);
  std::map<QRgb, int> counts;
  for (int x = row.left(); x <= row.right(); ++x)
    for (int y = row.top(); y <= row.bottom(); ++y) ++counts[picture.pixel(x, y)];
  const QColor ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                        })->first;
  std::vector<std::pair<int, int>> runs;
  for (int x = row.left(); x <= row.right(); ++x) {
    bool ink = false;
    for (int y = row.top(); y <= row.bottom() && !ink; ++y) {
      const QColor c = picture.pixelColor(x, y);
      const int difference =
          std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
      ink = difference > 150;
    }
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.emplace_back(x, x);
  }
  return runs;
}

TEST_F(RecentFilesTest, EveryPathStandsBesideItsNumberAndShowsItsAmpersands) {
  StartMain();
  main->MRUManager().Add("/music/a & b.wav");
  main->MRUManager().Add("/music/Записи концертов/Запись с концерта, вторая часть.wav");
  QMenu* reopen = main->FileReopenItem;
  ASSERT_EQ(reopen->actions().size(), 2u);
  EXPECT_EQ(reopen->actions()[1]->text().toStdString(), "&2 /music/a && b.wav");
  reopen->popup(QPoint(0, 0));
  Pump();
  const QImage picture = reopen->grab().toImage();
  const int letter = reopen->fontMetrics().averageCharWidth();
  for (QAction* entry : reopen->actions()) {
    SCOPED_TRACE(entry->text().toStdString());
    const std::vector<std::pair<int, int>> runs = InkRuns(picture, reopen->actionGeometry(entry));
    ASSERT_FALSE(runs.empty());
    // Between the number and the path's first letter, as between the path's words, stands one blank, not
    // the rest of the menu's width.
    int widestGap = 0;
    for (size_t i = 1; i < runs.size(); ++i) widestGap = std::max(widestGap, runs[i].first - runs[i - 1].second);
    EXPECT_LE(widestGap, 3 * letter);
    EXPECT_LE(runs.back().second, runs.front().first + reopen->fontMetrics().horizontalAdvance(entry->text()) + letter);
  }
  reopen->hide();
  Pump();
}

TEST_F(RecentFilesTest, AStoredLongListIsShownWholeAndTrimmedAtTheNextAddition) {
  for (int i = 0; i < 14; ++i) items.push_back("/old/" + std::to_string(i));
  manager->Rebuild();
  EXPECT_EQ(Captions().size(), 14u);
  EXPECT_EQ(manager->MaxCount(), 10);
  manager->Add("/new");
  EXPECT_EQ(items.size(), 10u);
  EXPECT_EQ(Captions().size(), 10u);
  EXPECT_EQ(items.front(), "/new");
}

TEST_F(RecentFilesTest, AClickHandsOverThePathAndIndexAndAMissingFileStaysListed) {
  manager->Add("/x/first.mid");
  manager->Add("/x/second.mid");
  menu->actions()[1]->trigger();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(std::string("/x/first.mid"), 1));

  // Through the main window: the file does not exist any more; the box says so and the entry stays.
  StartMain();
  main->MRUManager().Add(dir / "gone.mid");
  main->FileReopenItem->actions()[0]->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
  EXPECT_EQ(boxes[0].text, "Файл не существует\n" + (dir / "gone.mid"));
  EXPECT_EQ(main->RecentFiles().front(), dir / "gone.mid");
}

}  // namespace
