// Start-up and exit of the main window: options and settings from the registry, the first run and its
// welcome message, the options applied to the window, and what is stored at exit.
#include <QPointer>
#include <QToolBar>

#include "app/LogoAnimator.h"
#include "app/iAbout.h"
#include "app/iequaliz.h"
#include "controls/GIFCtrl.h"
#include "core/StoredSettings.h"
#include "core/TMemStream.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "platform/base/Exception.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

std::vector<char> Image(TSerial& record) {
  std::vector<char> bytes;
  TMemStream stream(bytes);
  record.Save(stream);
  return bytes;
}

// Whether the store holds the value (a missing size value is an error of the store, not a false answer).
bool Stored(TZuziReg& reg, const char* name) {
  std::vector<char> bytes;
  try {
    return reg.ReadBlob(name, bytes);
  } catch (const platform::Exception&) {
    return false;
  }
}

template <class Record>
Record ReadBack(TZuziReg& reg, const char* name) {
  std::vector<char> bytes;
  EXPECT_TRUE(reg.ReadBlob(name, bytes)) << name;
  Record record;
  TMemStream stream(bytes);
  record.Load(stream);
  return record;
}

class StartupTest : public ShellTest {};

TEST_F(StartupTest, AnEmptyRegistryIsAFirstRunWithOneWelcomeAndDefaultsStoredAtExit) {
  StartMain();
  EXPECT_TRUE(StartupFlags().firstRun);
  EXPECT_FALSE(StartupFlags().loadPluginStates);
  EXPECT_EQ(main->windowTitle().toStdString(), "RO-ZARU Pro");

  main->Timer1Timer();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Вас приветствует RO-ZARU Pro.\nМы рекомендуем прочесть раздел помощи \"Быстрый старт\"\n"
            "чтобы быстрее получить первые результаты распознавания.");
  EXPECT_EQ(boxes[0].caption, "Информация");
  EXPECT_EQ(boxes[0].buttons, forms::mbOK | forms::mbCancel);
  EXPECT_EQ(boxes[0].helpContext, 10630);
  // OK shows the quick-start topic of the help file beside the program.
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].what, "context");
  EXPECT_EQ(desktop.calls[0].context, 10200);
  EXPECT_NE(desktop.calls[0].target.find("/ro-zaru.chm"), std::string::npos);

  main->Timer1Timer();
  EXPECT_EQ(boxes.size(), 1u) << "the welcome is shown once per run";

  ASSERT_TRUE(CloseMain());
  const wGenData options = ReadBack<wGenData>(*reg, "Options");
  EXPECT_TRUE(options.IntSave);
  EXPECT_FALSE(options.RecSave);
  EXPECT_TRUE(options.BigIcons);
  // IntSave is on by default: the plugin states are stored too; RecSave is off: no "Settings".
  for (const char* plugin : {"Wave Recorder", "Real Time Converter", "Equalizer", "Radedeza Editor"})
    EXPECT_TRUE(Stored(*reg, plugin)) << plugin;
  EXPECT_FALSE(Stored(*reg, "Settings"));
}

// The splash stays on top for three seconds while the main window's timer ticks: the first run's welcome
// waits until it has closed, so that the box and its OK never lie under it.
TEST_F(StartupTest, TheWelcomeShowsOnceTheSplashHasClosed) {
  std::vector<bool> splashUpAtBox;
  QPointer<TLogoForm> splash;
  forms::SetMessageScript([&](const forms::TMessageRequest& request) {
    boxes.push_back(request);
    splashUpAtBox.push_back(splash && splash->isVisible());
    return forms::mrCancel;
  });
  StartMain();
  splash = new TLogoForm(main);  // as the program makes it, after the main window
  ASSERT_TRUE(splash->isVisible());
  for (int tick = 0; tick < 10; ++tick) main->Timer1Timer();  // 1.5 s of the main window's timer
  EXPECT_TRUE(splash->isVisible());
  splash->Timer1Timer();  // its three seconds are up
  Pump();
  main->Timer1Timer();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Информация");
  EXPECT_FALSE(splashUpAtBox[0]) << "the welcome showed under the splash";
  EXPECT_TRUE(splash.isNull());

  // A click on the splash closes it at once, and the welcome follows at the next tick.
  StartupFlags().welcomePending = true;
  boxes.clear();
  splashUpAtBox.clear();
  splash = new TLogoForm(main);
  main->Timer1Timer();
  EXPECT_TRUE(boxes.empty());
  splash->Image1Click();
  main->Timer1Timer();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(splashUpAtBox[0]);
}

