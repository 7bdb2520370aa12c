// Colour arithmetic of the windows' pictures: the channel order of a colour and the ramps between colours.
// Colours are 0x00BBGGRR (red in the low byte).
#pragma once

#include <cstdint>

uint32_t SwapRedBlue(uint32_t color);
// a + i' (b - a) / n per channel (i' = max(i, 0), truncating toward zero), with red and blue exchanged.
uint32_t BlendColor(uint32_t a, uint32_t b, int i, int n);
void MakeGradient(int table[], uint32_t a, uint32_t b, int n);
// The first n / 2 entries from a to b, the rest from b to c.
void MakeGradient3(int table[], uint32_t a, uint32_t b, uint32_t c, int n);
