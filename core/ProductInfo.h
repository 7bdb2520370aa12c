// The product's name and a helper that shortens long texts for captions.
#pragma once

#include <string>

// The product string: the registry key's last part and the logo's hint.
inline constexpr const char* ProductString = "RO-ZARU Pro 4.0";

// s itself when it has at most n characters; otherwise its first k and last k characters around "...",
// with k = (n - 3) / 2. Characters are UTF-8 code points, so a Cyrillic title is never cut inside a letter.
std::string ShortenMiddle(const std::string& s, int n);
