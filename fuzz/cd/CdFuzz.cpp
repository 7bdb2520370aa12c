// Audio-CD tracks on arbitrary bytes: a track file and the table of contents a drive answers (both
// outside data), with drives that read in different ways, read through the audio file reader; and CUE
// sheets, which describe the disc images of fake drives.
//
// Byte 0: bit 0 set, the rest is a CUE sheet. Otherwise byte 1 sets the drive's ways (bits 0-1 READ CD
// with everything, 2-3 READ CD of user data, 4-5 READ(10): audio, refused or silent; bit 6 refuses MODE
// SELECT; bit 7 fails the next reads), bytes 2-3 give the length n of the track file that follows, and
// the bytes after it are the table of contents (an empty remainder: the disc's own table).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/WaveReader.h"
#include "audio/cd/CdAccess.h"
#include "audio/cd/FileCDA.h"
#include "platform/base/NamedObjectStore.h"
#include "platform/scsi/CueSheet.h"
#include "platform/scsi/FakeCdDrive.h"

using namespace platform::scsi;

namespace {

// The folder of the named objects, emptied by the objects' own ends and removed at exit.
std::string& ObjectsDir() {
  static std::string* dir = new std::string;
  return *dir;
}

struct Machine {
  Machine() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string prefix = std::string(base) + "/rz-fuzz-cd-" + std::to_string(getpid());
    ObjectsDir() = prefix + "-objects";
    platform::SetNamedObjectDirectory(ObjectsDir());
    std::atexit([] { rmdir(ObjectsDir().c_str()); });
    trackPath = prefix + ".cda";
  }
  FakeDisc Disc() const {
    FakeDisc disc;
    for (int t = 0; t < 3; ++t) {
      std::vector<uint8_t> audio(size_t(10 + 7 * t) * kRawSectorBytes);
      for (size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i * 3 + t);
      disc.AddTrack({t + 1, t == 2, disc.AppendSectors(audio)});
    }
    return disc;
  }
  FakeScsiSystem system;
  std::shared_ptr<FakeCdDrive> drive;
  std::string trackPath;
};

Machine& M() {
  static Machine* machine = new Machine;
  static ScopedScsiSystem installed(machine->system);
  return *machine;
}

FakeAnswer AnswerOf(unsigned bits) {
  return bits == 1 ? FakeAnswer::Refuse : bits == 2 ? FakeAnswer::Silent : FakeAnswer::Audio;
}

void ReadTrack(TWaveReader& reader) {
  const uint32_t block = reader.OutputFormat().blockAlign;
  std::vector<uint8_t> buffer(size_t(2048) * block);
  uint64_t total = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t n = reader.Read(buffer.data(), 2048);
    if (n > 2048) std::abort();
    if (n == 0) break;
    total += n;
  }
  if (total > reader.OutputLength()) std::abort();
  reader.Seek(reader.OutputLength() / 2);
  reader.Read(buffer.data(), 2048);
  reader.Seek(reader.OutputLength());
  if (reader.Read(buffer.data(), 16) != 0) std::abort();
}

void CheckSheet(const std::string& text) {
  std::vector<CueFile> files;
  std::string error;
  if (!ParseCueSheet(text, files, error)) return;
  int last = 0;
  for (const CueFile& f : files) {
    if (f.tracks.empty()) std::abort();
    for (size_t t = 0; t < f.tracks.size(); ++t) {
      if (f.tracks[t].number <= last || f.tracks[t].number > 99) std::abort();
      if (t > 0 && f.tracks[t].start <= f.tracks[t - 1].start) std::abort();
      last = f.tracks[t].number;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    CheckSheet(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  if (size < 4) return 0;
  Machine& m = M();
  const uint8_t ways = data[1];
  const size_t n = std::min<size_t>(size - 4, size_t(data[2] | data[3] << 8));
  m.drive = std::make_shared<FakeCdDrive>();
  m.drive->InsertDisc(m.Disc());
  m.drive->SetAnswer(FakeRead::ReadCdAll, AnswerOf(ways & 3));
  m.drive->SetAnswer(FakeRead::ReadCdUserData, AnswerOf(ways >> 2 & 3));
  m.drive->SetAnswer(FakeRead::Read10, AnswerOf(ways >> 4 & 3));
  m.drive->SetModeSelectAccepted(!(ways & 0x40));
  m.drive->FailNextReads(ways & 0x80 ? 4 : 0);
  if (size - 4 > n) m.drive->SetTocAnswer(std::vector<uint8_t>(data + 4 + n, data + size));
  m.system.AddDrive(0, m.drive);
  if (FILE* f = std::fopen(m.trackPath.c_str(), "wb")) {
    std::fwrite(data + 4, 1, n, f);
    std::fclose(f);
  }
  {
    TWaveReader reader;
    if (reader.Identify(m.trackPath)) {
      if (reader.FileType() != TWaveReader::ftCDA) std::abort();
      if (reader.OpenStream(22050, 1, 16)) ReadTrack(reader);
      reader.CloseStream();
      if (reader.OpenStreamNative()) ReadTrack(reader);
    }
  }
  if (CdJoinedTrackFiles() != 0) std::abort();
  unlink(m.trackPath.c_str());
  return 0;
}
