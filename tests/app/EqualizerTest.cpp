// The equalizer: the arithmetic of the bars, the keyboard and the marker; the gains and their listeners;
// drawing with the mouse (fast drags fill the skipped bands on a line); the window, its plugin's apply and
// collect, and the main window's command.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/LogoAnimator.h"
#include "app/iMain1.h"
#include "app/iequaliz.h"
#include "appmodel/EqualizerModel.h"
#include "audio/ZuziMidiOut.h"
#include "platform/mm/Devices.h"
#include "core/halgdat.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using eq::TEqualizerModel;

struct Recorder : eq::TEqualizerListener {
  std::vector<std::pair<int, int>> calls;
  void BandChanged(int band, int gain) override { calls.push_back({band, gain}); }
};

TEST(EqualizerModel, NamesColoursAndBarHeights) {
  EXPECT_STREQ(eq::NoteName(0), "C");
  EXPECT_STREQ(eq::NoteName(10), "B");
  EXPECT_STREQ(eq::NoteName(23), "H");
  EXPECT_STREQ(eq::NoteName(46), "B");
  const int cases[][4] = {// gain, colour entry, bar top, small bar top
                          {0, 0, 100, 50},   {10, 10, 99, 50},  {500, 500, 50, 25},
                          {501, 499, 50, 25}, {990, 10, 1, 1},  {1000, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(eq::ColorIndex(c[0]), c[1]) << c[0];
    EXPECT_EQ(eq::BarTop(c[0]), c[2]) << c[0];
    EXPECT_EQ(eq::SmallBarTop(c[0]), c[3]) << c[0];
  }
  EXPECT_EQ(eq::FrequencyText(0), "32.7");
  EXPECT_EQ(eq::FrequencyText(45), "440.0");
  EXPECT_EQ(eq::FrequencyText(83), "3951.1");
}

TEST(EqualizerModel, TheFrequencyLabelRoundsTheTwoDecimalFigureHalfUp) {
  // Python's decimal arithmetic as the oracle: each band's frequency to two decimals, then to one, a five
  // rounding up (C5, 523.25 Hz, shows 523.3).
  const rztest::RunResult r = rztest::Run(
      std::string(rztest::Python()) +
      " -c \"from decimal import Decimal as D, ROUND_HALF_UP as U\n"
      "for i in range(84): print(D(repr(round(440*2**((i-45)/12),2))).quantize(D('0.1'),rounding=U))\"");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  std::string expected;
  int band = 0;
  for (; std::getline(lines, expected) && band < 84; ++band) EXPECT_EQ(eq::FrequencyText(band), expected) << band;
  EXPECT_EQ(band, 84);
  EXPECT_EQ(eq::FrequencyText(48), "523.3");
  EXPECT_EQ(eq::FrequencyText(1), "34.7");
}

TEST(EqualizerModel, KeyboardFindsTheBandUnderThePointer) {
  const int cases[][5] = {
      // x, y, w, h, band
      {1, 0, 672, 40, 0},      {10, 0, 672, 40, 1},    {10, 21, 672, 40, 1},  {10, 22, 672, 40, 0},
      {12, 30, 672, 40, -1},   {14, 30, 672, 40, 2},   {0, 0, 672, 40, -1},   {96 + 33, 0, 672, 40, 16},
      {670, 39, 672, 40, 83},  {671, 39, 672, 40, -1}, {-1, 0, 672, 40, -1},  {672, 0, 672, 40, -1},
      {5, 0, 336, 20, 1},      {95 * 6 + 40, 5, 672, 40, 72 + 4}, {20, 40, 672, 40, -1}};
  for (const auto& c : cases) EXPECT_EQ(eq::PianoBandAt(c[0], c[1], c[2], c[3]), c[4]) << c[0] << "," << c[1];
  EXPECT_EQ(eq::MarkerAt(0, 672, 36).left, 4);
  EXPECT_EQ(eq::MarkerAt(0, 672, 36).top, 25);
  EXPECT_EQ(eq::MarkerAt(13, 672, 36).left, 106);
  EXPECT_EQ(eq::MarkerAt(13, 672, 36).top, 7);
  EXPECT_EQ(eq::MarkerAt(83, 336, 72).left, (89 + 6 * 96 - 2) / 2);
}

TEST(EqualizerModel, ListenersHearEachChangeOnceInTheOrderAdded) {
  TEqualizerModel m;
  Recorder a, b;
  m.AddListener(&a);
  m.AddListener(&b);
  m.AddListener(&a);
  ASSERT_EQ(m.Listeners().size(), 2u);
  m.SetBand(3, 1000);  // unchanged: nobody is told
  m.SetBand(3, 250);
  EXPECT_EQ(a.calls, (std::vector<std::pair<int, int>>{{3, 250}}));
  EXPECT_EQ(b.calls, a.calls);
  m.RemoveListener(&a);
  m.RemoveListener(&a);
  m.SetBand(4, 0);
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(b.calls.back(), std::make_pair(4, 0));
  // Loading tells nobody.
  int gains[eq::kBands] = {};
  m.Load(gains);
  EXPECT_EQ(b.calls.size(), 2u);
  EXPECT_EQ(m.Gain(83), 0);
  // Halfway: once per band that was not at 500 already.
  m.SetBand(7, 500);
  b.calls.clear();
  m.SetAll(500);
  EXPECT_EQ(b.calls.size(), 83u);
  for (const auto& [band, gain] : b.calls) {
    EXPECT_NE(band, 7);
    EXPECT_EQ(gain, 500);
  }
}

TEST(EqualizerModel, FastDragDrawsAStraightLineOverTheSkippedBands) {
  // 10 pixels a band, one row a gain step of 10.
  TEqualizerModel m;
  Recorder r;
  m.AddListener(&r);
  int shown = -1;
  EXPECT_EQ(m.MouseDown(5, 0, 840, 101, shown), std::vector<int>{0});
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(m.Gain(0), 1000);
  m.Tick();
  m.Tick();  // two ticks (200 ms) later still counts as one stroke
  const std::vector<int> changed = m.MouseMove(835, 100, true, 840, 101, shown);
  ASSERT_EQ(changed.size(), 84u);
  EXPECT_EQ(shown, 83);
  for (int k = 0; k < eq::kBands; ++k) EXPECT_EQ(m.Gain(k), 1000 - k * 100 / 83 * 10) << k;
  EXPECT_EQ(m.Gain(83), 0);
  // Backwards, from the right end up to the top again.
  m.MouseMove(415, 0, true, 840, 101, shown);
  EXPECT_EQ(m.Gain(83), 0);
  EXPECT_EQ(m.Gain(41), 1000);
  EXPECT_EQ(m.Gain(62), 1000 - (100 + (62 - 83) * -100 / -42) * 10);
}

TEST(EqualizerModel, SlowDragSetsOnlyTheBandUnderThePointer) {
  TEqualizerModel m;
  int shown = -1;
  m.MouseDown(5, 50, 840, 101, shown);
  EXPECT_EQ(m.Gain(0), 500);
  for (int i = 0; i < 3; ++i) m.Tick();
  EXPECT_EQ(m.MouseMove(835, 100, true, 840, 101, shown), std::vector<int>{83});
  for (int k = 1; k < 83; ++k) ASSERT_EQ(m.Gain(k), 1000) << k;
  EXPECT_EQ(m.Gain(83), 0);
  // Without the button nothing is drawn and the shown band stays.
  shown = 5;
  EXPECT_TRUE(m.MouseMove(300, 80, false, 840, 101, shown).empty());
  EXPECT_EQ(shown, 5);
}

TEST(EqualizerModel, PositionsOutsideTheAreaAreLimited) {
  TEqualizerModel m;
  int shown = -1;
  m.MouseDown(20, 500, 840, 101, shown);  // below the bottom row
  EXPECT_EQ(m.Gain(2), 0);
  for (int i = 0; i < 3; ++i) m.Tick();
  m.MouseDown(30, -40, 840, 101, shown);  // above the top row
  EXPECT_EQ(m.Gain(3), 1000);
  for (int i = 0; i < 3; ++i) m.Tick();
  // Left of the area with no stroke going on: nothing is set.
  EXPECT_TRUE(m.MouseDown(-5, 100, 840, 101, shown).empty());
  EXPECT_EQ(m.Gain(0), 1000);
  // A stroke that leaves the area to the right ends at the last band.
  m.MouseDown(825, 100, 840, 101, shown);
  m.MouseMove(2000, 100, true, 840, 101, shown);
  EXPECT_EQ(m.Gain(82), 0);
  EXPECT_EQ(m.Gain(83), 0);
}

TEST(EqualizerModel, DoubleClickTogglesTheCurrentBand) {
  TEqualizerModel m;
  EXPECT_FALSE(m.ToggleCurrent());
  const int cases[][2] = {{1000, 0}, {0, 1000}, {500, 1000}, {10, 1000}};
  m.SetCurrentBand(9);
  for (const auto& c : cases) {
    m.SetBand(9, c[0]);
    EXPECT_TRUE(m.ToggleCurrent());
    EXPECT_EQ(m.Gain(9), c[1]) << c[0];
  }
}

class EqualizerWindowTest : public shelltest::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved_ = *GetAlgData();
    int gains[kEqualizerBands];
    for (int i = 0; i < kEqualizerBands; ++i) gains[i] = i * 10;
    GetAlgData()->SetEqualizer(gains);
    StartMain();
    shelltest::Pump();
  }
  void TearDown() override {
    GetEqualizerPlugin()->StateRecord().stayOnTop = true;
    *GetAlgData() = saved_;
    ShellTest::TearDown();
  }
  halgdat saved_;
};

