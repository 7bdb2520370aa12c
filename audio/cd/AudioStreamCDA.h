// The raw audio of one track read from a CD drive through the CD access layer, 26 sectors a request,
// each request tried three times before the stream gives up.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/IAudioStream.h"
#include "audio/cd/CdAccess.h"

class TAudioStreamCDA final : public IAudioStream {
public:
  static constexpr uint32_t kSectorsPerRequest = 26;
  static constexpr int kReadAttempts = 3;

  TAudioStreamCDA(int slot, uint32_t startLba, uint32_t sectors);

  uint32_t GetSize() const override { return size_; }
  // Positions at a byte of the track; a position at or past the end fails. A stream that has failed is
  // usable again after a seek that succeeds.
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;

private:
  // Reads the next sectors into the request; false when three attempts failed or nothing came.
  bool Fetch();

  uint32_t startLba_;
  uint32_t endLba_;
  uint32_t size_;
  std::unique_ptr<TCdReadRequest> request_;
  bool failed_;
  uint32_t cursor_ = 0;  // within the request's data area
  uint32_t end_ = 0;     // the end of the valid bytes
  uint32_t nextLba_;
  int slot_;
};
