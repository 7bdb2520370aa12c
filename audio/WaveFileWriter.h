// The one writer of WAV files: PCM, 8 or 16 bits, a fixed 46-byte header whose two sizes are written when
// the file is closed. The file goes through the save's road (platform::SaveOutput): written under a
// temporary name beside the target and renamed over it only when it is complete, so a failed write never
// destroys what was there; a device or a pipe is written in place, a directory refused, a link followed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/SaveOutput.h"

class TWaveFileWriter {
public:
  TWaveFileWriter() = default;
  virtual ~TWaveFileWriter();
  TWaveFileWriter(const TWaveFileWriter&) = delete;
  TWaveFileWriter& operator=(const TWaveFileWriter&) = delete;

  // Creates the file and writes the header; false with ErrorText set when the arguments are wrong (a block
  // alignment beyond 16 bits or a byte rate beyond 32 among them), a file is already open, the file cannot
  // be created or the target is write-protected.
  bool Open(const std::string& fileName, uint32_t rate, uint16_t channels, uint16_t bits);
  // Appends the bytes; the count written (0 with no file open). The data of one file stops short of 4 GiB:
  // what lies beyond is not written, with the reason EFBIG.
  uint32_t Write(const void* data, uint32_t bytes);
  // Writes both sizes and puts the file in place. Does nothing when no file is open.
  void Close();
  // Close, then the byte total 0.
  void Reset();
  // Ends the file without putting it in place: what was written is deleted and the target stays as it
  // was (a cancelled or failed copy). Does nothing when no file is open.
  void Abandon();

  bool IsOpen() const { return open_; }
  // Sample bytes written since Open; kept after Close until Reset or the next Open.
  uint32_t ByteTotal() const { return total_; }
  // The text of the last failure, empty when there was none.
  const std::string& ErrorText() const { return error_; }
  // The system's reason (an errno value) for the last failure: of Open, of a short Write or of Close; 0
  // when there was none.
  int FailureReason() const { return reason_; }
  // The name a failure of Open concerns when it is not the file's own: the folder of unnamed files that an
  // output through a pipe or a descriptor needs (platform::SaveOutput::FailedName). Empty else.
  const std::string& FailedName() const { return output_.FailedName(); }

  static constexpr uint32_t kHeaderBytes = 46;

private:
  void Failed(int reason);

  bool open_ = false;
  std::string error_;
  int reason_ = 0;
  uint32_t total_ = 0;
  int fd_ = -1;  // the output's descriptor while a file is open
  platform::SaveOutput output_;
};