TEST_F(EqualizerWindowTest, TheMainWindowsCommandShowsTheWindowWithTheSettingsGains) {
  TEqualizerPlugin* plugin = GetEqualizerPlugin();
  TEquaForm* form = plugin->Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(plugin->Settings(), GetAlgData());
  EXPECT_FALSE(form->isVisible());
  ASSERT_TRUE(main->doShowEqualizer->isEnabled());
  main->doShowEqualizer->trigger();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle().toStdString(), "Эквалайзер");
  for (int i = 0; i < kEqualizerBands; ++i) ASSERT_EQ(plugin->Model().Gain(i), i * 10);
  // Band 45 at 450: white down to row 55, its colour from row 56 (the line ends before its end point).
  const QImage& bars = form->Bars();
  EXPECT_EQ(bars.pixel(45, 55), qRgb(255, 255, 255));
  EXPECT_EQ(bars.pixel(45, 56), form->BandColor(450).rgb());
  EXPECT_EQ(bars.pixel(45, 100), form->BandColor(450).rgb());
  // The ramp runs from lavender (0 and 1000) to a dark blue (500), symmetric about 500.
  EXPECT_EQ(form->BandColor(0).rgb(), qRgb(0x90, 0x80, 0xC0));
  EXPECT_EQ(form->BandColor(500).rgb(), qRgb(0x90 - 51000 / 501, 0x80 - 43000 / 501, 0xC0 - 51000 / 501));
  EXPECT_EQ(form->BandColor(499).rgb(), form->BandColor(501).rgb());
  EXPECT_EQ(form->BandColor(1000).rgb(), form->BandColor(0).rgb());
  // The small copy: band 83 at 830 is coloured from row 9 down.
  const QImage& small = form->Small();
  EXPECT_NE(small.pixel(83, 8), form->BandColor(830).rgb());
  EXPECT_EQ(small.pixel(83, 9), form->BandColor(830).rgb());
  EXPECT_EQ(form->SmallPicture(), main->SmallEQImage);
  EXPECT_EQ(main->SmallEQImage->pixmap().toImage().convertToFormat(QImage::Format_RGB32), small);
  form->HideBtn->click();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(EqualizerWindowTest, EditedGainsReachTheSettingsOnlyWhenCollected) {
  TEqualizerPlugin* plugin = GetEqualizerPlugin();
  TEquaForm* form = plugin->Form();
  ASSERT_NE(form, nullptr);
  Recorder r;
  plugin->AddListener(&r);
  form->AllToHalf->click();
  plugin->RemoveListener(&r);
  EXPECT_EQ(r.calls.size(), 83u);  // band 50 was at 500 already
  EXPECT_EQ(GetAlgData()->gains[0], 0);
  EXPECT_EQ(form->NotePercentLbl->text(), "50");
  // A click at the top of band 3 sets 1000.
  form->EQAreaMouseDown(3 * form->EQArea->width() / 84 + 1, 0);
  EXPECT_EQ(form->NoteNameLbl->text(), "D#");
  EXPECT_EQ(form->NotePercentLbl->text(), "100");
  plugin->CollectState();
  EXPECT_EQ(GetAlgData()->gains[0], 500);
  EXPECT_EQ(GetAlgData()->gains[3], 1000);
  EXPECT_TRUE(plugin->StateRecord().stayOnTop);
  // The double click on the keyboard toggles the current band.
  form->PianoImageDblClick();
  EXPECT_EQ(plugin->Model().Gain(3), 0);
  form->AllToZero->click();
  form->AllToMax->click();
  EXPECT_EQ(plugin->Model().Gain(80), 1000);
}

