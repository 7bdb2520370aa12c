// Small builders of Standard MIDI File and RIFF images for the reader's tests, so that every malformed case
// is spelled out as the bytes that show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace smftest {

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes);
void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value);

// "MThd", length 6, format, track count, division.
std::vector<uint8_t> Header(uint16_t format, uint16_t tracks, uint16_t division);
// "MTrk", the length of the events, the events given in hex.
std::vector<uint8_t> Track(const std::string& eventsHex);
// A whole file: header with the track count of the list, then the tracks.
std::vector<uint8_t> File(uint16_t format, uint16_t division, const std::vector<std::string>& tracksHex);

// A RIFF chunk: id, little-endian size (the real size unless one is given), data, and the pad byte after
// odd-sized data when pad is set.
std::vector<uint8_t> RiffChunk(const std::string& id, const std::vector<uint8_t>& data, bool pad = true);
// "RIFF", size, "RMID", then the chunks as given; the RIFF size counts them unless one is given.
std::vector<uint8_t> Rmid(const std::vector<std::vector<uint8_t>>& chunks, int64_t riffSize = -1);

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts);

}  // namespace smftest
