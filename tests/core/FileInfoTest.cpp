/*
 * Checks how hFileInfo sets a file's kind and compressed flag. Document extensions, matched
 * whatever their letter case, decide on their own. Any other path goes to the installed audio file
 * probe, whose answer type and compression bit become the kind and the flag, and with no probe
 * installed such a path is unknown. A fake probe holds answers and refusal texts per path and
 * counts its calls; the fixture installs it before each test and removes it after. Identify may be
 * called again on the same object and sets kind, flags and refusal anew.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/hFileInfo.h"
#include "core/hfile.h"

namespace {

// The audio file reader's answers for named files, and a count of the questions.
class FakeProbe final : public IAudioFileProbe {
public:
  // Only paths in answers succeed; any other path returns false, after copying its refusal text
  // into out when one is set. Every call is counted, answered or not, which is how the tests show
  // that the probe was skipped.
  bool Identify(const std::string& path, TAudioProbe& out) override {
    ++calls;
    auto it = answers.find(path);
    if (it == answers.end()) {
      if (refusals.count(path)) out.refusal = refusals[path];
      return false;
    }
    out = it->second;
    return true;
  }
  std::map<std::string, TAudioProbe> answers;
  std::map<std::string, std::string> refusals;  // of files the reader knows by name and refuses
  int calls = 0;
};

class FileInfoTest : public ::testing::Test {
protected:
  // Cleared again in TearDown, so the global probe is not left pointing at probe_, which is
  // destroyed with the fixture.
  void SetUp() override { SetAudioFileProbe(&probe_); }
  void TearDown() override { SetAudioFileProbe(nullptr); }
  FakeProbe probe_;
};

struct KindCase {
  const char* name;
  hFileInfo::TFileKind kind;
};

TEST_F(FileInfoTest, DocumentExtensionsDecideWithoutAskingTheReader) {
  const KindCase cases[] = {
      {"/m/SONG.MID", hFileInfo::fkMidi}, {"a.rmi", hFileInfo::fkMidi},      {"/x/x.Gs", hFileInfo::fkGS},
      {"b.nt", hFileInfo::fkMap},         {"c.WNE", hFileInfo::fkNoteEditor}, {"d.sce", hFileInfo::fkSce},
  };
  for (const KindCase& c : cases) {
    hFileInfo info(c.name, false);
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_FALSE(info.compressed) << c.name;
    EXPECT_EQ(info.name, c.name);
  }
  EXPECT_EQ(probe_.calls, 0);
}

struct ProbeCase {
  const char* what;
  TAudioProbe answer;
  hFileInfo::TFileKind kind;
  bool compressed;
};

TEST_F(FileInfoTest, OtherFilesAreWhatTheReaderSays) {
  const ProbeCase cases[] = {
      {"PCM WAV", {aptWAV, false}, hFileInfo::fkAudio, false},
      {"codec WAV", {aptWAV, true}, hFileInfo::fkAudio, true},
      {"MPEG", {aptMPEG, false}, hFileInfo::fkMpeg, true},  // always compressed
      {"MPEG inside WAV", {aptMPEG, true}, hFileInfo::fkMpeg, true},
      {"CD track", {aptCDA, true}, hFileInfo::fkCdTrack, false},  // never compressed
      {"AIFF", {aptAIF, false}, hFileInfo::fkAudio, false},
      {"AIFF-C with a compression", {aptAIF, true}, hFileInfo::fkAudio, true},
  };
  for (const ProbeCase& c : cases) {
    // One path per case, so each answer is found under its own name.
    const std::string path = std::string("/audio/") + c.what + ".dat";
    probe_.answers[path] = c.answer;
    hFileInfo info(path, false);
    EXPECT_EQ(info.kind, c.kind) << c.what;
    EXPECT_EQ(info.compressed, c.compressed) << c.what;
  }
}

TEST_F(FileInfoTest, WhatNobodyKnowsIsUnknownAndTheFlagsComeFromTheFile) {
  hfile unknown("/notes/readme.txt");
  unknown.SetTemporary(true);
  hFileInfo info(unknown);
  EXPECT_EQ(info.kind, hFileInfo::fkUnknown);
  EXPECT_FALSE(info.compressed);
  EXPECT_TRUE(info.temporary);
  EXPECT_EQ(info.name, "/notes/readme.txt");
  // The .txt extension is no document kind, so the probe was asked once and had no answer.
  EXPECT_EQ(probe_.calls, 1);

  // Identify again: every field is set anew.
  probe_.answers["/a/b.mp3"] = {aptMPEG, true};
  // This call passes false for temporary, so the flag set on the hfile does not carry over.
  info.Identify("/a/b.mp3", false);
  EXPECT_EQ(info.kind, hFileInfo::fkMpeg);
  EXPECT_FALSE(info.temporary);
  info.Identify("/a/c.mid", false);
  EXPECT_EQ(info.kind, hFileInfo::fkMidi);
  // The MPEG answer had set compressed; the MIDI extension clears it.
  EXPECT_FALSE(info.compressed);

  SetAudioFileProbe(nullptr);
  EXPECT_EQ(hFileInfo("/a/b.mp3", false).kind, hFileInfo::fkUnknown);  // no reader installed
}

// A file the reader knows by its name but refuses is of no kind, and carries the reader's own text, which
// the next identification clears.
TEST_F(FileInfoTest, TheReadersRefusalIsKept) {
  probe_.refusals["/a/cut.wav"] = "Испорченный аудио-файл.";
  hFileInfo info("/a/cut.wav", false);
  EXPECT_EQ(info.kind, hFileInfo::fkUnknown);
  EXPECT_EQ(info.refusal, "Испорченный аудио-файл.");
  info.Identify("/a/readme.txt", false);
  EXPECT_EQ(info.kind, hFileInfo::fkUnknown);
  EXPECT_EQ(info.refusal, "");
}

}  // namespace
