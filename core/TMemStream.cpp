/*
 * A byte vector as an archive stream: writes grow the vector, reads stop at its end, and the two
 * helpers save a record into a new vector or load one from bytes.
 */
#include "core/TMemStream.h"

void TMemStream::PutByte(char c) {
  const size_t at = static_cast<size_t>(position_);
  if (at >= data_->size()) data_->resize(at + 1);
  (*data_)[at] = c;
  ++position_;
}

bool TMemStream::GetByte(char& c) {
  const size_t at = static_cast<size_t>(position_);
  if (at >= data_->size()) return false;
  c = (*data_)[at];
  ++position_;
  return true;
}

void TMemStream::Seek(int position) {
  if (position < 0)
    position_ = 0;
  else
    position_ = position < Size() ? position : Size();
}

int64_t TMemStream::Remaining() {
  const int64_t size = static_cast<int64_t>(data_->size());
  return position_ < size ? size - position_ : 0;
}

std::vector<char> SaveToBytes(TSerial& record) {
  std::vector<char> bytes;
  TMemStream stream(bytes);
  record.Save(stream);
  return bytes;
}

void LoadFromBytes(TSerial& record, std::vector<char>& bytes) {
  TMemStream stream(bytes);
  record.Load(stream);
}
