#include "audio/AudioFileProbe.h"

#include "audio/FileAIF.h"
#include "audio/FileWAV.h"
#include "audio/WaveReader.h"
#include "core/hFileInfo.h"

namespace {

class TWaveReaderProbe final : public IAudioFileProbe {
public:
  // A new reader for every question: the probe is asked from whichever thread opens a file.
  bool Identify(const std::string& path, TAudioProbe& out) override {
    TWaveReader reader;
    reader.SetCountLength(false);  // the kind is all that is asked
    if (!reader.Identify(path)) {
      // A name of no audio file is no refusal of an audio file: the caller says that in its own words.
      if (reader.LastError() != TWaveReader::ErrorText(TWaveReader::reUnknownExtension))
        out.refusal = reader.ShownError();
      return false;
    }
    switch (reader.FileType()) {
      case TWaveReader::ftWAV:
        out = {aptWAV, reader.FileWAV()->compressed};
        return true;
      case TWaveReader::ftMPEG:
        out = {aptMPEG, true};
        return true;
      case TWaveReader::ftCDA:
        out = {aptCDA, false};
        return true;
      case TWaveReader::ftLibav:
        out = {aptLibav, true};
        return true;
      case TWaveReader::ftAIF:
        out = {aptAIF, !reader.FileAIF()->compressionName.empty()};
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void InstallAudioFileProbe() {
  static TWaveReaderProbe probe;
  SetAudioFileProbe(&probe);
}
