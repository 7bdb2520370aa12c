// TWaveReader: the one way an audio file becomes samples. It picks the file class by the file's extension
// and identifies the file (its own size, frame count, rate, channels and width); asked for an output format
// it builds the file's decoded stream and the conversion chain to that format, then reads and seeks in
// frames of the output format. It never throws: every failure leaves one of eleven fixed texts as its last
// error, which callers show or compare with ErrorText().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/IAudioReader.h"
#include "audio/IAudioStream.h"
#include "platform/base/ContainerRefusal.h"

class TFileWAV;
class TFileMPEG;
class TFileCDA;
class TFileAIF;
class TFileLibav;

class TWaveReader {
public:
  enum TFileType : uint8_t { ftNone = 0, ftWAV = 1, ftMPEG = 2, ftCDA = 3, ftAIF = 4, ftLibav = 5 };

  // The extensions of the files read through libavformat and libavcodec.
  static const char* const kLibavExtensions[];
  static const int kLibavExtensionCount;
  // The reader that takes a file of this extension (without the dot, any letter case); ftNone for none.
  static TFileType TypeOfExtension(const char* extension);

  enum TError {
    reAlreadyIdentified,
    reNotIdentified,
    reBadRate,
    reBadChannels,
    reBadBits,
    reOpenFailed,
    reNoMemory,
    reUnknownExtension,
    reDamaged,
    reUnsupportedFormat,
    reCdDriveFailed,
  };
  static constexpr int kErrorCount = 11;
  // The fixed text of an error, the one the reader stores as its last error.
  static const char* ErrorText(TError error);
  // A file of one of the libraries' containers that they cannot read as audio: the damaged file's text
  // with the file's name, and the libraries' reason on a second line.
  static std::string LibavRefusalText(const std::string& fileName, const std::string& reason);
  // A file of those containers whose samples, in the format asked for, pass the 4 GB the reader counts a
  // stream's bytes in (hours of many channels at a high rate): named, with the limit on a second line.
  static std::string TooLongText(const std::string& fileName);

