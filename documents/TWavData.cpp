#include "documents/TWavData.h"

#include <algorithm>
#include <stdexcept>

#include "core/TBaseStream.h"
#include "documents/RecordRate.h"

TWavData::TWavData() = default;
TWavData::~TWavData() = default;

void TWavData::Load(TBaseStream& stream) {
  CheckSerialId(stream, "TWavData");
  CheckSerialVersion(stream, 0);
  TWinData::Load(stream);
  uint32_t rate;
  int32_t storedLength, storedBegin, storedEnd;
  stream.ReadUInt32(rate);
  stream.ReadInt32(storedLength);
  stream.ReadInt32(storedBegin);
  stream.ReadInt32(storedEnd);
  savedLength = RescaleToDocumentRate(storedLength, rate);
  // No audio has a negative length; a record that says so is damaged.
  if (savedLength < 0) throw std::runtime_error(kBadDataFormatText);
  selBegin = RescaleToDocumentRate(storedBegin, rate);
  selEnd = RescaleToDocumentRate(storedEnd, rate);
  length = savedLength;
}

void TWavData::Save(TBaseStream& stream) {
  WriteSerialId(stream, "TWavData");
  WriteSerialVersion(stream, 0);
  TWinData::Save(stream);
  stream.WriteUInt32(kDocumentRate);
  stream.WriteInt32(savedLength);
  stream.WriteInt32(selBegin);
  stream.WriteInt32(selEnd);
}

void TWavData::WriteFile(const std::string&) {
  // Only a document with samples has audio to write.
  throw std::runtime_error(kNoAudioFileText);
}

void TWavData::SetSelBegin(int value) { selBegin = std::max(value, 0); }

void TWavData::SetSelEnd(int value) { selEnd = std::min(value, length - 1); }
