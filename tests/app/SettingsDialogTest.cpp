// The recognition settings dialog: what it shows of the process-wide settings, what OK writes back through
// the parameters' range checks, the defaults, Cancel and Escape, and the main window's command.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include "controls/ZxSpinEdit.h"

#include "app/iSettings.h"
#include "core/halgdat.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "translations/Language.h"

namespace {

using shelltest::ShellTest;

// Each test works on the process-wide settings reset to their defaults. The originals are kept and
// put back afterwards, so the test cannot leave changed settings behind for later tests.
class SettingsDialogTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartMain();
    // The copy must be taken before SetDefaults overwrites the settings.
    saved_ = *GetAlgData();
    GetAlgData()->SetDefaults();
  }
  void TearDown() override {
    *GetAlgData() = saved_;
    // The settings have already been restored when the base teardown runs.
    ShellTest::TearDown();
  }
  // Runs act on the dialog as soon as it is shown.
  void WhenShown(std::function<void(TSettings&)> act) {
    // A zero timeout runs act once the event loop next turns. When WhenShown is called just before
    // Execute, that turn happens inside the dialog's modal loop, with the dialog as the active
    // modal widget.
    QTimer::singleShot(0, [act] {
      auto* form = dynamic_cast<TSettings*>(QApplication::activeModalWidget());
      // If something else is modal, the failure is recorded and that widget closed, so its loop
      // does not wait for input that never comes.
      if (!form) {
        ADD_FAILURE() << "no settings dialog";
        if (QWidget* other = QApplication::activeModalWidget()) other->close();
        return;
      }
      act(*form);
    });
  }
  // The event is delivered synchronously; the key has taken effect when Press returns.
  static void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  // Returns the index of the one panel not hidden, -1 when all are hidden, and -2 when more than
  // one is shown. For panels 0 and 2 shown: found becomes 0, then -2, and stays -2.
  static int VisiblePanel(TSettings& f) {
    // Panel i here belongs to list row i, as the handler test below checks row by row.
    QWidget* panels[4] = {f.PDPanelAdvSens, f.PDPanelCorr, f.PDPanelSens, f.PDPanelFFT};
    int found = -1;
    for (int i = 0; i < 4; ++i)
      if (!panels[i]->isHidden()) found = found == -1 ? i : -2;
    return found;
  }
  halgdat saved_;
};

