// hwav: random access to the samples of one audio file as mono 16-bit samples at one rate (22050 per second
// unless another is given), the form in which the recognition engine sees audio. A file of at most 131072
// samples is held whole; a longer one through a window of 131072 consecutive samples in a ring buffer that
// moves along the file in steps of 65536 samples as reads require, reading only the samples that enter it.
// Reads are never refused: positions outside the file read as 0.
//
// No locking: every read may move the window, so one thread at a time uses a window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveReader.h"
#include "core/TPtr.h"

class hfile;

class hwav {
public:
  enum TOpenResult { hwOk = 0, hwCannotOpen = 1, hwDamaged = 2, hwUnsupported = 3 };

  static constexpr int32_t kWindowSize = 0x20000;
  static constexpr int32_t kIndexMask = 0x1FFFF;
  static constexpr int32_t kWindowStep = 0x10000;  // also the chunk of long reads

  // A rate of 0 means 22050 samples per second.
  explicit hwav(int32_t rate = 0);
  virtual ~hwav();
  hwav(const hwav&) = delete;
  hwav& operator=(const hwav&) = delete;

  // Opens the file's samples, closing the window first. A failure leaves the window closed and the file
  // reference as it was.
  TOpenResult Open(TPtr<hfile>& file);
  // Closes the reader and frees the buffer; the file reference stays.
  void Close();

  // out := the samples index .. index + count - 1 (zeros outside the file).
  void Read(std::vector<int>& out, int32_t index, uint32_t count);
  void ReadInto(int* destination, int32_t index, int32_t count);

  // Hands "Source name:... Length: ...s Freq: ... Channels: ...  ...Bit" to ReportProgressText.
  void PrintInfo();
  // The information line PrintInfo hands on.
  std::string InfoLine() const;

  const TPtr<hfile>& File() const { return file_; }
  // Samples of the file at the window's rate; 0 while closed. Positions are 32-bit signed, so a window
  // holds at most 2^31 - 1 samples (97,391.548 s at 22050 per second): a longer file is cut there.
  int32_t Length() const { return length_; }
  // The file goes on past the samples the window holds.
  bool IsCut() const { return cut_; }
  // What the user is told of a cut file: its length and where the window stops; empty for one held whole.
  std::string CutText() const;
  uint32_t Rate() const { return rate_; }
  bool IsOpen() const { return open_; }
  bool IsWholeFile() const { return wholeFile_; }
  int32_t WindowStart() const { return windowStart_; }
  int32_t WindowEnd() const { return windowEnd_; }
  const TWaveReader& Reader() const { return *reader_; }

private:
  // Reads samples first .. first + count - 1 into buffer positions at .. at + count - 1.
  void FetchSamples(int32_t at, int32_t first, int32_t count);
  // Reads up to count samples from the reader's position; the number delivered.
  int32_t ReadFromReader(int16_t* destination, int32_t count);
  void ShiftWindow(int32_t start);
  void ShiftWindowBack(int32_t start);
  void ShiftWindowForward(int32_t end);
  void CopyFromWindow(int* destination, int32_t index, int32_t count) const;
  void ReadRing(int* destination, int32_t index, int32_t count);

  TPtr<hfile> file_;
  std::unique_ptr<TWaveReader> reader_;
  int32_t length_ = 0;
  uint32_t rate_;
  bool open_ = false;
  bool wholeFile_ = true;
  bool cut_ = false;
  int32_t windowStart_ = 0;
  int32_t windowEnd_ = 0;
  std::vector<int16_t> buffer_;
  int32_t ringOffset_ = 0;
  int32_t indexShift_ = 0;
};
