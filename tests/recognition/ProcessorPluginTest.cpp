// The recognition driver: the documents and windows of a run, the GS road, failures of the windows, the
// cancel during the analysis, and what the progress dialog shows.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ProductInfo.h"
#include "core/ShellServices.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/iLongOperation.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/TProcessorPlugin.h"
#include "tests/recognition/StageTestAudio.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::TempDir;
using stagetest::Melody;
using stagetest::WriteWav;

// Records the windows the driver opens; can be told to fail.
class TWindows final : public IResultWindowOpener {
public:
  // Each instance registers itself as the process-wide result window opener and its destructor
  // sets that back to null rather than to any earlier opener, so only one instance may be alive at
  // a time; the tests create a fresh one in each scope or loop iteration.
  TWindows() { SetResultWindowOpener(this); }
  ~TWindows() { SetResultWindowOpener(nullptr); }
  // The window and its document are recorded before the optional throw, so a failing window still
  // appears in opened and gs, and the test can check that the driver went on to the next window.
  void OpenGSWindow(const TPtr<TGSData>& d) override {
    opened.push_back("GS");
    gs = d;
    if (failGS) throw std::runtime_error("GS window failed");
  }
  void OpenMidiWindow(const TPtr<TMidData>& d) override {
    opened.push_back("MIDI");
    midi = d;
    // Throws an int rather than a std::exception; the failing-window test expects the driver to
    // report it as "Неизвестная ошибка".
    if (failMidi) throw 42;
  }
  std::vector<std::string> opened;
  TPtr<TGSData> gs;
  TPtr<TMidData> midi;
  bool failGS = false, failMidi = false;
};

// Captures each error the driver would show as "caption: text" instead of displaying it; the
// source-file question is always answered with an empty name.
class TMessages final : public IShellServices {
public:
  TMessages() { SetShellServices(this); }
  ~TMessages() { SetShellServices(nullptr); }
  void ShowErrorText(const std::string& caption, const std::string& text) override {
    shown.push_back(caption + ": " + text);
  }
  std::string AskSourceFileName(const std::string&) override { return ""; }
  std::vector<std::string> shown;
};

// The progress dialog without a display: optionally cancels as soon as it is shown; keeps what it showed.
class TDialogHost final : public ILongOperationHost {
public:
  explicit TDialogHost(bool cancel = false) : cancel_(cancel) { SetLongOperationHost(this); }
  ~TDialogHost() { SetLongOperationHost(nullptr); }
  // Drives the dialog without a display: it calls OnShow, records the caption and description,
  // cancels at once if asked, then polls every millisecond, firing OnTimer while the timer is
  // enabled, until the dialog sets a modal result.
  void ShowModal(TLongOperationDialog& dialog) override {
    dialog.OnShow();
    caption = dialog.Caption();
    description = dialog.Description();
    if (cancel_) dialog.OnCancelClick();
    while (dialog.ModalResult() == mrNone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (dialog.TimerEnabled()) dialog.OnTimer();
    }
    // The gauge is read only after the loop ends, so it holds where the progress stood when the
    // run finished or was cancelled.
    gaugeMax = dialog.GaugeMax();
    gaugePosition = dialog.GaugePosition();
  }
  std::string caption, description;
  // These stay at -1 if no dialog was ever shown.
  int gaugeMax = -1, gaugePosition = -1;

private:
  bool cancel_;
};

// The process-wide settings of a test, put back afterwards.
class TSettings {
public:
  // Copies the whole settings table before changing the pitch method, so the destructor also
  // undoes later changes made in the test, such as the MIDI tempo set in the empty-audio test.
  explicit TSettings(int method) : saved_(*GetAlgData()) { GetAlgData()->items[apPitchMethod].SetValue(method); }
  ~TSettings() { *GetAlgData() = saved_; }

private:
  halgdat saved_;
};

TPtr<TWavData> AudioDocument(const TempDir& dir, const std::string& name, const std::vector<int16_t>& samples) {
  WriteWav(dir / name, samples);
  TPtr<TWavData> document;
  LoadWavData(MakeFilePtr(dir / name), document);
  return document;
}

// After every run, whether it succeeded or threw, none of the driver's three working slots may
// still hold a loaded item, notes, samples, a GS analysis or a map.
void ExpectSlotsFree() {
  TProcessorPlugin& p = *GetProcessorPlugin();
  for (const hhand* h : {&p.source, &p.gsSlot, &p.midiSlot}) {
    EXPECT_EQ(h->loaded, 0u);
    EXPECT_FALSE(h->notes || h->samples || h->gs || h->map);
  }
}

// Serialises the analysis into memory so that two states can be compared byte for byte.
std::vector<char> ImageOf(hfguess& gs) {
  std::vector<char> bytes;
  TMemStream s(bytes);
  gs.Save(s);
  return bytes;
}

