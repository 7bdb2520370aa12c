// An archive stream over a byte vector that the caller owns and keeps alive for the stream's life.
#pragma once

#include <vector>

#include "core/TBaseStream.h"
#include "core/TSerial.h"

class TMemStream : public TBaseStream {
public:
  // To write, pass an empty vector and take the bytes afterwards; to read, pass a vector holding a record.
  explicit TMemStream(std::vector<char>& data) : data_(&data) {}

  void PutByte(char c) override;
  bool GetByte(char& c) override;
  int Tell() override { return position_; }
  void Seek(int position) override;
  int Size() override { return static_cast<int>(data_->size()); }
  void SeekBegin() override { position_ = 0; }
  void SeekEnd() override { position_ = Size(); }
  bool Eof() override { return static_cast<size_t>(position_) == data_->size(); }
  int64_t Remaining() override;

private:
  std::vector<char>* data_;
  int position_ = 0;
};

// The bytes of a record as its Save writes them.
std::vector<char> SaveToBytes(TSerial& record);
// Reads the record from its bytes; fails as its Load does.
void LoadFromBytes(TSerial& record, std::vector<char>& bytes);
