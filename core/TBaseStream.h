// The archive: an abstract byte stream with big-endian primitives, record headers, and the table of shared
// objects through which a TPtr field stores each object once per stream.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/TPtr.h"
#include "core/TSerial.h"
#include "platform/base/Translation.h"

// The system's archive error texts.
inline constexpr platform::TText kStreamReadErrorText = RZ_TEXT("core", "Не удается прочесть байт из потока.");
inline constexpr platform::TText kUnknownIdText = RZ_TEXT("core", "Неизвестный идентификатор формата данных");
inline constexpr platform::TText kUnknownVersionText = RZ_TEXT("core", "Неизвестная версия формата данных");
inline constexpr platform::TText kPtrNotFoundText = RZ_TEXT("core", "Ссылка не найдена.");
inline constexpr platform::TText kPtrTagMismatchText = RZ_TEXT("core", "Несовпадение идентификаторов.");
// A record whose header values cannot be right (a zero rate, a negative count, a step not above 0).
inline constexpr platform::TText kBadDataFormatText = RZ_TEXT("core", "Неправильный формат данных");

// Throws the short-read error; every read primitive calls it when the data runs out.
[[noreturn]] void ThrowStreamReadError();

class TBaseStream {
public:
  // One entry of the table of shared objects: the object, kept alive until the stream dies, and its tag.
  struct TPtrRef {
    TPtr<TSerial> object;
    std::string tag;
  };

  TBaseStream() = default;
  TBaseStream(const TBaseStream&) = delete;
  TBaseStream& operator=(const TBaseStream&) = delete;
  virtual ~TBaseStream() = default;

  virtual void PutByte(char c) = 0;
  virtual bool GetByte(char& c) = 0;
  virtual int Tell() = 0;
  virtual void Seek(int position) = 0;
  virtual int Size() = 0;
  virtual void SeekBegin() = 0;
  virtual void SeekEnd() = 0;
  virtual bool Eof() = 0;

  // Bytes left between the position and the end of the data. Readers check a stored count against it
  // before they allocate anything for that count.
  virtual int64_t Remaining() = 0;

  // Throws the short-read error when fewer than count * bytesEach bytes remain. A stored count is checked
  // with this before it sizes an allocation, so that a crafted file cannot force a huge one.
  void CheckAvailable(uint64_t count, uint64_t bytesEach = 1);

  // Primitives; each returns the stream so that calls chain.
  TBaseStream& ReadChar(char& c);
  TBaseStream& WriteChar(char c);
  TBaseStream& ReadInt16(int16_t& v);
  TBaseStream& WriteInt16(int v);  // its low 16 bits
  TBaseStream& ReadUInt32(uint32_t& v);
  TBaseStream& WriteUInt32(uint32_t v);
  TBaseStream& ReadInt64(int64_t& v);
  TBaseStream& WriteInt64(int64_t v);
  TBaseStream& ReadDouble(double& v);
  TBaseStream& WriteDouble(double v);
  TBaseStream& ReadString(std::string& s);
  TBaseStream& WriteString(const std::string& s);

  // Conveniences over the primitives: a signed 32-bit value with the uint32 bit pattern, and a flag byte
  // (0 or 1 written; any non-zero byte reads as true).
  TBaseStream& ReadInt32(int32_t& v);
  TBaseStream& WriteInt32(int32_t v);
  TBaseStream& ReadBool(bool& v);
  TBaseStream& WriteBool(bool v);

  // A TPtr field: its tag "TPtr<typeName>", then a null flag, then either a back-reference to an object
  // met before in this stream or the object's own record.
  template <class T>
  void WritePtr(const TPtr<T>& p, const char* typeName);
  template <class T>
  void ReadPtr(TPtr<T>& p, const char* typeName);

  // The shared objects met so far, numbered from 0 in the order their records began.
  const std::vector<TPtrRef>& PtrTable() const { return table_; }

private:
  static std::string PtrTag(const char* typeName) { return std::string("TPtr<") + typeName + ">"; }
  // The index of the entry holding the object, or -1.
  long FindPtr(const TSerial* object) const;

  std::vector<TPtrRef> table_;
};

void WriteSerialId(TBaseStream& stream, const char* id);
// Reads and compares the identifier byte by byte; throws at the first byte that differs.
void CheckSerialId(TBaseStream& stream, const char* id);
void WriteSerialVersion(TBaseStream& stream, int version);
// Reads the version; throws when it is above the supported one; returns it so that readers can branch.
unsigned CheckSerialVersion(TBaseStream& stream, unsigned supported);

template <class T>
void TBaseStream::WritePtr(const TPtr<T>& p, const char* typeName) {
  const std::string tag = PtrTag(typeName);
  WriteSerialId(*this, tag.c_str());
  if (!p) {
    WriteChar(1);
    return;
  }
  WriteChar(0);
  const TSerial* object = p.Get();
  const long index = FindPtr(object);
  if (index >= 0) {
    if (table_[index].tag != tag) throw std::runtime_error(kPtrTagMismatchText);
    WriteChar(1);
    WriteUInt32(static_cast<uint32_t>(index));
    return;
  }
  // Numbered before its record is written, so that nested objects get higher numbers and a cycle back to
  // this object finds it.
  table_.push_back(TPtrRef{TPtr<TSerial>(p), tag});
  WriteChar(0);
  p->Save(*this);
}

template <class T>
void TBaseStream::ReadPtr(TPtr<T>& p, const char* typeName) {
  const std::string tag = PtrTag(typeName);
  CheckSerialId(*this, tag.c_str());
  char flag;
  ReadChar(flag);
  if (flag) {
    p.Reset();
    return;
  }
  ReadChar(flag);
  if (flag) {
    uint32_t index;
    ReadUInt32(index);
    if (index >= table_.size()) throw std::runtime_error(kPtrNotFoundText);
    const TPtrRef& ref = table_[index];
    if (ref.tag != tag) throw std::runtime_error(kPtrTagMismatchText);
    TPtr<T> found = ref.object.template DynamicCast<T>();
    if (!found) throw std::runtime_error(kPtrTagMismatchText);
    p = std::move(found);
    return;
  }
  TPtr<T> object = TPtr<T>::New();
  table_.push_back(TPtrRef{TPtr<TSerial>(object), tag});
  object->Load(*this);
  p = std::move(object);
}
