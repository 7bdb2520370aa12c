// The minimum and maximum routines, the library's texts and cursors, and the registry of progress controls.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QSlider>
#include <vector>

#include "controls/Maxmin.h"
#include "controls/Zxcconst.h"
#include "controls/Zxconst.h"
#include "controls/Zxprgrss.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/GraphicTypes.h"
#include "tests/controls/OffscreenApplication.h"

using namespace controls;

namespace {

TEST(Maxmin, PairsAndSwaps) {
  EXPECT_EQ(Max(3, -7), 3);
  EXPECT_EQ(Min(3, -7), -7);
  int32_t a = 1, b = 2;
  SwapInt(a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(2, 1));
  SwapLong(a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 2));
  int64_t c = INT64_MIN, d = INT64_MAX;
  SwapInt64(c, d);
  EXPECT_EQ(c, INT64_MAX);
  EXPECT_EQ(d, INT64_MIN);
}

TEST(Maxmin, ArraysTakeTheFirstOfEqualElements) {
  const std::vector<int> ints = {3, 7, 7, -2, -2};
  EXPECT_EQ(MaxInteger(ints), 7);
  EXPECT_EQ(MinInteger(ints), -2);
  // Signed 64-bit order: values that differ only in the high or only in the low half.
  const std::vector<int64_t> wide = {0x100000000LL, 0xFFFFFFFFLL, -1, INT64_MIN + 1, 0x100000001LL};
  EXPECT_EQ(MaxInt64(wide), 0x100000001LL);
  EXPECT_EQ(MinInt64(wide), INT64_MIN + 1);
  const std::vector<long double> floats = {1.5L, -0.0L, 2.25L, 2.25L};
  EXPECT_EQ(MaxFloat(floats), 2.25L);
  EXPECT_EQ(MinFloat(floats), -0.0L);
  const std::vector<TDateTime> dates = {38000.5, 38001.25, 37999.0};
  EXPECT_EQ(MaxDateTime(dates), 38001.25);
  EXPECT_EQ(MinDateTime(dates), 37999.0);
  EXPECT_THROW(MaxInteger(std::vector<int>{}), forms::EListError);

  // Variants: numbers of different types by value; of equal values the first is kept.
  const std::vector<QVariant> numbers = {QVariant(2), QVariant(7.5), QVariant(qlonglong(7)), QVariant(7.5f)};
  EXPECT_EQ(MaxOf(numbers), QVariant(7.5));
  EXPECT_EQ(MaxOf(numbers).typeId(), QMetaType::Double);
  EXPECT_EQ(MinOf(numbers), QVariant(2));
  const std::vector<QVariant> texts = {QVariant(QStringLiteral("b")), QVariant(QStringLiteral("c")), QVariant(QStringLiteral("a"))};
  EXPECT_EQ(MaxOf(texts), QVariant(QStringLiteral("c")));
  EXPECT_EQ(MinOf(texts), QVariant(QStringLiteral("a")));
}

TEST(LibraryConstants, TextsByNumberAndCursors) {
  EXPECT_EQ(LoadStr(61257), "Функция не реализована");
  EXPECT_EQ(LoadStr(61235), "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\"");
  EXPECT_EQ(LoadStr(61262), "Выбор даты");
  EXPECT_EQ(LoadStr(61100), "CompuServe GIF Image");
  EXPECT_EQ(LoadStr(61258), "Предыдущий месяц|");
  EXPECT_EQ(LoadStr(61263), "Все файлы (*.*)|*.*");
  EXPECT_EQ(LoadStr(61264), "Список");
  EXPECT_EQ(LoadStr(61254), "Сведения");
  EXPECT_EQ(LoadStr(1), "");
  controlstest::EnsureApplication();
  InitializeZxConst();
  InitializeZxConst();  // the second start-up does nothing more
  EXPECT_FALSE(forms::IsDefaultCursorShape(crHand));
  EXPECT_EQ(forms::GetCursorShape(crHand).shape(), Qt::PointingHandCursor);
  EXPECT_EQ(forms::GetCursorShape(crDragHand).shape(), Qt::ClosedHandCursor);
  EXPECT_TRUE(forms::IsDefaultCursorShape(100));
}

// A progress bar of our own class, supported through its base, and a control with progress properties of
// its own names.
class TMyBar : public QProgressBar {};

class TGauge : public QObject {
  Q_OBJECT
  Q_PROPERTY(int MaxValue MEMBER maxValue)
  Q_PROPERTY(int MinValue MEMBER minValue)
  Q_PROPERTY(int Progress MEMBER progress)
  Q_PROPERTY(double Level MEMBER level)

public:
  int maxValue = 0, minValue = 0, progress = 0;
  double level = 0;
};

class TFancyGauge : public TGauge {
  Q_OBJECT
};

TEST(ProgressControls, RegisteredClassesAreDrivenByName) {
  controlstest::EnsureApplication();
  TMyBar bar;
  EXPECT_TRUE(SupportsProgressControl(&bar));  // a progress bar subclass, without registration
  EXPECT_TRUE(SetProgressMax(&bar, 500));
  EXPECT_TRUE(SetProgressMin(&bar, 100));
  EXPECT_TRUE(SetProgressValue(&bar, 250));
  EXPECT_EQ(std::make_tuple(bar.minimum(), bar.maximum(), bar.value()), std::make_tuple(100, 500, 250));

  TFancyGauge gauge;
  EXPECT_FALSE(SupportsProgressControl(&gauge));
  EXPECT_FALSE(SetProgressValue(&gauge, 5));
  EXPECT_FALSE(SupportsProgressControl(nullptr));
  RegisterProgressControl(&TGauge::staticMetaObject, "MaxValue", "MinValue", "Progress");
  EXPECT_TRUE(SupportsProgressControl(&gauge));
  EXPECT_TRUE(SetProgressMax(&gauge, 9));
  EXPECT_TRUE(SetProgressValue(&gauge, 4));
  EXPECT_EQ(std::make_pair(gauge.maxValue, gauge.progress), std::make_pair(9, 4));

  // The entry registered last for a base wins: here one whose position property does not exist.
  RegisterProgressControl(&TFancyGauge::staticMetaObject, "MaxValue", "MinValue", "Missing");
  EXPECT_EQ(ProgressList().FindControlClass(&TFancyGauge::staticMetaObject), int(ProgressList().Entries().size()) - 1);
  EXPECT_FALSE(SetProgressValue(&gauge, 8));
  EXPECT_EQ(gauge.progress, 4);  // nothing changed
  // A floating-point property takes the value converted.
  RegisterProgressControl(&TFancyGauge::staticMetaObject, "MaxValue", "MinValue", "Level");
  EXPECT_TRUE(SetProgressValue(&gauge, 3));
  EXPECT_EQ(gauge.level, 3.0);

  // Unregistering the base removes its derived classes' entries too.
  UnRegisterProgressControl(&TGauge::staticMetaObject);
  EXPECT_FALSE(SupportsProgressControl(&gauge));
  EXPECT_TRUE(SupportsProgressControl(&bar));
  // Names longer than 63 bytes are cut.
  RegisterProgressControl(&QSlider::staticMetaObject, std::string(80, 'm'), "minimum", "value");
  EXPECT_EQ(ProgressList().Entries().back().maxProperty.size(), 63u);
  UnRegisterProgressControl(&QSlider::staticMetaObject);
}

}  // namespace

#include "MaxminProgressTest.moc"
