// Side information of a layer III frame: where its main data begins and, per granule and channel, how the
// main data is coded.
#pragma once

#include <cstddef>
#include <cstdint>

struct LayerIIIGranuleInfo {
  unsigned part2_3_length = 0;
  unsigned big_values = 0;
  unsigned global_gain = 0;
  unsigned scalefac_compress = 0;
  bool window_switching_flag = false;
  unsigned block_type = 0;  // 0 when window switching is off
  bool mixed_block_flag = false;
  unsigned table_select[3] = {0, 0, 0};
  unsigned subblock_gain[3] = {0, 0, 0};
  unsigned region0_count = 0;
  unsigned region1_count = 0;
  bool preflag = false;  // read with MPEG-1; set by the scale factors at the lower rates
  bool scalefac_scale = false;
  unsigned count1table_select = 0;

  bool ShortBlocks() const { return window_switching_flag && block_type == 2; }
  bool MixedBlocks() const { return ShortBlocks() && mixed_block_flag; }
};

struct LayerIIISideInfo {
  unsigned main_data_begin = 0;
  unsigned private_bits = 0;
  uint8_t scfsi[2][4] = {};          // MPEG-1 scale-factor selection, per channel and band group
  LayerIIIGranuleInfo gr[2][2];      // [granule][channel]
};

// Side-information bytes: 17 or 32 (MPEG-1, one or two channels), 9 or 17 (lower rates).
size_t LayerIIISideInfoBytes(bool mpeg1, int channels);

// Parses the side information from its bytes. False for invalid side information (window switching with
// block type 0), which makes the frame undecodable.
bool ParseLayerIIISideInfo(const uint8_t* bytes, bool mpeg1, int channels, LayerIIISideInfo& info);
