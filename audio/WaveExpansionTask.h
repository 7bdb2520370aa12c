// TWaveExpansionTask: copies any audio file the reader understands into a PCM WAV file, as a long task on
// the worker thread behind the progress dialog. ExpandAudioFile turns compressed audio (or a CD track)
// into a temporary WAV file that the audio document reads in its place; SaveAudioFile writes an opened
// audio file under a new name. Either may convert to the recognizer's format, 22050 Hz mono 16-bit, on the
// way, and both answer the length of the audio written, in samples at 22050 per second.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/WaveFileWriter.h"
#include "audio/WaveReader.h"
#include "core/TPtr.h"
#include "core/iLongOperation.h"
#include "platform/base/Translation.h"

class hfile;

inline constexpr platform::TText kExpandCaption = RZ_TEXT("audio", "Развертывание исходных данных...");
inline constexpr platform::TText kSaveAudioCaption = RZ_TEXT("audio", "Сохранение аудио-файла в...");

class TWaveExpansionTask final : public TLongTask {
public:
  // Frames of the output format copied between two looks at the cancel flag (about 5.9 s at 44100 Hz).
  static constexpr uint32_t kChunkFrames = 0x40000;

  // Expand mode: the target is a new temporary file "w_<source's base name><n>.wav".
  TWaveExpansionTask(const std::string& sourceName, bool toAnalysisFormat);
  // Save mode: the target is the given name.
  TWaveExpansionTask(const std::string& sourceName, const std::string& targetName, bool toAnalysisFormat);
  ~TWaveExpansionTask();

  void Run() override;
  void Finish() override;
  int GetPosition() override { return percent_.load(std::memory_order_relaxed); }
  bool HasProgress() override { return true; }

  // Samples at 22050 per second of the audio written; valid after a successful run.
  int32_t Length() const { return length_; }
  // Expand mode: the temporary file written; empty when the run failed or was cancelled.
  const TPtr<hfile>& TargetFile() const { return targetFile_; }
  // The name written to: the target of a save, the temporary file of an expansion once it was made.
  const std::string& TargetName() const { return targetName_; }
  // The system's reason for the writer's last failure (an errno value), 0 when it did not fail.
  int WriteFailureReason() const { return writer_.FailureReason(); }
  // The name that failure concerns when it is not the target (TWaveFileWriter::FailedName); empty else.
  const std::string& WriteFailedName() const { return writer_.FailedName(); }

private:
  void Copy();

  TWaveReader reader_;
  TWaveFileWriter writer_;
  std::string sourceName_;
  std::string targetName_;
  bool saveMode_;
  TPtr<hfile> targetFile_;
  bool toAnalysisFormat_;
  std::atomic<int> percent_{0};
  int32_t length_ = 0;
};

// Expands the source into a temporary WAV file under the progress dialog; out := that file. Throws
// runtime_error with the failure's text, "Действие было отменено пользователем." when the user cancelled;
// out is then unchanged and no file is left behind. A temporary file that cannot be written is named, with
// the system's reason on a second line; one whose folder lacks the room for the whole expansion is refused
// before a byte is written (NoRoomForExpansionText).
int32_t ExpandAudioFile(TPtr<hfile>& out, const std::string& sourceName, bool toAnalysisFormat);
// Writes the source under the target name; out := a reference to the target. A failure or cancellation
// throws as above and leaves whatever the target held before untouched; a target that cannot be written
// is named: "Не удается открыть файл <target> для записи." (CannotWriteTargetText), with the system's reason on
// a second line. The target may be the source
// itself: the new file is written beside it and put in place only when complete.
std::string CannotWriteTargetText(const std::string& targetName);
// "Недостаточно места на диске: развертывание займет <needed> МБ в папке <folder>, а свободно <free> МБ."
// (megabytes of 2^20 bytes: the need rounded up, the free space down).
std::string NoRoomForExpansionText(const std::string& folder, uint64_t neededBytes, uint64_t freeBytes);
int32_t SaveAudioFile(TPtr<hfile>& out, const std::string& sourceName, const std::string& targetName,
                      bool toAnalysisFormat);
