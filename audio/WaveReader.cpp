#include "audio/WaveReader.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "audio/FileAIF.h"
#include "audio/FileWAV.h"
#include "audio/MisnamedContent.h"
#include "audio/Pipeline.h"
#include "audio/RecordedRate.h"
#include "audio/cd/FileCDA.h"
#include "audio/libav/AudioStreamLibav.h"
#include "audio/libav/FileLibav.h"
#include "audio/mpeg/AudioStreamMPEG.h"
#include "audio/mpeg/FileMPEG.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// The format tag of MPEG audio inside a WAV file.
constexpr uint16_t kMpegFormatTag = 85;
// The MPEG decoder's streams below this rate are not played or analysed.
constexpr uint32_t kMinMpegRate = 11025;

constexpr size_t kErrorTextCapacity = 256;

constexpr const char* kRateOutsideRecordedRates = "is outside the rates sound is recorded at (1000 to 768000 Hz)";

// The audio of a CD track.
constexpr uint32_t kCdaRate = 44100;
constexpr uint16_t kCdaChannels = 2;
constexpr uint16_t kCdaBits = 16;

constexpr platform::TText kErrorTexts[TWaveReader::kErrorCount] = {
    RZ_TEXT("audio", "Файл уже идентифицирован."),
    RZ_TEXT("audio", "Файл не идентифицирован."),
    RZ_TEXT("audio", "Некорректное число отсчетов в секунду."),
    RZ_TEXT("audio", "Некорректное количество каналов."),
    RZ_TEXT("audio", "Некорректное число бит на отсчет."),
    RZ_TEXT("audio", "Попытка открыть файл не удалась."),
    RZ_TEXT("audio", "Нет памяти."),
    RZ_TEXT("audio", "Неизвестное расширение аудио-файла."),
    RZ_TEXT("audio", "Испорченный аудио-файл."),
    RZ_TEXT("audio", "Формат аудио-файла не поддерживается."),
    RZ_TEXT("audio", "Попытка открыть CD-дисковод не удалась."),
};

constexpr platform::TText kTooLongText = RZ_TEXT("audio", "Аудио-файл слишком длинный.");
constexpr platform::TText kTooLongDetailText =
    RZ_TEXT("audio", "В этом формате его отсчеты не помещаются в 4 ГБ: откройте его в моно или с меньшей частотой.");

bool ExtensionIs(const char* extension, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (strcasecmp(extension, name) == 0) return true;
  return false;
}

