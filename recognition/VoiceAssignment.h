// Voice numbers of found notes: among the notes sounding together, the louder take the lower voices.
#pragma once

#include <vector>

struct TVoiceNote {
  int start;
  int end;
  int volume;
};

// Walks the notes in the given order (start order) and returns, for each, the highest voice it reached
// while it sounded; 0 for a note shorter than minLength, which gets no voice. A new note takes voice
// 1 + the number of sounding notes at least as loud; quieter sounding notes move one voice up; when notes
// end, the voices above theirs move down.
std::vector<int> AssignVoiceNumbers(const std::vector<TVoiceNote>& notes, int minLength);