TEST_F(EqualizerWindowTest, AStateWithoutStayOnTopShowsTheNormalStyle) {
  TEqualizerPlugin* plugin = GetEqualizerPlugin();
  TEquaForm* form = plugin->Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->StayOnTop());
  EXPECT_TRUE(form->Ontop->isChecked());
  plugin->StateRecord().stayOnTop = false;
  plugin->ApplyState();
  EXPECT_FALSE(form->StayOnTop());
  EXPECT_FALSE(form->Ontop->isChecked());
  form->Ontop->click();
  EXPECT_TRUE(form->StayOnTop());
  form->Ontop->click();
  plugin->CollectState();
  EXPECT_FALSE(plugin->StateRecord().stayOnTop);
}

TEST_F(EqualizerWindowTest, TheKeyboardSelectsBandsAndMovesTheMarker) {
  TEquaForm* form = GetEqualizerPlugin()->Form();
  ASSERT_NE(form, nullptr);
  const int w = form->PianoImage->width(), h = form->PianoImage->height();
  // The A of octave 3: upper part, q = 75.
  form->PianoImageMouseDown((3 * 96 + 75) * w / 672 + 1, 1, true, false);
  EXPECT_EQ(GetEqualizerPlugin()->Model().CurrentBand(), 45);
  EXPECT_EQ(form->NoteNameLbl->text(), "A");
  EXPECT_EQ(form->NoteOctaveLbl->text(), "3");
  EXPECT_EQ(form->NoteFreqLbl->text(), "440.0");
  form->PianoImageMouseMove(0, h - 1, true);
  EXPECT_EQ(GetEqualizerPlugin()->Model().CurrentBand(), -1);
  form->PianoImageMouseMove(5, h - 1, false);  // no button: nothing moves
  EXPECT_EQ(GetEqualizerPlugin()->Model().CurrentBand(), -1);
}

