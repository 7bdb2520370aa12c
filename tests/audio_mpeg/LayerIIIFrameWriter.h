// Writes layer III frames from chosen side information, scale factors and quantised values: the encoder
// half of the bit-stream syntax, for frames that lame never makes (intensity stereo, mixed blocks, every
// Huffman table and code). Reference decoders read the files it writes; comparing them with ours checks
// syntax, tables and reconstruction independently of our own expectations.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/mpeg/LayerIIISideInfo.h"

namespace l3test {

struct GranuleChannel {
  LayerIIIGranuleInfo info;     // part2_3_length is filled in by the writer; big_values and the tables
                                // must cover the values
  unsigned count1 = 0;          // values in the count1 region (a multiple of 4, after 2 * big_values)
  // Lower rates: the scale-factor block number (0..2 for ordinary channels, 3..5 for the intensity
  // channel), the lengths per partition, and the intensity scale; the writer forms scalefac_compress.
  int lsfBlock = 0;
  unsigned slen[4] = {};
  unsigned intensityScale = 0;
  unsigned truncateBits = 0;    // bits cut from the end of the count1 region (the last quadruple then
                                // runs past part2_3_length and is dropped by the decoder)
  uint8_t scalefacL[22] = {};
  uint8_t scalefacS[13][3] = {};
  int q[576] = {};
};

struct Frame {
  bool mpeg1 = true;
  bool lowFamily = false;       // 11025/12000/8000 Hz (header bit 20 clear)
  int rateIndex = 0;
  int bitrateIndex = 14;        // 320 kb/s (MPEG-1), 144 kb/s (lower rates)
  int mode = 1;
  int modeExtension = 0;
  bool crc = false;
  unsigned mainDataBegin = 0;   // written as is; the frame's own main data follows the side information
  uint8_t scfsi[2][4] = {};
  GranuleChannel gr[2][2];      // [granule][channel]
};

// Code words written, per table (16..23 and 24..31 count under 16 and 24, the trees they share; the
// count1 tables under 32 and 33), and the linbits tables whose escape was used.
struct CodeUsage {
  std::vector<bool> used[34];
  bool escaped[32] = {};
  CodeUsage();
  bool Complete() const;  // every code word of every table, every escape
  std::string Missing() const;
};

// Appends one frame (main_data_begin 0; its main data must fit in the frame). False when it does not fit.
bool WriteFrame(const Frame& frame, std::vector<uint8_t>& out, CodeUsage* usage = nullptr);

// Largest magnitude a table can code.
int TableMax(unsigned table);

// A random frame of the given kind whose values stay well inside the output range. `features` picks what
// to exercise.
struct Features {
  bool mpeg1 = true;
  bool lowFamily = false;
  int rateIndex = 0;
  int mode = 1;                 // 0..3
  int modeExtension = 0;
  bool blockSwitching = true;   // short, mixed, start and stop blocks among long ones
  bool mixedBlocks = true;
  bool everyPair = false;       // big values run through all pairs of their table in turn
};
// Block types follow the legal sequence (long, start, short..., stop, long); `lastBlock` carries each
// channel's last block type from frame to frame (start with 0).
Frame RandomFrame(const Features& features, std::mt19937& rng, unsigned (&lastBlock)[2]);

}  // namespace l3test
