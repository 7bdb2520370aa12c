/*
 * Keeps a window of the file in one buffer. bufferPos_ is the window's file position, offset_ the
 * cursor within it, valid_ the bytes holding data, and dirty_ the prefix still to be written.
 * Reads refill the window at the cursor, and writes past its capacity flush it and slide it
 * forward. Every transfer to or from the C stream begins with an fseek, which C requires when an
 * update stream switches between reading and writing.
 */
#include "core/TFStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/base/RegularFile.h"

TFStream::TFStream(const char* path, const char* mode, int bufferSize) {
  // A file opened only for reading is opened as an outside file: never a pipe or a device.
  const std::string m = mode;
  // For example, "rb" takes the first branch, while "r+b" and "wb" take fopen.
  file_ = m.size() >= 1 && m[0] == 'r' && m.find('+') == std::string::npos ? platform::OpenRegularStream(path)
                                                                           : std::fopen(path, mode);
  Init(bufferSize);
}

TFStream::TFStream(std::FILE* file, int bufferSize) : file_(file) { Init(bufferSize); }

void TFStream::Init(int bufferSize) {
  capacity_ = std::max(bufferSize, 512);
  buffer_ = new char[capacity_];
  if (file_) {
    struct stat st;
    // Only a regular file gets a known length; otherwise fileLength_ stays 0 and Remaining reports
    // no limit.
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
      regular_ = true;
      fileLength_ = static_cast<long>(st.st_size);
    }
  }
}

TFStream::~TFStream() {
  Close();
  delete[] buffer_;
}

void TFStream::Failed() {
  if (!failed_) failure_ = errno != 0 ? errno : EIO;
  failed_ = true;
}

bool TFStream::HasError() const { return failed_ || (file_ && std::ferror(file_)); }

bool TFStream::Flush() {
  if (dirty_ > 0 && file_) {
    // The whole dirty prefix is rewritten. Writes only land at or below valid_, so every byte in
    // it was either read from the file or written.
    if (std::fseek(file_, bufferPos_, SEEK_SET) != 0 ||
        std::fwrite(buffer_, 1, static_cast<size_t>(dirty_), file_) != static_cast<size_t>(dirty_))
      Failed();
    fileLength_ = std::max(fileLength_, bufferPos_ + dirty_);
  }
  // Cleared even after a failure, so lost bytes are not retried; failed_ keeps the result for
  // later calls.
  dirty_ = 0;
  return !failed_;
}

bool TFStream::Close() {
  if (!file_) return !failed_;
  Flush();
  if (std::ferror(file_)) Failed();
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  return !failed_;
}

void TFStream::Fill(long position) {
  Flush();
  bufferPos_ = position;
  offset_ = 0;
  valid_ = 0;
  if (!file_) return;
  if (std::fseek(file_, position, SEEK_SET) != 0) return;
  valid_ = static_cast<int>(std::fread(buffer_, 1, static_cast<size_t>(capacity_), file_));
}

bool TFStream::GetByte(char& c) {
  if (offset_ >= valid_) {
    Fill(bufferPos_ + offset_);
    if (valid_ == 0) return false;
  }
  c = buffer_[offset_++];
  return true;
}

void TFStream::PutByte(char c) {
  if (offset_ >= capacity_) {
    Flush();
    bufferPos_ += offset_;
    offset_ = 0;
    valid_ = 0;
  }
  buffer_[offset_++] = c;
  valid_ = std::max(valid_, offset_);
  dirty_ = std::max(dirty_, offset_);
}

void TFStream::Seek(int position) {
  if (position < 0) position = 0;
  // The end of the valid bytes counts as inside, so writing continues in the buffer: with
  // bufferPos_ at 1000 and 200 bytes valid, Seek(1200) only moves offset_, while Seek(1201)
  // empties the buffer.
  if (position >= bufferPos_ && position <= bufferPos_ + valid_) {
    offset_ = static_cast<int>(position - bufferPos_);
    return;
  }
  Flush();
  bufferPos_ = position;
  offset_ = 0;
  valid_ = 0;
}

void TFStream::SeekEnd() {
  const long end = DataSize();
  Flush();
  bufferPos_ = end;
  offset_ = 0;
  valid_ = 0;
}

long TFStream::DataSize() const { return std::max(fileLength_, bufferPos_ + valid_); }

int64_t TFStream::Remaining() {
  // A pipe or a device has no known length: only its end tells.
  if (file_ && !regular_) return INT64_MAX;
  const long position = bufferPos_ + offset_;
  const long size = DataSize();
  return position < size ? size - position : 0;
}
