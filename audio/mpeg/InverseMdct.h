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

// Long blocks of all 32 subbands at once, in the layout the synthesis reads: in[k][sb] is line k of
// subband sb; out[t][sb] = output t + overlap[t][sb] for t < 18, and overlap[t][sb] becomes output 18 + t.
// All subbands use the window of blockType (0, 1 or 3). The outputs come frequency-inverted: odd time
// samples of odd subbands change sign, as the synthesis expects.
void InverseMdctLongLanes(const float (&in)[18][32], float (&out)[18][32], float (&overlap)[18][32],
                          unsigned blockType);
