// Small records used by the archive tests: a node with a value, a name and two shared links, and a record
// whose writer fails part-way.
#pragma once

#include <stdexcept>
#include <string>

#include "core/TBaseStream.h"

namespace coretest {

struct TTestNode : TSerial {
  static inline int alive = 0;
  int32_t value = 0;
  std::string name;
  TPtr<TTestNode> left, right;

  TTestNode() { ++alive; }
  TTestNode(const TTestNode& other) : TSerial(other), value(other.value), name(other.name), left(other.left), right(other.right) { ++alive; }
  ~TTestNode() override { --alive; }

  void Save(TBaseStream& s) override {
    WriteSerialId(s, "TTestNode");
    WriteSerialVersion(s, 1);
    s.WriteInt32(value).WriteString(name);
    s.WritePtr(left, "TTestNode");
    s.WritePtr(right, "TTestNode");
  }
  void Load(TBaseStream& s) override {
    CheckSerialId(s, "TTestNode");
    CheckSerialVersion(s, 1);
    s.ReadInt32(value).ReadString(name);
    s.ReadPtr(left, "TTestNode");
    s.ReadPtr(right, "TTestNode");
  }
};

// Another type under its own tag, for the tag checks.
struct TTestLeaf : TSerial {
  int32_t value = 0;
  void Save(TBaseStream& s) override {
    WriteSerialId(s, "L");
    WriteSerialVersion(s, 0);
    s.WriteInt32(value);
  }
  void Load(TBaseStream& s) override {
    CheckSerialId(s, "L");
    CheckSerialVersion(s, 0);
    s.ReadInt32(value);
  }
};

// Writes `bytes` bytes and then fails with a standard exception, or with a non-standard one.
struct TFailingRecord : TSerial {
  int bytes = 0;
  bool standard = true;
  void Save(TBaseStream& s) override {
    for (int i = 0; i < bytes; ++i) s.PutByte(static_cast<char>(i));
    if (standard) throw std::runtime_error("сбой записи");
    throw 42;
  }
  void Load(TBaseStream&) override {}
};

// A record of a fixed number of bytes.
struct TBlob : TSerial {
  std::string data;
  void Save(TBaseStream& s) override {
    WriteSerialId(s, "Blob");
    WriteSerialVersion(s, 0);
    s.WriteString(data);
  }
  void Load(TBaseStream& s) override {
    CheckSerialId(s, "Blob");
    CheckSerialVersion(s, 0);
    s.ReadString(data);
  }
};

}  // namespace coretest
