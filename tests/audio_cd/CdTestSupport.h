// Helpers of the audio-CD tests: track files as the system writes them, CD audio made by sox, discs of
// such audio served by fake drives, and a fixture that gives each test its own named objects and drives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/cd/CdAccess.h"
#include "audio/cd/FileCDA.h"
#include "platform/base/NamedMutex.h"
#include "platform/base/NamedObjectStore.h"
#include "platform/scsi/FakeCdDrive.h"
#include "tests/support/ScratchObjectDir.h"
#include "tests/support/TestSupport.h"

namespace cdtest {

using platform::scsi::FakeCdDrive;
using platform::scsi::FakeDisc;
using platform::scsi::FakeScsiSystem;
using platform::scsi::FakeTrack;

inline void Le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void Le32(std::vector<uint8_t>& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}
inline void Tag(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

// A track file: RIFF form "CDDA" with a "fmt " chunk in the layout the system writes (version, track,
// volume serial, start and length in sectors and in MSF), `formatBytes` long (24 normally).
inline std::vector<uint8_t> TrackFile(uint16_t track, uint32_t formatBytes = 24) {
  std::vector<uint8_t> fmt;
  Le16(fmt, 1);
  Le16(fmt, track);
  Le32(fmt, 0x1234ABCD);
  Le32(fmt, 0);
  Le32(fmt, 0);
  Le32(fmt, 0);
  Le32(fmt, 0);
  fmt.resize(formatBytes, 0);
  std::vector<uint8_t> out;
  Tag(out, "RIFF");
  Le32(out, uint32_t(4 + 8 + fmt.size() + (fmt.size() & 1)));
  Tag(out, "CDDA");
  Tag(out, "fmt ");
  Le32(out, uint32_t(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  if (fmt.size() & 1) out.push_back(0);
  return out;
}

inline void MustRun(const std::string& command) {
  const rztest::RunResult r = rztest::Run(command);
  ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
}

// CD audio made by sox: `frames` frames of 16-bit little-endian stereo at 44100 Hz from a synth
// description ("sine 440", "pluck C4 sine 660", ...), padded with zeros to whole sectors.
inline std::vector<uint8_t> SoxCdAudio(const rztest::TempDir& dir, const std::string& synth, uint32_t frames) {
  const std::string raw = dir / "sox-cd-audio.raw";
  MustRun("sox -r 44100 -c 2 -n -b 16 -e signed-integer -L -t raw " + rztest::ShellQuote(raw) + " synth " +
          std::to_string(frames) + "s " + synth + " vol 0.6");
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(raw);
  EXPECT_EQ(bytes.size(), size_t(frames) * 4);
  bytes.resize((bytes.size() + kCdSectorBytes - 1) / kCdSectorBytes * kCdSectorBytes, 0);
  return bytes;
}

// A disc of audio tracks numbered from firstNumber, laid end to end; a data track after them when asked.
inline FakeDisc MakeDisc(const std::vector<std::vector<uint8_t>>& tracks, int firstNumber = 1,
                         uint32_t dataTrackSectors = 0) {
  FakeDisc disc;
  int number = firstNumber;
  for (const auto& audio : tracks) disc.AddTrack({number++, false, disc.AppendSectors(audio)});
  if (dataTrackSectors)
    disc.AddTrack({number, true, disc.AppendSectors(std::vector<uint8_t>(size_t(dataTrackSectors) * kCdSectorBytes, 0x11))});
  return disc;
}

// Each test gets its own folder of named objects and its own machine of fake drives.
class CdFixture : public ::testing::Test {
protected:
  void SetUp() override {
    objects = std::make_unique<rztest::ScratchObjectDir>();
    installed = std::make_unique<platform::scsi::ScopedScsiSystem>(system);
  }
  void TearDown() override {
    EXPECT_EQ(CdJoinedTrackFiles(), 0) << "a track file was not closed";
    EXPECT_EQ(system.OpenHandles(), 0) << "a drive handle was not given back";
    installed.reset();
    EXPECT_EQ(platform::OpenNamedMutexCount(), 0u);
    objects.reset();
  }

  // A drive numbered `number` at host `host`, target `target`, holding `disc` (none: an empty tray).
  std::shared_ptr<FakeCdDrive> AddDrive(int number, std::unique_ptr<FakeDisc> disc = nullptr, int host = 0,
                                        int target = 0) {
    auto drive = std::make_shared<FakeCdDrive>();
    drive->SetAddress({host, 0, target, 0});
    if (disc) drive->InsertDisc(std::move(*disc));
    system.AddDrive(number, drive);
    return drive;
  }
  std::shared_ptr<FakeCdDrive> AddDrive(int number, FakeDisc disc, int host = 0, int target = 0) {
    return AddDrive(number, std::make_unique<FakeDisc>(std::move(disc)), host, target);
  }

  std::string WriteTrackFile(const std::string& name, uint16_t track) {
    const std::string path = dir / name;
    rztest::WriteFileBytes(path, TrackFile(track));
    return path;
  }

  rztest::TempDir dir;
  std::unique_ptr<rztest::ScratchObjectDir> objects;
  FakeScsiSystem system;
  std::unique_ptr<platform::scsi::ScopedScsiSystem> installed;
};

}  // namespace cdtest