  // The file's own format, as identified.
  struct TFileFormat {
    uint64_t size = 0;  // bytes of the file
    uint32_t frames = 0;
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
  };
  // The format the stream delivers.
  struct TOutputFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
  };

  TWaveReader();
  virtual ~TWaveReader();
  TWaveReader(const TWaveReader&) = delete;
  TWaveReader& operator=(const TWaveReader&) = delete;

  // Picks the file class by extension and identifies the file; opens no stream.
  bool Identify(const std::string& fileName);

  // How Identify learns the length of a file whose container does not state it (it decodes the whole
  // file): told how far it has come, in percent, the callback answers whether to go on. A count that is
  // stopped fails Identify with "Попытка открыть файл не удалась.".
  using TCountProgress = std::function<bool(int percent)>;
  void SetCountProgress(TCountProgress progress) { countProgress_ = std::move(progress); }
  // Identify only what the file is: a length that only decoding the whole file would give is not counted
  // (the frame count reads 0). For the file-kind probe, which opens no stream.
  void SetCountLength(bool count) { countLength_ = count; }
  // For a caller that reads the file once from its start and takes the samples there are (the expansion
  // and saving task, rz-decode): such a length is not counted but left open. The frame count and the
  // output length are then the most a stream can hold, reading ends where the samples end, and
  // SourcePercent tells how far into the file it has come.
  void SetReadThrough(bool readThrough) { readThrough_ = readThrough; }
  // The identified file's length was left open (SetReadThrough).
  bool LengthIsOpen() const;
  // How far the open stream has read into a file whose length is open, in percent; 0 otherwise.
  int SourcePercent() const;
  // Builds the decoded stream and the chain to the given format on an identified file whose stream is
  // closed. Bits are 8, 16 or 32.
  bool OpenStream(uint32_t rate, uint16_t channels, uint16_t bits);
  // Close, Identify, then OpenStream.
  bool Open(const std::string& fileName, uint32_t rate, uint16_t channels, uint16_t bits);
  // OpenStream in the file's own format.
  bool OpenStreamNative();
  bool OpenNative(const std::string& fileName);

  // Reads up to `frames` frames of the output format (frames × block alignment bytes); the number read.
  // 0 without an open stream or after a failed seek.
  uint32_t Read(void* destination, uint32_t frames);
  // Moves to a frame of the output format. A seek to the current position answers the last seek's result
  // without touching the chain.
  bool Seek(uint32_t frame);

  // Deletes the chain and the stream; the file stays identified.
  void CloseStream();
  // CloseStream, then forgets the file. The last error stays.
  void Close();

  bool IsIdentified() const { return identified_; }
  bool IsStreamOpen() const { return streamOpen_; }
  TFileType FileType() const { return fileType_; }
  // The file object of the identified file, by its type; null for the other types.
  const TFileWAV* FileWAV() const { return wav_.get(); }
  const TFileMPEG* FileMPEG() const { return mpeg_.get(); }
  const TFileCDA* FileCDA() const { return cda_.get(); }
  const TFileAIF* FileAIF() const { return aif_.get(); }
  const TFileLibav* FileLibav() const { return libav_.get(); }
  const TFileFormat& FileFormat() const { return fileFormat_; }
  const TOutputFormat& OutputFormat() const { return outputFormat_; }
  // Frames of the output format in the whole file.
  uint32_t OutputLength() const { return outputLength_; }
  // The current frame of the output format.
  uint32_t Position() const { return position_; }
  bool LastSeekResult() const { return lastSeekResult_; }
  // A read of the open stream met a failure of the file before the end of its data (it became shorter
  // while it was read, or an input error), or a file that counts frames gave none from its start;
  // LastError then holds the text of a damaged file.
  bool ReadFailed() const { return readFailed_; }
  const std::string& LastError() const { return lastError_; }
  // The last error as a user is told it: after a refusal of a file whose bytes are of another kind than its
  // extension names (an MP3 named .wav), a second line says what it is and how to name it.
  std::string ShownError() const;
  // Why the last file found damaged was refused (the chunk, the field, its offset), as extra detail beside
  // LastError; empty for other errors and for file kinds that do not say.
  const platform::ContainerRefusal& LastRefusal() const { return lastRefusal_; }

private:
  bool IdentifyWAV(const std::string& fileName);
  bool IdentifyMPEG(const std::string& fileName, std::unique_ptr<TFileWAV> heldWav);
  bool IdentifyCDA(const std::string& fileName);
  bool IdentifyAIF(const std::string& fileName);
  bool IdentifyLibav(const std::string& fileName);
  void AcceptWAV(std::unique_ptr<TFileWAV> wav);
  std::unique_ptr<IAudioStream> MakeStream(uint16_t outputChannels, uint16_t* sourceChannels);
  bool Fail(TError error);
  bool FailDamaged(const platform::ContainerRefusal& refusal);
  bool FailStream(TError error);

  bool streamOpen_ = false;
  bool identified_ = false;
  bool lastSeekResult_ = false;
  bool readFailed_ = false;
  uint32_t outputLength_ = 0;
  uint32_t position_ = 0;
  // The chain reads the stream, which reads through its file object: they are released in that order.
  std::unique_ptr<TFileWAV> wav_;
  std::unique_ptr<TFileMPEG> mpeg_;
  std::unique_ptr<TFileCDA> cda_;
  std::unique_ptr<TFileAIF> aif_;
  std::unique_ptr<TFileLibav> libav_;
  std::unique_ptr<IAudioStream> stream_;
  std::unique_ptr<IAudioReader> chain_;
  TFileType fileType_ = ftNone;
  TFileFormat fileFormat_;
  TOutputFormat outputFormat_;
  std::string lastError_;
  platform::ContainerRefusal lastRefusal_;
  std::string contentNote_;  // the second line of ShownError, set where Identify refused the file
  TCountProgress countProgress_;
  bool countLength_ = true;
  bool readThrough_ = false;
};