TEST(TProcessorPlugin, AudioGivesAGSDocumentAndAMidiDocumentOverTheStageData) {
  TempDir dir;
  TSettings settings(pmFFT);
  const TPtr<TWavData> wave = AudioDocument(dir, "tune.wav", Melody({57, 64, 69}, 0.4));
  // This selection must reach the GS document unchanged as its begin and end.
  wave->SetSelBegin(2205);
  wave->SetSelEnd(22050);
  const struct {
    bool makeGS, gsOnly;
    std::vector<std::string> windows;
  } cases[] = {{false, false, {"MIDI"}}, {true, false, {"GS", "MIDI"}}, {true, true, {"GS"}}};
  for (const auto& c : cases) {
    TWindows windows;
    TDialogHost host;
    wGenData options;
    options.MakeGS = c.makeGS;
    options.MakeGSOnly = c.gsOnly;
    const TRecognitionResult r = GetProcessorPlugin()->ProcessDocument(wave, &options);
    EXPECT_EQ(windows.opened, c.windows);
    EXPECT_EQ(host.caption, "Обработка...");
    EXPECT_EQ(host.description, ShortenMiddle(wave->GetTitle(), 55));
    ASSERT_TRUE(r.gs);
    EXPECT_TRUE(r.gs->source == wave);
    EXPECT_EQ(r.gs->baseName, "tune");
    EXPECT_EQ(r.gs->begin, 2205);
    EXPECT_EQ(r.gs->end, 22050);
    ASSERT_TRUE(r.gs->spectrum);
    EXPECT_EQ(r.gs->spectrum->rows.size(), 90u);
    // A use count of 1 means the GS document is the only holder of the analysis once the driver's
    // slots are released.
    EXPECT_EQ(r.gs->spectrum.UseCount(), 1) << "the document holds the analysis the stages made, alone";
    if (c.makeGS) {
      EXPECT_TRUE(windows.gs == r.gs);
    }
    if (c.gsOnly) {
      EXPECT_FALSE(r.midi);
    } else {
      ASSERT_TRUE(r.midi);
      EXPECT_TRUE(windows.midi == r.midi);
      EXPECT_TRUE(r.midi->source == r.gs);
      EXPECT_EQ(r.midi->baseName, "tune");
      ASSERT_TRUE(r.midi->notes);
      EXPECT_EQ(r.midi->notes.UseCount(), 1);
      EXPECT_GE(r.midi->notes->notes.size(), 2u);
    }
    ExpectSlotsFree();
  }
}

TEST(TProcessorPlugin, AGSDocumentGivesOnlyAMidiDocumentAndStaysAsItWas) {
  TempDir dir;
  TSettings settings(pmImprovedSensors);
  const TPtr<TWavData> wave = AudioDocument(dir, "tune.wav", Melody({57, 64, 69}, 0.4));
  TWindows windows;
  TDialogHost host;
  wGenData options;
  const TRecognitionResult first = GetProcessorPlugin()->ProcessDocument(wave, &options);
  const TPtr<TGSData> gs = first.gs;
  const std::vector<char> before = ImageOf(*gs->spectrum);
  windows.opened.clear();
  options.MakeGS = true;  // a GS document gets no new GS window whatever the options say
  const TRecognitionResult again = GetProcessorPlugin()->ProcessDocument(gs, &options);
  EXPECT_EQ(windows.opened, std::vector<std::string>{"MIDI"});
  EXPECT_TRUE(again.gs == gs);
  ASSERT_TRUE(again.midi);
  EXPECT_TRUE(again.midi->source == gs);
  // The analysis image is the same before and after, so the second run reads the GS document
  // without altering it.
  EXPECT_EQ(ImageOf(*gs->spectrum), before);
  // The same analysis gives the same notes.
  ASSERT_EQ(again.midi->notes->notes.size(), first.midi->notes->notes.size());
  for (size_t i = 0; i < again.midi->notes->notes.size(); ++i)
    EXPECT_TRUE(again.midi->notes->notes[i]->Equals(*first.midi->notes->notes[i]));
  ExpectSlotsFree();
}

TEST(TProcessorPlugin, OtherDocumentsAreLeftAlone) {
  TWindows windows;
  TDialogHost host;
  TPtr<TMidData> midi = TPtr<TMidData>::New();
  wGenData options;
  // A document that is neither audio nor GS produces no result, opens no window and shows no
  // progress dialog.
  const TRecognitionResult r = GetProcessorPlugin()->ProcessDocument(midi, &options);
  EXPECT_FALSE(r.gs || r.midi);
  EXPECT_TRUE(windows.opened.empty());
  EXPECT_TRUE(host.caption.empty()) << "no progress dialog";
}

