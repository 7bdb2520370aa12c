// A buffered archive stream over a C file. Reads and writes go through one buffer of at least 512 bytes,
// so that a record read or written from start to end costs one seek and one read or write per buffer.
#pragma once

#include <cstdio>

#include "core/TBaseStream.h"

class TFStream : public TBaseStream {
public:
  // Opens the file with fopen(path, mode). Does not fail: when the file cannot be opened the stream has no
  // C stream, which IsOpen reports.
  TFStream(const char* path, const char* mode, int bufferSize = 65536);
  // Takes over an already opened C stream (closed by the stream).
  TFStream(std::FILE* file, int bufferSize = 65536);
  ~TFStream() override;

  bool IsOpen() const { return file_ != nullptr; }
  // True when a write or read of the C stream failed.
  bool HasError() const;
  // The system's reason (an errno value) for the first failed write, seek or close; 0 when none failed.
  int FailureReason() const { return failure_; }
  // Writes out what is buffered and closes the file; false when any write or the close failed.
  bool Close();
  // Writes out what is buffered; false when the write failed.
  bool Flush();
  std::FILE* File() const { return file_; }

  void PutByte(char c) override;
  bool GetByte(char& c) override;
  int Tell() override { return static_cast<int>(bufferPos_ + offset_); }
  void Seek(int position) override;
  // The length of the data, bytes still in the buffer included.
  int Size() override { return static_cast<int>(DataSize()); }
  void SeekBegin() override { Seek(0); }
  void SeekEnd() override;
  bool Eof() override { return bufferPos_ + offset_ >= DataSize(); }
  int64_t Remaining() override;

private:
  // Records a failure of the C stream, and the system's reason for the first.
  void Failed();
  void Init(int bufferSize);
  void Fill(long position);
  long DataSize() const;

  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  int capacity_ = 0;
  long bufferPos_ = 0;  // file position of the buffer's first byte
  int offset_ = 0;      // the position within the buffer
  int valid_ = 0;       // valid bytes in the buffer
  int dirty_ = 0;       // bytes from the buffer's start still to be written
  long fileLength_ = 0; // the file's length as far as it has been written out
  bool regular_ = false; // a regular file, whose length is known (not a pipe or a device)
  bool failed_ = false; // a write or seek of the C stream failed
  int failure_ = 0;     // the system's reason for the first such failure
};