// Values are set straight into the settings, bypassing the dialog. Then the dialog is checked to
// show each of them.
TEST_F(SettingsDialogTest, TheControlsShowTheProcessWideSettings) {
  halgdat* s = GetAlgData();
  const std::pair<TAlgParam, int> values[] = {
      {apTimeTick, 35},    {apFFTBass, 11},     {apSensBass, 22},      {apAdvSensBass, 33}, {apAdvSensATune, 0},
      {apAdvSensHarm, 1},  {apAdvSensMono, 1},  {apCorrBass, 44},      {apCorrATune, 1},    {apNoteMethod, 1},
      {apMinDuration, 250}, {apSingleTrack, 1}, {apMusicPatch, 75},    {apLocalVoice, 3},   {apPeakVoice, 15},
      {apMidiTempo, 88},   {apMidiMeterU, 6},   {apMidiMeterD, 3},     {apMidiKey, -2},     {apMidiMinor, 1},
  };
  // SetValue on the item writes the stored value that the dialog reads on showing.
  for (auto [id, v] : values) s->items[id].SetValue(v);
  WhenShown([](TSettings& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Параметры распознавания");
    EXPECT_EQ(f.STimeTick->AsInteger(), 35);
    EXPECT_EQ(f.SFFTBass->value(), 11);
    EXPECT_EQ(f.SSensBass->value(), 22);
    EXPECT_EQ(f.SAdvSensBass->value(), 33);
    EXPECT_FALSE(f.SAdvSensATune->isChecked());
    EXPECT_TRUE(f.SAdvSensHarm->isChecked());
    // apAdvSensMono set to 1 disables the harmonic filter box but keeps its check mark.
    EXPECT_FALSE(f.SAdvSensHarm->isEnabled()) << "one voice turns the harmonic filter off";
    EXPECT_TRUE(f.SAdvSensMono->isChecked());
    EXPECT_EQ(f.SCorrBass->value(), 44);
    EXPECT_TRUE(f.SCorrATune->isChecked());
    // apNoteMethod 1 selects the local search radio. The default, 2, selects peak.
    EXPECT_TRUE(f.SRBLocal->isChecked());
    EXPECT_FALSE(f.SRBPeak->isChecked());
    EXPECT_TRUE(f.BoxLocal->isEnabled());
    EXPECT_TRUE(f.LabelLocal->isEnabled());
    EXPECT_FALSE(f.BoxPeak->isEnabled());
    EXPECT_FALSE(f.LabelPeak->isEnabled());
    EXPECT_EQ(f.SMinDuration->AsInteger(), 250);
    // The box is inverted: apSingleTrack 1 shows it unchecked, and unchecking it writes 1.
    EXPECT_FALSE(f.SSingleTrack->isChecked()) << "one track is the box unchecked";
    EXPECT_EQ(f.SMusicPatch->currentText().toStdString(), "75 Флейта Пана ");
    // The instrument list has one entry per patch 0..127. Patch 75 is entry 75.
    EXPECT_EQ(f.SMusicPatch->count(), 128);
    EXPECT_EQ(f.SLocalVoice->AsInteger(), 3);
    EXPECT_EQ(f.SPeakVoice->AsInteger(), 15);
    EXPECT_EQ(f.SMidiTempo->AsInteger(), 88);
    EXPECT_EQ(f.SMidiMeterU->AsInteger(), 6);
    // For the meter denominator the stored value is the list index (3 shows "8"; index 4 writes
    // 4).
    EXPECT_EQ(f.SMidiMeterD->currentText().toStdString(), "8");
    // For the key the stored value is not the list index: -2 shows this entry, and index 14 writes
    // 7.
    EXPECT_EQ(f.SMidiKey->currentText().toStdString(), "2 бемоля (B/Gm)");
    EXPECT_TRUE(f.SMidiMinor->isChecked());
    EXPECT_FALSE(f.SMidiMajor->isChecked());
    f.CancelBtn->click();
  });
  // Execute returns only after the dialog has closed, so the checks inside act have already run.
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Rejected);
}

// Method 4 is absent from the list. Methods 1, 2, 3 and 5 map to rows 3, 2, 0 and 1, and each
// row's panel shares its index.
TEST_F(SettingsDialogTest, EachPitchMethodSelectsItsItemAndPanelAndMethodFourKeepsBoth) {
  struct Case {
    int method;
    int item;   // list row shown
    int panel;  // the one panel not hidden
  } cases[] = {{1, 3, 3}, {2, 2, 2}, {3, 0, 0}, {5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    GetAlgData()->items[apPitchMethod].SetValue(c.method);
    // Capturing c by reference is sound: Execute returns before the loop moves on.
    WhenShown([&](TSettings& f) {
      EXPECT_EQ(f.SPitchMethod->currentRow(), c.item);
      EXPECT_EQ(VisiblePanel(f), c.panel);
      f.OKBtn->click();
    });
    EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
    // OK writes back the method it was shown, unchanged.
    EXPECT_EQ(GetAlgData()->Value(apPitchMethod), c.method);
  }
  // Method 4 (only stored settings hold it) selects nothing and changes no panel; OK keeps it.
  TSettings form;
  GetAlgData()->items[apPitchMethod].SetValue(2);
  form.FormShow();
  ASSERT_EQ(VisiblePanel(form), 2);
  // The list selection is cleared so that only FormShow could set a row for method 4.
  GetAlgData()->items[apPitchMethod].SetValue(4);
  form.SPitchMethod->setCurrentRow(-1);
  // FormShow with method 4 leaves the list unselected and keeps the earlier panel.
  form.FormShow();
  EXPECT_EQ(form.SPitchMethod->currentRow(), -1);
  EXPECT_EQ(VisiblePanel(form), 2);
  // With no row selected, OK keeps the stored method 4.
  form.OKBtnClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 4);
}