TEST_F(StartupTest, CancellingTheWelcomeShowsNoHelp) {
  answers = {forms::mrCancel};
  StartMain();
  main->Timer1Timer();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(StartupTest, StoredOptionsWithoutIntSaveGiveOnlyTheTwoFlagsAndLoadTheSettings) {
  reg->SetProductKey();
  wGenData stored;
  stored.IntSave = false;
  stored.RecSave = true;
  stored.BigIcons = false;
  stored.AskMIDI = false;
  ASSERT_TRUE(reg->WriteBlob("Options", Image(stored)));
  halgdat settings;
  settings.items[apMidiTempo].SetValue(90);
  ASSERT_TRUE(reg->WriteBlob("Settings", Image(settings)));

  StartMain();
  EXPECT_FALSE(StartupFlags().firstRun);
  EXPECT_TRUE(StartupFlags().loadPluginStates);
  EXPECT_FALSE(GetGenData()->IntSave);
  EXPECT_TRUE(GetGenData()->RecSave);
  EXPECT_TRUE(GetGenData()->BigIcons) << "without IntSave every other option keeps its default";
  EXPECT_TRUE(GetGenData()->AskMIDI);
  EXPECT_EQ(GetAlgData()->items[apMidiTempo].value, 90);
  main->Timer1Timer();
  EXPECT_TRUE(boxes.empty()) << "no welcome after a normal start";

  // At exit: "Settings" (RecSave), no plugin states (IntSave off), "Options" as defaults with the flags.
  GetAlgData()->items[apMidiTempo].SetValue(100);
  GetGenData()->BigIcons = false;
  ASSERT_TRUE(CloseMain());
  EXPECT_EQ(ReadBack<halgdat>(*reg, "Settings").items[apMidiTempo].value, 100);
  const wGenData options = ReadBack<wGenData>(*reg, "Options");
  EXPECT_FALSE(options.IntSave);
  EXPECT_TRUE(options.RecSave);
  EXPECT_TRUE(options.BigIcons);
  EXPECT_FALSE(Stored(*reg, "Equalizer"));
}

TEST_F(StartupTest, TheToolBarsAndLogosFollowTheOptionsAndALogoClickTogglesBoth) {
  reg->SetProductKey();
  wGenData stored;
  stored.BigIcons = false;
  stored.Animation = false;
  ASSERT_TRUE(reg->WriteBlob("Options", Image(stored)));
  StartMain();
  EXPECT_TRUE(main->SpeedPanel->isHidden());
  EXPECT_FALSE(main->SpeedPanelS->isHidden());
  EXPECT_EQ(main->SpeedPanelS->height(), 34);
  EXPECT_TRUE(main->ZxGIFAnimator1S->isHidden());
  EXPECT_FALSE(main->LogoPicS->isHidden());
  EXPECT_EQ(main->ZxGIFAnimator1->toolTip().toStdString(), "RO-ZARU Pro 4.0");

  main->ZxGIFAnimator1Click();
  Pump();
  EXPECT_TRUE(GetGenData()->Animation);
  EXPECT_FALSE(main->ZxGIFAnimator1S->isHidden());
  EXPECT_TRUE(main->LogoPicS->isHidden());
  // The large tool bar took the same change.
  GetGenData()->BigIcons = true;
  ASSERT_EQ(ApplyOptions(), 0);
  Pump();
  EXPECT_FALSE(main->SpeedPanel->isHidden());
  EXPECT_FALSE(main->ZxGIFAnimator1->isHidden());
  EXPECT_TRUE(main->LogoPic->isHidden());
  GetGenData()->BigIcons = false;
  ASSERT_EQ(ApplyOptions(), 0);
  Pump();

  // The timer steps the visible animator and wraps at its last frame.
  const int frames = main->ZxGIFAnimator1S->Image().GetCount();
  ASSERT_GT(frames, 1);
  for (int i = 0; i < frames; ++i) main->Timer1Timer();
  EXPECT_EQ(main->ZxGIFAnimator1S->FrameIndex(), 0);
  main->Timer1Timer();
  EXPECT_EQ(main->ZxGIFAnimator1S->FrameIndex(), 1);
}

TEST_F(StartupTest, AStoredPluginStateComesBackAndADamagedOneIsReportedWithoutStoppingTheStart) {
  reg->SetProductKey();
  wGenData stored;
  ASSERT_TRUE(reg->WriteBlob("Options", Image(stored)));
  TEqualizerState equalizer;
  equalizer.stayOnTop = false;
  StartMain();
  ASSERT_TRUE(CloseMain());  // writes every state with its defaults
  ASSERT_TRUE(reg->WriteBlob("Equalizer", Image(equalizer)));

  StartMain();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(GetEqualizerPlugin()->StateRecord().stayOnTop);
  ASSERT_TRUE(CloseMain());

  // A damaged state: the start reports the registry's text and goes on.
  GetEqualizerPlugin()->StateRecord().stayOnTop = true;
  ASSERT_TRUE(reg->WriteBlob("Real Time Converter", std::vector<char>{'x', 'y'}));
  StartMain();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Ошибка чтения из реестра программы");
  EXPECT_TRUE(main->isVisible());
}

}  // namespace