TEST_F(EqualizerWindowTest, ShiftClickSoundsTheBandUntilTheWindowHides) {
  TEquaForm* form = GetEqualizerPlugin()->Form();
  ASSERT_NE(form, nullptr);
  const platform::DeviceSettings saved = platform::GetDeviceSettings();
  platform::DeviceSettings settings;
  settings.alsa = false;
  settings.virtualDevices = true;
  platform::SetDeviceSettings(settings);
  platform::ClearVirtualMidiLog();
  GetEqualizerPlugin()->Show();
  const int w = form->PianoImage->width();
  // A plain click only selects.
  form->PianoImageMouseDown((3 * 96 + 75) * w / 672 + 1, 1, true, false);
  EXPECT_NE(GetZuziMidiOut().GetOwner(), form->Handle());
  form->PianoImageMouseDown((3 * 96 + 75) * w / 672 + 1, 1, true, true);
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), form->Handle());
  form->HideBtn->click();
  EXPECT_EQ(GetZuziMidiOut().GetOwner(), platform::WindowHandle());
  // The tone was the band's key: A 440 is MIDI key 69.
  bool sounded = false;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
    if (e.kind == platform::MidiLogEntry::Message && (e.message & 0xF0) == 0x90 && ((e.message >> 16) & 0x7F) != 0)
      sounded = sounded || ((e.message >> 8) & 0x7F) == 69;
  GetZuziMidiOut().ReleaseOwner(platform::WindowHandle());
  platform::SetDeviceSettings(saved);
  EXPECT_TRUE(sounded);
}

}  // namespace
