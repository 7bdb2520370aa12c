// Opening an audio file as a decoded stream, by extension. Each file kind adds one opener to the table in
// DecodedSource.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/IAudioStream.h"

struct DecodedSource {
  std::shared_ptr<void> file;             // the file object the stream reads through; outlives the stream
  std::unique_ptr<IAudioStream> stream;   // declared after `file`, so destroyed before it
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
};

// Opens the file by its extension; false with the error text set when it cannot be read.
bool OpenDecodedSource(const std::string& path, DecodedSource* source, std::string* error);
