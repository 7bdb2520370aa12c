// The base of every stored record: a record reads and writes itself through an archive stream.
#pragma once

class TBaseStream;

class TSerial {
public:
  virtual ~TSerial() = default;
  // Reads the object's record from the stream and replaces the object's contents with it.
  virtual void Load(TBaseStream& stream) = 0;
  // Writes the object's record.
  virtual void Save(TBaseStream& stream) = 0;
};
