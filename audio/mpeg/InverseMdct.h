// The inverse MDCT of layer III with its windows: 18 lines of a long block, or three short windows of six
// lines each, to 36 windowed time values.
#pragma once

// Long blocks (block type 0, 1 or 3): lines in[0..17] to out[0..35], windowed.
void InverseMdctLong(const float* in, float* out, unsigned blockType);

// Short blocks (block type 2): window w takes the lines in[w], in[w + 3], ..., in[w + 15] (the reordered
// layout); outputs 0..5 and 30..35 are 0, each window's 12 values are added at 6 + 6w.
void InverseMdctShort(const float* in, float* out);

// The 36 outputs of either kind, by block type.
void InverseMdct(const float* in, float* out, unsigned blockType);
