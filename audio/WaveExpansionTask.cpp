#include "audio/WaveExpansionTask.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "core/hfile.h"
#include "platform/base/Translation.h"

namespace {

constexpr uint32_t kAnalysisRate = 22050;
constexpr platform::TText kNoMemoryText = RZ_TEXT("audio", "Нет памяти.");
constexpr platform::TText kCannotWriteText = RZ_TEXT("audio", "Не удается открыть файл для записи.");
// The copy buffer holds a chunk of frames, but never more than this many bytes: a file of thousands of
// channels copies in smaller chunks instead of asking for gigabytes.
constexpr size_t kMaxBufferBytes = size_t(16) << 20;

constexpr platform::TText kNoRoomText =
    RZ_TEXT("audio", "Недостаточно места на диске: развертывание займет %1 МБ в папке <%2>, а свободно %3 МБ.");
// The canonical header the writer puts before the samples.
constexpr uint64_t kWavHeaderBytes = 44;
constexpr uint64_t kMegabyte = uint64_t(1) << 20;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file that expands to hours (a few kilobytes of constant FLAC frames make an hour) would fill the disk
// before it failed; the room it needs is asked for before the first byte is written. A folder whose free
// space cannot be learnt is left to the writer.
void CheckRoomFor(const std::string& target, uint64_t bytes) {
  const std::string folder = FolderOf(target);
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return;
  const uint64_t available = uint64_t(fs.f_bavail) * fs.f_frsize;
  if (bytes > available) throw std::runtime_error(NoRoomForExpansionText(folder, bytes, available));
}

// The writer's refusal names no file; the expansion and the save name the one they could not write, as the
// other saves do, with the system's reason below.
[[noreturn]] void ThrowNamingTheTarget(const std::runtime_error& e, const TWaveExpansionTask& task,
                                       const std::string& targetName) {
  if (std::string(e.what()) != kCannotWriteText.Shown() || targetName.empty()) throw;
  const std::string& failed = task.WriteFailedName().empty() ? targetName : task.WriteFailedName();
  throw std::runtime_error(WithSaveOpenReason(CannotWriteTargetText(failed), targetName, task.WriteFailureReason()));
}

}  // namespace

std::string NoRoomForExpansionText(const std::string& folder, uint64_t neededBytes, uint64_t freeBytes) {
  return platform::Fill(kNoRoomText.Shown(), {std::to_string((neededBytes + kMegabyte - 1) / kMegabyte), folder,
                                              std::to_string(freeBytes / kMegabyte)});
}

TWaveExpansionTask::TWaveExpansionTask(const std::string& sourceName, bool toAnalysisFormat)
    : sourceName_(sourceName), saveMode_(false), toAnalysisFormat_(toAnalysisFormat) {}

TWaveExpansionTask::TWaveExpansionTask(const std::string& sourceName, const std::string& targetName,
                                       bool toAnalysisFormat)
    : sourceName_(sourceName), targetName_(targetName), saveMode_(true), toAnalysisFormat_(toAnalysisFormat) {}

// The writer has either put its file in place (Run succeeded) or abandoned it already.
TWaveExpansionTask::~TWaveExpansionTask() { writer_.Abandon(); }

void TWaveExpansionTask::Run() {
  // A save reads the file once from its start and writes what comes: a file whose length only decoding
  // it would tell is not counted first, and the gauge follows the reading through the file. An expansion
  // counts such a length first, so that the room its temporary file needs is known before it is written.
  reader_.SetReadThrough(saveMode_);
  reader_.SetCountProgress([this](int percent) {
    percent_.store(percent, std::memory_order_relaxed);
    try {
      CheckCancel();
    } catch (const std::runtime_error&) {
      return false;
    }
    return true;
  });
  const bool opened = toAnalysisFormat_ ? reader_.Open(sourceName_, kAnalysisRate, 1, 16) : reader_.OpenNative(sourceName_);
  if (!opened) {
    CheckCancel();
    throw std::runtime_error(reader_.ShownError());
  }
  percent_.store(0, std::memory_order_relaxed);
  const TWaveReader::TOutputFormat& format = reader_.OutputFormat();
  std::string target = targetName_;
  if (!saveMode_) {
    std::string drive, dir, name, ext;
    SplitPath(sourceName_, drive, dir, name, ext);
    CreateTempFile("w_" + name, "wav", targetFile_);
    target = targetFile_->GetName();
    targetName_ = target;
    CheckRoomFor(target, kWavHeaderBytes + uint64_t(reader_.OutputLength()) * format.blockAlign);
  }
  if (!writer_.Open(target, format.rate, format.channels, format.bits)) throw std::runtime_error(writer_.ErrorText());
  try {
    Copy();
  } catch (...) {
    // A failed or cancelled copy leaves nothing that looks like a finished file.
    writer_.Abandon();
    reader_.Close();
    throw;
  }
}

