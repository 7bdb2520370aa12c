// FLAC, Ogg Vorbis, Opus and M4A files in the shell, as a user meets them: each opens into the audio
// window (expanded into a temporary WAV file as the options ask, or read where it lies), plays its
// selection into the virtual sink, is recognised into a MIDI window and is saved as a WAV file; what is
// played and saved is what the audio reader makes of the file.
#include <QToolButton>

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/audio_devices/DeviceTestSupport.h"

#include <algorithm>

namespace {

using namespace shelltest;
using rztest::ShellQuote;

struct LibavCase {
  const char* file;
  const char* make;  // ffmpeg's options turning a 44.1 kHz stereo WAV into the file
  bool direct;       // read where it lies, without expansion
};

void PrintTo(const LibavCase& c, std::ostream* out) { *out << c.file << (c.direct ? " read in place" : " expanded"); }

const LibavCase kCases[] = {
    {"tune.flac", "-c:a flac", false},      {"tune.ogg", "-c:a libvorbis", false},
    {"tune.opus", "-c:a libopus", false},   {"tune.m4a", "-c:a aac", false},
    {"tune.flac", "-c:a flac", true},       {"tune.ogg", "-c:a libvorbis", true},
    {"tune.opus", "-c:a libopus", true},    {"tune.m4a", "-c:a aac", true},
};

class LibavFilesTest : public ShellTest, public ::testing::WithParamInterface<LibavCase> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform::DeviceSettings settings;
    settings.sinkFile = sink;
    devices = std::make_unique<devtest::VirtualDevices>(settings);
    GetGenData()->WaveOutDevice = platform::kVirtualFileSink;
  }
  void TearDown() override {
    if (main)
      for (TMDIChild* w : main->DocumentWindows())
        if (auto* audio = dynamic_cast<TWaveChild*>(w)) audio->Stop();
    scoped.reset();
    clock.reset();
    ShellTest::TearDown();
    devices.reset();
  }
  template <class W>
  std::vector<W*> Windows() {
    std::vector<W*> out;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* found = dynamic_cast<W*>(w)) out.push_back(found);
    return out;
  }
  std::string BoxText() { return boxes.empty() ? "" : boxes[0].caption + ": " + boxes[0].text; }

  std::string sink = dir / "sink.wav";
  std::unique_ptr<devtest::VirtualDevices> devices;
  std::unique_ptr<platform::VirtualClock> clock;
  std::unique_ptr<platform::ScopedClock> scoped;
};

// The reader's samples of a file in the analysis format: 22050 Hz, mono, 16 bits.
std::vector<uint8_t> AnalysisSamples(const std::string& path) {
  TWaveReader reader;
  EXPECT_TRUE(reader.Open(path, 22050, 1, 16)) << reader.LastError();
  std::vector<uint8_t> all(size_t(reader.OutputLength()) * 2);
  all.resize(size_t(reader.Read(all.data(), reader.OutputLength())) * 2);
  return all;
}

}  // namespace

TEST_P(LibavFilesTest, OpensPlaysIsRecognisedAndSaved) {
  const LibavCase& c = GetParam();
  const std::string source = dir / "source.wav", file = dir / c.file;
  // An A4 of a second and a half.
  ASSERT_EQ(rztest::Run("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(source) + " synth 1.5 sine 440 vol 0.6 2>&1").status,
            0);
  const rztest::RunResult made = rztest::Run("ffmpeg -v error -y -i " + ShellQuote(source) + " " + c.make + " " + ShellQuote(file) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  GetGenData()->CompressedToTemp = !c.direct;
  const std::vector<uint8_t> expected = AnalysisSamples(file);
  ASSERT_GT(expected.size(), 2u * 22050);

  StartMain({file});
  Pump();
  ASSERT_TRUE(boxes.empty()) << BoxText();
  const auto audio = Windows<TWaveChild>();
  ASSERT_EQ(audio.size(), 1u);
  TWaveChild* window = audio[0];
  EXPECT_EQ(window->Caption(), CanonicalPath(file));
  EXPECT_EQ(size_t(window->Audio()->length) * 2, expected.size());
  // Read in place, the window's samples are the file's; expanded, a temporary WAV file's.
  const std::string sampleFile = window->Audio()->samples->File()->GetName();
  if (c.direct) {
    EXPECT_EQ(sampleFile, CanonicalPath(file));
  } else {
    EXPECT_NE(sampleFile, CanonicalPath(file));
    EXPECT_EQ(devtest::RawSamples(dir, sampleFile), expected);
  }
  EXPECT_EQ(main->RecentFiles().front(), CanonicalPath(file));

  // Playing a selection in the middle: the sink receives those samples.
  clock = std::make_unique<platform::VirtualClock>(10000);
  scoped = std::make_unique<platform::ScopedClock>(*clock);
  window->SetSelection(11025, 22050);  // 500 ms to 1000 ms
  window->PlayButton->click();
  ASSERT_TRUE(boxes.empty()) << BoxText();
  ASSERT_TRUE(devtest::DriveUntil(*clock, [&] {
    Pump();
    return !window->PlayFlags().playing && !window->PlayFlags().paused;
  }));
  // The player plays the window's file in that file's own format: the temporary WAV file's analysis
  // format, or the file's own rate and channels where it lies.
  const std::vector<uint8_t> played = devtest::RawSamples(dir, sink);
  if (c.direct) {
    TWaveReader reader;
    ASSERT_TRUE(reader.OpenNative(file));
    const TWaveReader::TOutputFormat format = reader.OutputFormat();
    std::vector<uint8_t> own(size_t(format.rate / 2) * format.blockAlign);
    ASSERT_TRUE(reader.Seek(format.rate / 2));
    ASSERT_EQ(reader.Read(own.data(), format.rate / 2), format.rate / 2);
    EXPECT_EQ(played, own);
  } else {
    ASSERT_EQ(played.size(), 2u * 11025);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin() + 2 * 11025));
  }
  scoped.reset();
  clock.reset();

  // Recognised: a MIDI window with the tune's note.
  window->GoBtn->click();
  Pump();
  ASSERT_TRUE(boxes.empty()) << BoxText();
  const auto midi = Windows<TMIDIChild>();
  ASSERT_EQ(midi.size(), 1u);
  const TPtr<TNotes>& notes = static_cast<TMidData*>(midi[0]->Document().Get())->notes;
  ASSERT_TRUE(notes);
  std::vector<TNote*> found;
  notes->GetNotesInRange(found, 0, INT32_MAX);
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const TNote* n) { return n->key + 24 == 69; }))
      << "no A4 among " << found.size() << " notes";

  // Saved as a WAV file: the same samples, now the window's file.
  choices.push_back(dir / "saved.wav");
  EXPECT_TRUE(window->SaveAs());
  Pump();
  EXPECT_TRUE(boxes.empty()) << BoxText();
  EXPECT_EQ(devtest::RawSamples(dir, dir / "saved.wav"), expected);
  EXPECT_EQ(window->Caption(), CanonicalPath(dir / "saved.wav"));
}

INSTANTIATE_TEST_SUITE_P(FourKinds, LibavFilesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LibavCase>& param) {
                           std::string name = param.param.file;
                           name = name.substr(name.find('.') + 1) + (param.param.direct ? "InPlace" : "Expanded");
                           return name;
                         });