// Makes a file object, or null when memory runs out.
template <class T, class... Args>
std::unique_ptr<T> MakeFile(Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A WAV file too long for the 32-bit sizes of RIFF keeps its sizes in a chunk of its own (RF64, and
// broadcast's BW64; recorders and editors write it past 4 GB, some always): the libraries read it.
bool StartsAsWideWav(const std::string& fileName) {
  uint8_t b[12];
  const int fd = platform::OpenRegularFile(fileName);
  if (fd < 0) return false;
  const ssize_t n = ::pread(fd, b, sizeof b, 0);
  ::close(fd);
  return n == ssize_t(sizeof b) && (std::memcmp(b, "RF64", 4) == 0 || std::memcmp(b, "BW64", 4) == 0) &&
         std::memcmp(b + 8, "WAVE", 4) == 0;
}

}  // namespace

const char* TWaveReader::ErrorText(TError error) { return kErrorTexts[error]; }

std::string TWaveReader::ShownError() const { return contentNote_.empty() ? lastError_ : lastError_ + "\n" + contentNote_; }

// The first are those the program has read since it read such files; the later ones (audiobooks and
// ringtones in MP4, WebM audio, TTA, E-AC-3, DTS, CAF, Speex, RealAudio) the libraries decode as well.
// The content decides: the libraries' probe tells the container, the extension only hints at it.
const char* const TWaveReader::kLibavExtensions[] = {"flac", "ogg", "oga", "opus", "m4a", "mp4", "aac", "wma",
                                                     "wv",   "ape", "ac3", "mka",  "webm", "m4b", "m4r", "weba",
                                                     "tta",  "eac3", "ec3", "caf", "dts",  "spx", "ra"};
const int TWaveReader::kLibavExtensionCount = int(std::size(TWaveReader::kLibavExtensions));

std::string TWaveReader::LibavRefusalText(const std::string& fileName, const std::string& reason) {
  return platform::Fill(Tr("audio", "Испорченный аудио-файл. <%1>\n%2"), {fileName, reason});
}

std::string TWaveReader::TooLongText(const std::string& fileName) {
  return kTooLongText + " <" + fileName + ">\n" + kTooLongDetailText;
}

// Room for the longest error text, so that recording a failure (out of memory among them) never allocates.
TWaveReader::TWaveReader() { lastError_.reserve(kErrorTextCapacity); }

TWaveReader::~TWaveReader() { Close(); }

bool TWaveReader::Fail(TError error) {
  lastError_ = kErrorTexts[error];
  lastRefusal_ = {};
  contentNote_.clear();
  return false;
}

bool TWaveReader::FailDamaged(const platform::ContainerRefusal& refusal) {
  Fail(reDamaged);
  lastRefusal_ = refusal;
  return false;
}

bool TWaveReader::FailStream(TError error) {
  CloseStream();
  return Fail(error);
}

TWaveReader::TFileType TWaveReader::TypeOfExtension(const char* extension) {
  if (ExtensionIs(extension, {"wav"})) return ftWAV;
  if (ExtensionIs(extension, {"mp1", "mp2", "mp3", "mpp", "mpa"})) return ftMPEG;
  if (ExtensionIs(extension, {"cda"})) return ftCDA;
  if (ExtensionIs(extension, {"aif", "aiff", "aifc", "au", "snd", "sf"})) return ftAIF;
  if (std::any_of(std::begin(kLibavExtensions), std::end(kLibavExtensions),
                  [&](const char* name) { return strcasecmp(extension, name) == 0; }))
    return ftLibav;
  return ftNone;
}

bool TWaveReader::Identify(const std::string& fileName) {
  if (identified_) return Fail(reAlreadyIdentified);
  lastError_.clear();
  lastRefusal_ = {};
  contentNote_.clear();
  // The extension is what follows the last '.' of the whole path, so a dot in a folder name does not
  // make one ("music.old/track" has the extension "old/track").
  const char* dot = std::strrchr(fileName.c_str(), '.');
  if (!dot) return Fail(reUnknownExtension);
  bool accepted;
  const TFileType type = TypeOfExtension(dot + 1);
  switch (type) {
    case ftWAV: accepted = IdentifyWAV(fileName); break;
    case ftMPEG: accepted = IdentifyMPEG(fileName, nullptr); break;
    case ftCDA: accepted = IdentifyCDA(fileName); break;
    case ftAIF: accepted = IdentifyAIF(fileName); break;
    case ftLibav: accepted = IdentifyLibav(fileName); break;
    default: return Fail(reUnknownExtension);
  }
  // The readers chosen by the extension alone: one that refuses the file may have been handed another kind
  // of file (the libraries' containers are told by their content).
  if (!accepted && (type == ftWAV || type == ftMPEG || type == ftAIF)) {
    try {
      contentNote_ = MisnamedContentNote(fileName, dot + 1);
    } catch (const std::bad_alloc&) {
      contentNote_.clear();
    }
  }
  // A rate no one records at is a damaged header, whatever container holds it (the libraries' files are
  // refused with their reason before this).
  if (accepted && !IsRecordedRate(fileFormat_.rate)) {
    const uint32_t rate = fileFormat_.rate;
    Close();
    return FailDamaged(platform::ContainerRefusal::Of("", "sample rate", 0, kRateOutsideRecordedRates, rate));
  }
  identified_ = accepted;
  return accepted;
}

bool TWaveReader::IdentifyWAV(const std::string& fileName) {
  auto wav = MakeFile<TFileWAV>(fileName);
  if (!wav) return Fail(reNoMemory);
  if (!wav->IsOpen()) return Fail(reOpenFailed);
  if (wav->IsBad()) return StartsAsWideWav(fileName) ? IdentifyLibav(fileName) : FailDamaged(wav->Refusal());
  // An empty data chunk holds no frames; scanning "to the end" from it would read other chunks as audio.
  if (wav->FormatTag() == kMpegFormatTag && wav->dataLength > 0) return IdentifyMPEG(fileName, std::move(wav));
  AcceptWAV(std::move(wav));
  return true;
}

void TWaveReader::AcceptWAV(std::unique_ptr<TFileWAV> wav) {
  fileFormat_ = {wav->fileSize, wav->frameCount, wav->sampleRate, wav->channels, wav->bitsPerSample};
  wav_ = std::move(wav);
  fileType_ = ftWAV;
}

// An MPEG file, or the data chunk of a WAV file whose format tag says it holds MPEG frames. Such a WAV
// file whose data shows no frame, or frames below the decoder's lowest rate, is left to a codec.
bool TWaveReader::IdentifyMPEG(const std::string& fileName, std::unique_ptr<TFileWAV> heldWav) {
  auto mpeg = heldWav ? MakeFile<TFileMPEG>(fileName, heldWav->dataOffset, heldWav->dataLength)
                      : MakeFile<TFileMPEG>(fileName);
  if (!mpeg) return Fail(reNoMemory);
  if (!mpeg->IsOpen()) return Fail(reOpenFailed);
  if (mpeg->IsBad() || (heldWav && mpeg->SamplingRate() < kMinMpegRate)) {
    if (!heldWav) return Fail(reDamaged);
    AcceptWAV(std::move(heldWav));
    return true;
  }
  fileFormat_ = {mpeg->FileSize(), mpeg->TotalSamples(), mpeg->SamplingRate(), uint16_t(mpeg->Channels()),
                 uint16_t(TFileMPEG::BitsPerSample())};
  mpeg_ = std::move(mpeg);
  fileType_ = ftMPEG;
  return true;
}

// A track file is identified whether or not its drive and track were found: that is known only when a
// stream is asked for.
bool TWaveReader::IdentifyCDA(const std::string& fileName) {
  auto cda = MakeFile<TFileCDA>(fileName);
  if (!cda) return Fail(reNoMemory);
  if (!cda->IsOpen()) return Fail(reOpenFailed);
  if (cda->IsBad()) return FailDamaged(cda->Refusal());
  fileFormat_ = {cda->fileSize, cda->frameCount, kCdaRate, kCdaChannels, kCdaBits};
  cda_ = std::move(cda);
  fileType_ = ftCDA;
  return true;
}

bool TWaveReader::IdentifyAIF(const std::string& fileName) {
  auto aif = MakeFile<TFileAIF>(fileName);
  if (!aif) return Fail(reNoMemory);
  if (aif->refused) return Fail(reDamaged);
  if (!aif->IsOpen()) return Fail(reOpenFailed);
  if (aif->IsBad()) return Fail(reDamaged);
  fileFormat_ = {aif->fileSize, aif->frameCount, aif->sampleRate, aif->channels, aif->bitsPerSample};
  aif_ = std::move(aif);
  fileType_ = ftAIF;
  return true;
}

// A file of a container the libraries read: refused with their own reason, below the damaged file's text
// and the file's name.
bool TWaveReader::IdentifyLibav(const std::string& fileName) {
  const TFileLibav::TLength length = readThrough_   ? TFileLibav::TLength::kOpen
                                     : countLength_ ? TFileLibav::TLength::kCount
                                                    : TFileLibav::TLength::kSkip;
  auto file = MakeFile<TFileLibav>(fileName, length, countProgress_);
  if (!file) return Fail(reNoMemory);
  if (!file->IsOpen() || file->IsStopped()) return Fail(reOpenFailed);
  if (file->IsUnsupported()) return Fail(reUnsupportedFormat);
  if (file->IsTooLong()) {
    Fail(reDamaged);
    try {
      lastError_ = TooLongText(fileName);
    } catch (const std::bad_alloc&) {
    }
    return false;
  }
  if (file->IsBad()) {
    Fail(reDamaged);
    try {
      lastError_ = LibavRefusalText(fileName, file->Reason());
    } catch (const std::bad_alloc&) {
      // The plain text, already in place.
    }
    return false;
  }
  fileFormat_ = {file->fileSize, file->frameCount, file->sampleRate, file->channels, file->bitsPerSample};
  libav_ = std::move(file);
  fileType_ = ftLibav;
  return true;
}

bool TWaveReader::LengthIsOpen() const { return libav_ && libav_->lengthOpen; }

int TWaveReader::SourcePercent() const {
  if (!streamOpen_ || !LengthIsOpen()) return 0;
  return static_cast<const libav::TAudioStreamLibav*>(stream_.get())->SourcePercent();
}

bool TWaveReader::OpenStream(uint32_t rate, uint16_t channels, uint16_t bits) {
  if (!identified_ || fileType_ == ftNone) {
    CloseStream();
    return Fail(reNotIdentified);
  }
  CloseStream();  // a stream left open by the caller is not leaked
  lastSeekResult_ = true;
  lastError_.clear();
  if (rate == 0) return FailStream(reBadRate);
  if (channels == 0) return FailStream(reBadChannels);
  if (bits != 8 && bits != 16 && bits != 32) return FailStream(reBadBits);
  // The block alignment is held in 16 bits and the bytes per second in 32, as in a WAV header: a format
  // whose sizes do not fit them is refused, since buffers are sized from them.
  const uint32_t blockAlign = uint32_t(channels) * (bits / 8);
  if (blockAlign > UINT16_MAX) return FailStream(reBadChannels);
  if (uint64_t(blockAlign) * rate > UINT32_MAX) return FailStream(reBadRate);
  outputFormat_.rate = rate;
  outputFormat_.channels = channels;
  outputFormat_.bits = bits;
  outputFormat_.blockAlign = uint16_t(blockAlign);
  outputFormat_.bytesPerSecond = blockAlign * rate;

  uint16_t sourceChannels = fileFormat_.channels;
  uint32_t sourceRate = fileFormat_.rate;
  uint16_t sourceBits = fileFormat_.bits;
  switch (fileType_) {
    case ftWAV:
      if (wav_->unsupported) return FailStream(reUnsupportedFormat);
      stream_ = wav_->CreateStream();
      // A codec that cannot be set up says so in its own words.
      if (!stream_ && !wav_->StreamError().empty()) {
        CloseStream();
        lastError_ = wav_->StreamError();
        return false;
      }
      break;
    case ftMPEG:
      if (fileFormat_.rate < kMinMpegRate) return FailStream(reUnsupportedFormat);
      try {
        // One output channel: the decoder mixes the channels itself.
        stream_ = mpeg_->CreateStream(channels == 1 ? kMpegMixDown : kMpegBothChannels, 32768.0f);
      } catch (const std::bad_alloc&) {
        stream_ = nullptr;
      }
      if (channels == 1) sourceChannels = 1;
      break;
    case ftCDA:
      if (cda_->IsUnresolved()) return FailStream(reCdDriveFailed);
      stream_ = cda_->CreateStream();
      break;
    case ftAIF:
      if (aif_->error) return FailStream(reUnsupportedFormat);
      stream_ = aif_->CreateStream();
      break;
    case ftLibav: {
      // A mono caller gets the frames folded by the stream, which then holds hours more of many channels.
      const TFileLibav::TDelivered delivered = libav_->DeliveredFor(rate, channels);
      bool tooLong = false;
      try {
        stream_ = libav_->CreateStream(delivered, &tooLong);
      } catch (const std::bad_alloc&) {
        stream_ = nullptr;
      }
      if (tooLong) {
        FailStream(reDamaged);
        try {
          lastError_ = TooLongText(libav_->FileName());
        } catch (const std::bad_alloc&) {
        }
        return false;
      }
      sourceRate = delivered.rate;
      sourceChannels = delivered.channels;
      sourceBits = delivered.bits;
      break;
    }
    default:
      return FailStream(reNotIdentified);
  }
  if (!stream_) return FailStream(reNoMemory);
  chain_ = BuildPipeline(stream_.get(), sourceRate, sourceChannels, sourceBits, rate, channels, bits);
  if (!chain_) return FailStream(reNoMemory);
  outputLength_ = chain_->GetLength();
  streamOpen_ = true;
  return true;
}

bool TWaveReader::Open(const std::string& fileName, uint32_t rate, uint16_t channels, uint16_t bits) {
  if (identified_) Close();
  return Identify(fileName) && OpenStream(rate, channels, bits);
}

bool TWaveReader::OpenStreamNative() {
  if (!identified_) return Fail(reNotIdentified);
  // A WAV file whose codec is missing keeps the width of its coded samples (4 bits for ADPCM): that is a
  // format the reader cannot deliver, not a width the caller asked for.
  if (fileFormat_.bits != 8 && fileFormat_.bits != 16 && fileFormat_.bits != 32) {
    CloseStream();
    return Fail(reUnsupportedFormat);
  }
  return OpenStream(fileFormat_.rate, fileFormat_.channels, fileFormat_.bits);
}

bool TWaveReader::OpenNative(const std::string& fileName) {
  if (identified_) Close();
  return Identify(fileName) && OpenStreamNative();
}

// A decoder that runs out of memory inside an open stream ends its data, as any other decoder failure
// does: the reader's callers never see an exception.
uint32_t TWaveReader::Read(void* destination, uint32_t frames) {
  if (!streamOpen_ || !lastSeekResult_) return 0;
  uint32_t n = 0;
  try {
    n = chain_->Read(destination, frames);
  } catch (const std::bad_alloc&) {
    n = 0;
  }
  // A file that fails under the stream (it shrank, or a read failed) ends the data early; that is not
  // its end, and it is told as damage. So is a file that counts frames and gives none from its start
  // (no data where its header points, a codec that decodes nothing of it): it has no sound to give.
  const bool nothingAtAll = n == 0 && frames > 0 && position_ == 0 && outputLength_ > 0;
  if (!readFailed_ && (stream_->Failed() || nothingAtAll)) {
    readFailed_ = true;
    lastError_ = kErrorTexts[reDamaged];
  }
  // A file read to the most its stream holds while its samples go on is not cut without a word.
  if (!readFailed_ && n < frames && fileType_ == ftLibav &&
      static_cast<libav::TAudioStreamLibav*>(stream_.get())->GoesOnPastSize()) {
    readFailed_ = true;
    try {
      lastError_ = TooLongText(libav_->FileName());
    } catch (const std::bad_alloc&) {
      lastError_ = kErrorTexts[reDamaged];
    }
  }
  position_ += n;
  return n;
}

bool TWaveReader::Seek(uint32_t frame) {
  if (!streamOpen_) return false;
  if (frame == position_) return lastSeekResult_;
  position_ = frame;
  try {
    lastSeekResult_ = chain_->Seek(frame);
  } catch (const std::bad_alloc&) {
    lastSeekResult_ = false;
  }
  return lastSeekResult_;
}

void TWaveReader::CloseStream() {
  streamOpen_ = false;
  readFailed_ = false;
  chain_.reset();
  stream_.reset();
  outputFormat_ = {};
  outputLength_ = 0;
  position_ = 0;
}

void TWaveReader::Close() {
  CloseStream();
  wav_.reset();
  mpeg_.reset();
  cda_.reset();
  aif_.reset();
  libav_.reset();
  identified_ = false;
  fileType_ = ftNone;
  fileFormat_ = {};
}