// Writes exactly what the reader delivers: a source that ends before its stated length (an estimated
// length of compressed data, a decoder that stops early) gives a shorter file and a shorter length. A file
// that fails while it is read (it shrinks, an input error) fails the copy.
void TWaveExpansionTask::Copy() {
  const TWaveReader::TOutputFormat format = reader_.OutputFormat();  // a copy: closing the stream clears it
  const uint32_t blockAlign = format.blockAlign;
  const uint32_t chunk = uint32_t(std::clamp<size_t>(kMaxBufferBytes / blockAlign, 1, kChunkFrames));
  std::vector<char> buffer;
  try {
    buffer.resize(size_t(chunk) * blockAlign);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(kNoMemoryText);
  }
  auto copy = [&](uint32_t frames) {
    const uint32_t n = reader_.Read(buffer.data(), frames);
    const uint32_t bytes = n * blockAlign;
    if (writer_.Write(buffer.data(), bytes) != bytes) throw std::runtime_error(kCannotWriteText);
    return n;
  };
  const uint32_t total = reader_.OutputLength();
  uint64_t written = 0;
  bool ended = false;
  uint32_t left = total;
  while (left > chunk) {
    const uint32_t n = copy(chunk);
    written += n;
    if (n < chunk) {
      ended = true;
      break;
    }
    left -= chunk;
    const int percent = reader_.LengthIsOpen() ? reader_.SourcePercent() : int(100 - uint64_t(left) * 100 / total);
    percent_.store(percent, std::memory_order_relaxed);
    CheckCancel();
  }
  if (!ended) written += copy(left);
  // A source that failed under the reader ended early: what was copied is not the whole file.
  if (reader_.ReadFailed()) throw std::runtime_error(reader_.LastError());
  reader_.CloseStream();
  writer_.Close();
  if (!writer_.ErrorText().empty()) throw std::runtime_error(writer_.ErrorText());
  length_ = int32_t(std::min<uint64_t>(written * kAnalysisRate / format.rate, INT32_MAX));
}

// A failed or cancelled expansion lets its temporary file go, which deletes it.
void TWaveExpansionTask::Finish() {
  if (HasError()) targetFile_.Reset();
}

int32_t ExpandAudioFile(TPtr<hfile>& out, const std::string& sourceName, bool toAnalysisFormat) {
  TWaveExpansionTask task(sourceName, toAnalysisFormat);
  try {
    RunLongTask(&task, kExpandCaption.Shown(), sourceName);
  } catch (const std::runtime_error& e) {
    ThrowNamingTheTarget(e, task, task.TargetName());
  }
  out = task.TargetFile();
  return task.Length();
}

std::string CannotWriteTargetText(const std::string& targetName) { return CannotOpenForWritingText(targetName); }

int32_t SaveAudioFile(TPtr<hfile>& out, const std::string& sourceName, const std::string& targetName,
                      bool toAnalysisFormat) {
  TWaveExpansionTask task(sourceName, targetName, toAnalysisFormat);
  try {
    RunLongTask(&task, kSaveAudioCaption.Shown(), targetName);
  } catch (const std::runtime_error& e) {
    ThrowNamingTheTarget(e, task, targetName);
  }
  out = MakeFilePtr(targetName);
  return task.Length();
}
