// The audio document over an audio-CD track served by a fake drive: expanded into a temporary 22050 Hz
// mono WAV file when the options ask for it, read straight from the disc otherwise, and both ways the
// same samples as the same audio in a WAV file; a track that is not found refuses the document.
#include <gtest/gtest.h>

#include "audio/AudioFileProbe.h"
#include "core/hFileInfo.h"
#include "core/wGenData.h"
#include "documents/TWavData.h"
#include "tests/audio_cd/CdTestSupport.h"
#include "tests/documents/DocumentTestUtil.h"

using namespace cdtest;
using doctest::AllSamples;
using rztest::ShellQuote;

namespace {

class AudioDocumentCd : public CdFixture {
protected:
  void SetUp() override {
    CdFixture::SetUp();
    InstallAudioFileProbe();
    SetTempDirectory(dir.path());
    savedOptions = *GetGenData();
    audio = SoxCdAudio(dir, "sine 220 sine 330", 44100 + 4410);
    AddDrive(0, MakeDisc({SoxCdAudio(dir, "sine 1000", 2000), audio}));
    track = WriteTrackFile("Track02.cda", 2);
    // The same audio as a WAV file, and the window's samples of it: what the document must see.
    rztest::WriteFileBytes(dir / "audio.raw", audio);
    MustRun("sox -t raw -r 44100 -c 2 -b 16 -e signed-integer -L " + ShellQuote(dir / "audio.raw") + " " +
            ShellQuote(dir / "audio.wav"));
    TPtr<hfile> wav = MakeFilePtr(dir / "audio.wav");
    hwav window;
    ASSERT_EQ(window.Open(wav), hwav::hwOk);
    expected = AllSamples(window);
  }
  void TearDown() override {
    *GetGenData() = savedOptions;
    SetTempDirectory("");
    CdFixture::TearDown();
  }

  wGenData savedOptions;
  std::vector<uint8_t> audio;
  std::string track;
  std::vector<int> expected;
};

TEST_F(AudioDocumentCd, ATrackIsAnAudioFileOfItsOwnKind) {
  const hFileInfo info(track, false);
  EXPECT_EQ(info.kind, hFileInfo::fkCdTrack);
  EXPECT_FALSE(info.compressed);
  rztest::WriteFileText(dir / "junk.cda", "not a track file");
  EXPECT_EQ(hFileInfo(dir / "junk.cda", false).kind, hFileInfo::fkUnknown);
  // A track file whose disc is not there is still a track file.
  EXPECT_EQ(hFileInfo(WriteTrackFile("Track07.cda", 7), false).kind, hFileInfo::fkCdTrack);
}

TEST_F(AudioDocumentCd, ATrackIsExpandedOrReadInPlaceAsTheOptionsSay) {
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "expanded" : "in place");
    GetGenData()->CDToTemp = expand;
    GetGenData()->CompressedToTemp = !expand;  // the option of compressed files does not decide
    TPtr<hfile> source = MakeFilePtr(track);
    TPtr<TWavData> d;
    LoadWavData(source, d);
    ASSERT_TRUE(d && d->samples && d->samples->File());
    EXPECT_EQ(d->path, track);
    EXPECT_EQ(d->baseName, "Track02");
    EXPECT_TRUE(d->saved);
    EXPECT_EQ(d->length, int32_t(expected.size()));
    EXPECT_EQ(d->savedLength, d->length);
    EXPECT_EQ(d->selEnd, d->length - 1);
    EXPECT_TRUE(AllSamples(*d->samples) == expected);
    const std::string read = d->samples->File()->GetName();
    if (!expand) {
      EXPECT_EQ(d->samples->File().Get(), source.Get());
      continue;
    }
    EXPECT_TRUE(d->samples->File()->IsTemporary());
    EXPECT_EQ(rztest::Run("soxi -r " + ShellQuote(read)).output, "22050\n");
    EXPECT_EQ(rztest::Run("soxi -c " + ShellQuote(read)).output, "1\n");
    EXPECT_EQ(rztest::Run("soxi -s " + ShellQuote(read)).output, std::to_string(d->length) + "\n");
    // The expansion holds no track file open: the CD access layer has stopped.
    EXPECT_EQ(CdJoinedTrackFiles(), 0);
    d.Reset();
    EXPECT_FALSE(rztest::FileExists(read));
  }
}

TEST_F(AudioDocumentCd, ATrackThatIsNotFoundRefusesTheDocument) {
  const std::string missing = WriteTrackFile("Track05.cda", 5);
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "expanded" : "in place");
    GetGenData()->CDToTemp = expand;
    TPtr<TWavData> kept = TPtr<TWavData>::New();
    TWavData* before = kept.Get();
    const std::string text = doctest::ThrownText([&] { LoadWavData(MakeFilePtr(missing), kept); });
    EXPECT_EQ(text, "Попытка открыть CD-дисковод не удалась.");  // the reader's text either way
    EXPECT_EQ(kept.Get(), before);
  }
}

TEST_F(AudioDocumentCd, ADocumentFindsItsTrackAgain) {
  GetGenData()->CDToTemp = true;
  TPtr<TWavData> d = TPtr<TWavData>::New();
  d->SetFileName(dir / "old place.cda");
  for (int32_t saved : {int32_t(expected.size()) + 10, int32_t(expected.size()) - 11}) {
    SCOPED_TRACE(saved);
    d->savedLength = saved;
    TPtr<hwav> found = TPtr<hwav>::New();
    const std::string text = doctest::ThrownText([&] { d->Relink(track, found); });
    EXPECT_EQ(text, std::abs(saved - int32_t(expected.size())) > 10 ? kLengthDiffersText : "");
    EXPECT_TRUE(AllSamples(*found) == expected);
  }
}

}  // namespace