TEST(TProcessorPlugin, NothingFoundStillGivesAMidiDocumentWithTheRecognitionHeader) {
  TempDir dir;
  TSettings settings(pmImprovedSensors);
  GetAlgData()->items[apMidiTempo].SetValue(96);
  const TPtr<TWavData> wave = AudioDocument(dir, "quiet.wav", std::vector<int16_t>(22050, 0));
  TWindows windows;
  TDialogHost host;
  // Null options are accepted; the run still makes a MIDI document and opens its window, even
  // though the 22050 zero samples give no notes.
  const TRecognitionResult r = GetProcessorPlugin()->ProcessDocument(wave, nullptr);
  ASSERT_TRUE(r.midi);
  EXPECT_EQ(windows.opened, std::vector<std::string>{"MIDI"});
  ASSERT_TRUE(r.midi->notes);
  EXPECT_EQ(r.midi->notes->notes.size(), 0u);
  EXPECT_EQ(r.midi->notes->copyright, "Created with RO-ZARU Pro 4.0");
  EXPECT_EQ(r.midi->notes->tempo, 96.0);
}

TEST(TProcessorPlugin, AWindowThatFailsIsReportedAndTheRestGoesOn) {
  TempDir dir;
  TSettings settings(pmFFT);
  const TPtr<TWavData> wave = AudioDocument(dir, "tune.wav", Melody({57, 64}, 0.4));
  TWindows windows;
  // Both windows fail, GS with a std::runtime_error and MIDI with an int; each failure is reported
  // in the order the windows were opened, and both documents are still returned.
  windows.failGS = windows.failMidi = true;
  TMessages messages;
  TDialogHost host;
  wGenData options;
  options.MakeGS = true;
  const TRecognitionResult r = GetProcessorPlugin()->ProcessDocument(wave, &options);
  EXPECT_EQ(windows.opened, (std::vector<std::string>{"GS", "MIDI"}));
  EXPECT_EQ(messages.shown,
            (std::vector<std::string>{"GS Ошибка окна: GS window failed", "Ошибка окна MIDI: Неизвестная ошибка"}));
  EXPECT_TRUE(r.gs && r.midi);
  ExpectSlotsFree();
}

TEST(TProcessorPlugin, FailuresOfTheRunMakeNoDocuments) {
  TempDir dir;
  TSettings settings(pmImprovedSensors);
  // The 60 s of audio leaves time for the cancel, issued right after OnShow, to land during the
  // analysis, while 0.004 s of audio is too short to recognise at all.
  const TPtr<TWavData> wave = AudioDocument(dir, "long.wav", Melody({57, 64, 69, 60}, 15.0));
  const TPtr<TWavData> tiny = AudioDocument(dir, "tiny.wav", Melody({57}, 0.004));
  const struct {
    TPtr<TWavData> document;
    bool cancel;
    const char* text;
  } cases[] = {{wave, true, "Действие было отменено пользователем."},
               {tiny, false, "Фрагмент аудио, выделенный для распознавания, слишком мал"}};
  for (const auto& c : cases) {
    TWindows windows;
    TDialogHost host(c.cancel);
    // Each failure must arrive as a std::runtime_error carrying exactly this text; if the call
    // returns normally, the case is counted as a failure.
    try {
      GetProcessorPlugin()->ProcessDocument(c.document, nullptr);
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_TRUE(windows.opened.empty());
    ExpectSlotsFree();
    if (c.cancel) {
      // A gauge below its maximum shows that the cancel stopped the run before the analysis was
      // complete.
      EXPECT_LT(host.gaugePosition, host.gaugeMax) << "cancelled during the analysis";
    }
  }
}

TEST(TProcessorPlugin, TheProgressDialogFollowsTheSecondsAnalysed) {
  TempDir dir;
  TSettings settings(pmFFT);
  // A 60-character file name makes the title longer than 55 characters, so it must be shortened.
  const TPtr<TWavData> wave = AudioDocument(dir, std::string(60, 'x') + ".wav", Melody({57, 64, 69}, 1.0));
  TDialogHost host;
  GetProcessorPlugin()->ProcessDocument(wave, nullptr);
  // 3 s less the last sample: 300 rows, a total of trunc(1.1 * (3 + 1)) and one tick a second.
  EXPECT_EQ(host.gaugeMax, 4);
  EXPECT_EQ(host.gaugePosition, 3);
  // The title (the path) shortened in its middle to 55 characters.
  const std::string title = wave->GetTitle();
  // The 55 characters break down as 26 from the start of the title, then "...", then the last 26:
  // 26 + 3 + 26 = 55.
  EXPECT_EQ(host.description.size(), 55u);
  EXPECT_EQ(host.description.substr(0, 26), title.substr(0, 26));
  EXPECT_EQ(host.description.substr(26, 3), "...");
  EXPECT_EQ(host.description.substr(29), title.substr(title.size() - 26));
}

}  // namespace