// Each case changes one control from the defaults and checks that OK writes that parameter alone.
TEST_F(SettingsDialogTest, EachControlWritesItsParameterOnOk) {
  struct Case {
    const char* what;
    std::function<void(TSettings&)> change;
    TAlgParam id;
    int expected;
  } cases[] = {
      {"list item 1 is the correlators", [](TSettings& f) { f.SPitchMethod->setCurrentRow(1); }, apPitchMethod, 5},
      {"list item 3 is FFT", [](TSettings& f) { f.SPitchMethod->setCurrentRow(3); }, apPitchMethod, 1},
      {"time step", [](TSettings& f) { f.STimeTick->SetValue(150); }, apTimeTick, 150},
      {"FFT bass", [](TSettings& f) { f.SFFTBass->setValue(5); }, apFFTBass, 5},
      {"sensors bass", [](TSettings& f) { f.SSensBass->setValue(70); }, apSensBass, 70},
      {"improved sensors bass", [](TSettings& f) { f.SAdvSensBass->setValue(100); }, apAdvSensBass, 100},
      {"auto-tuning", [](TSettings& f) { f.SAdvSensATune->setChecked(false); }, apAdvSensATune, 0},
      {"harmonic filter", [](TSettings& f) { f.SAdvSensHarm->setChecked(false); }, apAdvSensHarm, 0},
      {"one voice", [](TSettings& f) { f.SAdvSensMono->setChecked(true); }, apAdvSensMono, 1},
      {"correlators auto-tuning", [](TSettings& f) { f.SCorrATune->setChecked(true); }, apCorrATune, 1},
      {"local search", [](TSettings& f) { f.SRBLocal->setChecked(true); }, apNoteMethod, 1},
      {"minimum length", [](TSettings& f) { f.SMinDuration->SetValue(2000); }, apMinDuration, 2000},
      {"split tracks unchecked", [](TSettings& f) { f.SSingleTrack->setChecked(false); }, apSingleTrack, 1},
      {"instrument", [](TSettings& f) { f.SMusicPatch->setCurrentIndex(127); }, apMusicPatch, 127},
      {"local polyphony", [](TSettings& f) { f.SLocalVoice->SetValue(9); }, apLocalVoice, 9},
      {"peak polyphony", [](TSettings& f) { f.SPeakVoice->SetValue(18); }, apPeakVoice, 18},
      {"tempo", [](TSettings& f) { f.SMidiTempo->SetValue(30); }, apMidiTempo, 30},
      {"meter numerator", [](TSettings& f) { f.SMidiMeterU->SetValue(32); }, apMidiMeterU, 32},
      {"meter denominator", [](TSettings& f) { f.SMidiMeterD->setCurrentIndex(4); }, apMidiMeterD, 4},
      {"key", [](TSettings& f) { f.SMidiKey->setCurrentIndex(14); }, apMidiKey, 7},
      {"minor", [](TSettings& f) { f.SMidiMinor->setChecked(true); }, apMidiMinor, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Defaults are reset per case so the others check compares against the defaults.
    GetAlgData()->SetDefaults();
    // The expected value must differ from the default, or the case would prove nothing.
    ASSERT_NE(GetAlgData()->Value(c.id), c.expected);
    WhenShown([&](TSettings& f) {
      c.change(f);
      f.OKBtn->click();
    });
    EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
    EXPECT_EQ(GetAlgData()->Value(c.id), c.expected);
    halgdat defaults;
    int others = 0;
    // Counts every other parameter that OK changed; each must be left at its default.
    for (int id = 0; id < kAlgParamCount; ++id)
      if (id != c.id) others += GetAlgData()->items[id].value != defaults.items[id].value;
    EXPECT_EQ(others, 0);
  }
}

// OK stores values into a copy in order and stops at the first one out of range. It shows one
// error box, keeps the dialog open, and writes nothing back.
TEST_F(SettingsDialogTest, AValueOutOfRangeIsShownAndKeepsTheDialogOpenAndTheSettings) {
  struct Case {
    const char* what;
    std::function<void(TSettings&)> change;
    const char* message;
  } cases[] = {
      {"local polyphony above 9", [](TSettings& f) { f.SLocalVoice->SetValue(12); },
       "Полифония для Локального должна быть в диапазоне 1..9"},
      {"no instrument", [](TSettings& f) { f.SMusicPatch->setCurrentIndex(-1); },
       "Инструмент должен быть в диапазоне 0..127"},
      // The instrument is stored before the local polyphony: its message comes first.
      {"both",
       [](TSettings& f) {
         f.SLocalVoice->SetValue(18);
         f.SMusicPatch->setCurrentIndex(-1);
       },
       "Инструмент должен быть в диапазоне 0..127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    GetAlgData()->SetDefaults();
    // Every parameter is compared against this copy afterwards, including the time step set in the
    // dialog.
    const halgdat before = *GetAlgData();
    bool stillOpen = false;
    WhenShown([&](TSettings& f) {
      f.STimeTick->SetValue(100);  // stored before the failure, yet never reaches the settings
      c.change(f);
      f.OKBtn->click();
      // Checked right after OK: a refused OK leaves this dialog shown and still the active modal
      // widget.
      stillOpen = f.isVisible() && QApplication::activeModalWidget() == &f;
      // Only Cancel closes the dialog here, so Execute returns Rejected.
      f.CancelBtn->click();
    });
    EXPECT_EQ(SettingsForm()->Execute(), QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
    // Even with two bad values there is one box, because checking stops at the first failure.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].text, c.message);
    for (int id = 0; id < kAlgParamCount; ++id) EXPECT_EQ(GetAlgData()->items[id].value, before.items[id].value) << id;
  }
}

// The network's two thresholds are stored as hundredths: 35 shows as 0.35, and 0.6 is written as
// 60.
TEST_F(SettingsDialogTest, TheNetworksPanelShowsItsThreeSettingsAndOkWritesThem) {
  halgdat* s = GetAlgData();
  s->Item(apNetOnset).SetValue(35);
  s->Item(apNetFrame).SetValue(20);
  s->Item(apNetMinNote).SetValue(11);
  WhenShown([](TSettings& f) {
    EXPECT_EQ(f.SPitchMethod->count(), 5);
    EXPECT_EQ(f.SPitchMethod->item(4)->text().toStdString(), "Нейросеть (basic-pitch)");
    // The spin value is a long double and is compared as a double.
    EXPECT_DOUBLE_EQ(static_cast<double>(f.SNetOnset->Value()), 0.35);
    EXPECT_DOUBLE_EQ(static_cast<double>(f.SNetFrame->Value()), 0.2);
    EXPECT_EQ(f.SNetMinNote->AsInteger(), 11);
    f.SNetOnset->SetValue(0.6L);
    f.SNetFrame->SetValue(0.25L);
    f.SNetMinNote->SetValue(8);
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apNetOnset), 60);
  EXPECT_EQ(s->Value(apNetFrame), 25);
  EXPECT_EQ(s->Value(apNetMinNote), 8);
  WhenShown([](TSettings& f) {
    // The defaults are 0.5, 0.3 and 5, which OK stores as 50, 30 and 5.
    f.DefaultBtn->click();
    EXPECT_DOUBLE_EQ(static_cast<double>(f.SNetOnset->Value()), 0.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(f.SNetFrame->Value()), 0.3);
    EXPECT_EQ(f.SNetMinNote->AsInteger(), 5);
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apNetOnset), 50);
  EXPECT_EQ(s->Value(apNetMinNote), 5);
}

// The choice of the network's notes: refined by default, "as basic-pitch" kept when chosen and stored.
TEST_F(SettingsDialogTest, TheNetworksChoiceOfNotesShowsAndOkWritesIt) {
  halgdat* s = GetAlgData();
  // After SetUp's SetDefaults the refined notes (0) are chosen.
  EXPECT_EQ(s->Value(apNetNotes), 0);
  s->Item(apNetNotes).SetValue(1);
  WhenShown([](TSettings& f) {
    ASSERT_EQ(f.SNetNotes->count(), 2);
    EXPECT_EQ(f.SNetNotes->itemText(0).toStdString(), "улучшенные");
    EXPECT_EQ(f.SNetNotes->itemText(1).toStdString(), "как basic-pitch");
    EXPECT_EQ(f.SNetNotes->currentIndex(), 1);
    f.SNetNotes->setCurrentIndex(0);
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apNetNotes), 0);
  s->Item(apNetNotes).SetValue(1);
  WhenShown([](TSettings& f) {
    // The defaults select index 0 in the dialog only. Choosing 1 after them is what OK writes.
    f.DefaultBtn->click();
    EXPECT_EQ(f.SNetNotes->currentIndex(), 0);
    f.SNetNotes->setCurrentIndex(1);
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apNetNotes), 1);
}

// One checkbox stands for apNetBeats while row 4 is selected and for apBeats otherwise. Each
// change of row loads the other value and keeps the edit made to the one left.
TEST_F(SettingsDialogTest, TheBeatSwitchIsTheChosenMethodsOwnOnForTheNetworkAndOffForTheOthers) {
  halgdat* s = GetAlgData();
  WhenShown([](TSettings& f) {
    // The network's beat finding is on by default.
    f.SPitchMethod->setCurrentRow(4);
    EXPECT_TRUE(f.SFindBeats->isChecked());
    EXPECT_EQ(f.SFindBeats->text().toStdString(), "Найти такт и темп");
    // apBeats defaults to off.
    f.SPitchMethod->setCurrentRow(0);
    EXPECT_FALSE(f.SFindBeats->isChecked());
    // This check is kept for apBeats when row 4 is chosen next.
    f.SFindBeats->setChecked(true);
    f.SPitchMethod->setCurrentRow(4);
    EXPECT_TRUE(f.SFindBeats->isChecked());
    f.SFindBeats->setChecked(false);
    // The earlier check on apBeats shows again here, while the unchecking on row 4 stays with
    // apNetBeats.
    f.SPitchMethod->setCurrentRow(1);
    EXPECT_TRUE(f.SFindBeats->isChecked());  // the five methods share one switch
    f.OKBtn->click();
  });
  // OK writes both values, whichever row was selected last.
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apBeats), 1);
  EXPECT_EQ(s->Value(apNetBeats), 0);
  WhenShown([](TSettings& f) {
    // The defaults restore apBeats off and apNetBeats on.
    f.DefaultBtn->click();
    f.SPitchMethod->setCurrentRow(4);
    EXPECT_TRUE(f.SFindBeats->isChecked());
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apBeats), 0);
  EXPECT_EQ(s->Value(apNetBeats), 1);
}

// The network's pitch bends: on by default, off kept when chosen, and the defaults turn them on again.
TEST_F(SettingsDialogTest, TheNetworksPitchBendsShowAndOkWritesThem) {
  halgdat* s = GetAlgData();
  // Pitch bends are on after SetUp's defaults.
  EXPECT_EQ(s->Value(apNetBends), 1);
  WhenShown([](TSettings& f) {
    EXPECT_EQ(f.SNetBends->text().toStdString(), "Изгибы высоты");
    EXPECT_TRUE(f.SNetBends->isChecked());
    f.SNetBends->setChecked(false);
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apNetBends), 0);
  WhenShown([](TSettings& f) {
    EXPECT_FALSE(f.SNetBends->isChecked());
    f.DefaultBtn->click();
    EXPECT_TRUE(f.SNetBends->isChecked());
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apNetBends), 1);
}

// The model's folder comes from RZ_NETWORK_MODEL. Pointing it at an empty directory leaves
// model.json missing.
TEST_F(SettingsDialogTest, WithoutItsModelTheNetworkCannotBeChosenAndAStoredChoiceSaysWhatIsMissing) {
  rztest::TempDir empty;
  // The variable's prior state is kept so the end of the test can put it back or remove it.
  const char* before = std::getenv("RZ_NETWORK_MODEL");
  const std::string saved = before ? before : "";
  setenv("RZ_NETWORK_MODEL", empty.path().c_str(), 1);
  // The message and tooltip are expected to name this exact missing path.
  const std::string missing = empty / "model.json";
  GetAlgData()->items[apPitchMethod].SetValue(2);
  WhenShown([&](TSettings& f) {
    QListWidgetItem* item = f.SPitchMethod->item(4);
    // The network item is disabled, and its tooltip names the missing file.
    EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled);
    EXPECT_NE(item->toolTip().toStdString().find(missing), std::string::npos) << item->toolTip().toStdString();
    // A click on the item chooses nothing.
    const QRect at = f.SPitchMethod->visualItemRect(item);
    // A real mouse click through the list's viewport, as a user would make it.
    QTest::mouseClick(f.SPitchMethod->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(f.SPitchMethod->currentRow(), 2);
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  // OK keeps the method that was selected before the click.
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 2);

  // A stored choice of the network shows its panel and what is missing; OK keeps it.
  GetAlgData()->items[apPitchMethod].SetValue(6);
  // Stored method 6 selects row 4, the network, even with the model missing.
  WhenShown([&](TSettings& f) {
    EXPECT_EQ(f.SPitchMethod->currentRow(), 4);
    EXPECT_FALSE(f.PDPanelNetwork->isHidden());
    EXPECT_FALSE(f.LabelNetworkModel->isHidden());
    const std::string text = f.LabelNetworkModel->text().toStdString();
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_NE(text.find("scripts/deps.sh"), std::string::npos) << text;
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 6);
  // Runs after every check, so the environment is restored even when an expectation failed.
  if (before)
    setenv("RZ_NETWORK_MODEL", saved.c_str(), 1);
  else
    unsetenv("RZ_NETWORK_MODEL");
}

// The defaults button only changes the controls. Cancel or Escape afterwards leaves the settings
// as they were, and only OK writes the defaults, including every equalizer gain at 1000.
TEST_F(SettingsDialogTest, DefaultsReachTheSettingsOnlyThroughOkAndSetEveryGainTo1000) {
  halgdat* s = GetAlgData();
  s->items[apMidiTempo].SetValue(200);
  s->items[apTimeTick].SetValue(50);
  s->items[apPitchMethod].SetValue(1);
  // Gains 0, 10, 20, ... differ from the default 1000 in every band but the first.
  int gains[kEqualizerBands];
  for (int i = 0; i < kEqualizerBands; ++i) gains[i] = i * 10;
  s->SetEqualizer(gains);
  // Kept so one band's gain can be compared after each rejected run.
  const halgdat before = *s;
  // Cancel after the defaults, and Escape after them: nothing changes.
  for (bool escape : {false, true}) {
    // The same steps run twice: once closed by Cancel, once by Escape.
    SCOPED_TRACE(escape ? "escape" : "cancel");
    WhenShown([escape](TSettings& f) {
      f.DefaultBtn->click();
      EXPECT_EQ(f.SMidiTempo->AsInteger(), 120);
      EXPECT_EQ(f.STimeTick->AsInteger(), 10);
      EXPECT_EQ(f.SPitchMethod->currentRow(), 0);
      EXPECT_EQ(VisiblePanel(f), 0);
      // Escape is sent to the dialog as a key press and rejects it as Cancel does.
      if (escape)
        Press(&f, Qt::Key_Escape);
      else
        f.CancelBtn->click();
    });
    EXPECT_EQ(SettingsForm()->Execute(), QDialog::Rejected);
    EXPECT_EQ(s->Value(apMidiTempo), 200);
    EXPECT_EQ(s->Value(apTimeTick), 50);
    // This single band stands for the equalizer, which neither rejection may change.
    EXPECT_EQ(s->gains[83], before.gains[83]);
  }
  WhenShown([](TSettings& f) {
    f.DefaultBtn->click();
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  // A freshly constructed halgdat holds the defaults that OK must have written.
  const halgdat defaults;
  for (int id = 0; id < kAlgParamCount; ++id) EXPECT_EQ(s->items[id].value, defaults.items[id].value) << id;
  // The defaults set every band to 1000, overwriting the gains set above.
  for (int i = 0; i < kEqualizerBands; ++i) EXPECT_EQ(s->gains[i], 1000) << i;
}

// Values the dialog has no visible control for go through OK unchanged: the hidden correlators'
// bass shift and every equalizer gain.
TEST_F(SettingsDialogTest, OkCarriesTheGainsAndTheHiddenCorrelatorsShift) {
  halgdat* s = GetAlgData();
  s->items[apCorrBass].SetValue(37);
  int gains[kEqualizerBands];
  for (int i = 0; i < kEqualizerBands; ++i) gains[i] = 1000 - i;
  s->SetEqualizer(gains);
  WhenShown([](TSettings& f) {
    // The control is hidden, yet OK writes its value, 37, back unchanged.
    EXPECT_TRUE(f.SCorrBass->isHidden());
    f.OKBtn->click();
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(s->Value(apCorrBass), 37);
  for (int i = 0; i < kEqualizerBands; ++i) EXPECT_EQ(s->gains[i], 1000 - i) << i;
}

// Runs the form's handlers directly, outside Execute, against the default settings.
TEST_F(SettingsDialogTest, TheHandlersKeepTheirControlsInLine) {
  TSettings form;
  form.FormShow();
  // Neither note method checked: the groups stay as they were and OK keeps the stored method.
  ASSERT_TRUE(form.SRBPeak->isChecked());
  // A checked auto-exclusive radio button cannot be unchecked, so exclusivity is turned off first.
  form.SRBPeak->setAutoExclusive(false);
  form.SRBPeak->setChecked(false);
  // With neither method checked, the handlers leave the groups' enabled state as it was.
  EXPECT_TRUE(form.BoxPeak->isEnabled());
  EXPECT_FALSE(form.BoxLocal->isEnabled());
  // OK without a checked note method keeps the stored method, 2.
  form.OKBtnClick();
  EXPECT_EQ(GetAlgData()->Value(apNoteMethod), 2);
  // Local and back.
  form.FormShow();
  // Checking local unchecks peak and swaps which group and label are enabled.
  form.SRBLocal->setChecked(true);
  EXPECT_FALSE(form.SRBPeak->isChecked());
  EXPECT_FALSE(form.BoxPeak->isEnabled());
  EXPECT_FALSE(form.LabelPeak->isEnabled());
  EXPECT_TRUE(form.BoxLocal->isEnabled());
  form.SRBPeak->setChecked(true);
  EXPECT_TRUE(form.BoxPeak->isEnabled());
  EXPECT_FALSE(form.LabelLocal->isEnabled());
  // One voice disables the harmonic filter and keeps its check mark.
  ASSERT_TRUE(form.SAdvSensHarm->isChecked());
  // One voice disables the harmonic filter; turning it off enables the filter again.
  form.SAdvSensMono->setChecked(true);
  EXPECT_FALSE(form.SAdvSensHarm->isEnabled());
  EXPECT_TRUE(form.SAdvSensHarm->isChecked());
  form.SAdvSensMono->setChecked(false);
  EXPECT_TRUE(form.SAdvSensHarm->isEnabled());
  // Each list item shows its panel only.
  for (int item : {3, 1, 2, 0}) {
    // The order 3, 1, 2, 0 makes each step move away from the previously shown panel.
    form.SPitchMethod->setCurrentRow(item);
    EXPECT_EQ(VisiblePanel(form), item);
  }
}

// Help shows its topic without closing the dialog. A later Return reaches the default OK button
// and accepts with the edited tempo.
TEST_F(SettingsDialogTest, EnterPressesOkAndHelpShowsTheTopic) {
  WhenShown([](TSettings& f) {
    EXPECT_TRUE(f.OKBtn->isDefault());
    f.SMidiTempo->SetValue(77);
    // Each help request is recorded in desktop.calls, read after the dialog closes.
    f.HelpBtn->click();
    Press(&f, Qt::Key_Return);
  });
  EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 77);
  ASSERT_FALSE(desktop.calls.empty());
  EXPECT_EQ(desktop.calls.back().what, "context");
  EXPECT_EQ(desktop.calls.back().context, 10640);
}

// ExecuteOnPage opens on the given page. The main command opens on the page last shown, even when
// that dialog was cancelled.
TEST_F(SettingsDialogTest, TheMainCommandOpensOnThePageLastShownAndExecuteOnPageChoosesIt) {
  ASSERT_TRUE(main->doRecognitionSettings->isEnabled());
  WhenShown([](TSettings& f) {
    EXPECT_EQ(f.TabSettings->tabText(f.TabSettings->currentIndex()).toStdString(), "Тон->MIDI");
    // Page 2 is left selected before cancelling; the main command below must reopen on it.
    f.TabSettings->setCurrentIndex(2);
    f.CancelBtn->click();
  });
  EXPECT_EQ(SettingsForm()->ExecuteOnPage(1), QDialog::Rejected);
  int page = -1;
  WhenShown([&](TSettings& f) {
    page = f.TabSettings->currentIndex();
    f.SMidiMeterU->SetValue(5);
    f.OKBtn->click();
  });
  // trigger returns only after the modal dialog closes, so page is set when checked.
  main->doRecognitionSettings->trigger();
  EXPECT_EQ(page, 2);
  EXPECT_EQ(GetAlgData()->Value(apMidiMeterU), 5);
  WhenShown([&](TSettings& f) {
    page = f.TabSettings->currentIndex();
    f.CancelBtn->click();
  });
  // An explicit page overrides the remembered one.
  EXPECT_EQ(SettingsForm()->ExecuteOnPage(0), QDialog::Rejected);
  EXPECT_EQ(page, 0);
}

// A long message about a damaged model (here a folder in place of model.json, deep in folders with long
// names) shows whole in the network's panel, in both languages: the label has the height its text needs
// at its width, and lies within the panel.
TEST_F(SettingsDialogTest, TheWholeModelMessageShowsInThePanel) {
  // A folder named model.json at the end of long folder names gives a long model message to lay
  // out.
  rztest::TempDir root;
  const std::string folder = root / "a-folder-with-a-rather-long-name-as-users-make-them/"
                                    "basic-pitch-model-copied-from-another-machine-last-year/network-model";
  // mkdir -p creates model.json itself as a folder, along with its parents.
  ASSERT_EQ(rztest::Run("mkdir -p " + rztest::ShellQuote(folder + "/model.json")).status, 0);
  const char* before = std::getenv("RZ_NETWORK_MODEL");
  const std::string saved = before ? before : "";
  // The original value is saved above and restored at the end of the test.
  setenv("RZ_NETWORK_MODEL", folder.c_str(), 1);
  // The message is laid out in both languages, because its length differs between them.
  for (const auto language : {translations::TLanguage::Russian, translations::TLanguage::English}) {
    translations::UseLanguage(language);
    GetAlgData()->items[apPitchMethod].SetValue(6);
    WhenShown([&](TSettings& f) {
      QLabel* label = f.LabelNetworkModel;
      // Once the window system has placed the dialog and its layout has settled.
      const auto fits = [&] {
        // A label that fits is at least as tall as its text needs at its width and lies inside the
        // panel.
        const QRect inPanel(label->mapTo(f.PDPanelNetwork, QPoint(0, 0)), label->size());
        return label->height() >= label->heightForWidth(label->width()) && f.PDPanelNetwork->rect().contains(inPanel);
      };
      // Waits up to 100 × 20 ms = 2 s for the dialog to be placed and its layout to settle.
      for (int i = 0; i < 100 && !fits(); ++i) QTest::qWait(20);
      EXPECT_FALSE(label->isHidden());
      const std::string text = label->text().toStdString();
      EXPECT_NE(text.find(folder + "/model.json"), std::string::npos) << text;
      // The checks are repeated after the wait, so a label that never fit fails here.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << text;
      const QRect inPanel(label->mapTo(f.PDPanelNetwork, QPoint(0, 0)), label->size());
      EXPECT_TRUE(f.PDPanelNetwork->rect().contains(inPanel))
          << inPanel.x() << "," << inPanel.y() << " " << inPanel.width() << "x" << inPanel.height() << " in "
          << f.PDPanelNetwork->width() << "x" << f.PDPanelNetwork->height() << ": " << text;
      // The panel itself must lie within the dialog, or the label could still be cut off.
      const QRect panelInDialog(f.PDPanelNetwork->mapTo(&f, QPoint(0, 0)), f.PDPanelNetwork->size());
      EXPECT_TRUE(f.rect().contains(panelInDialog));
      f.OKBtn->click();
    });
    // OK keeps stored method 6 in both rounds.
    EXPECT_EQ(SettingsForm()->Execute(), QDialog::Accepted);
  }
  // Russian is restored for the tests that follow.
  translations::UseLanguage(translations::TLanguage::Russian);
  // Puts back the variable's earlier value, or removes it if it was unset.
  if (before)
    setenv("RZ_NETWORK_MODEL", saved.c_str(), 1);
  else
    unsetenv("RZ_NETWORK_MODEL");
}

}  // namespace
