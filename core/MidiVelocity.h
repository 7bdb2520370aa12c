// The system's rule between a note's volume (in GS level units) and a MIDI velocity.
#pragma once

#include <algorithm>
#include <cstdint>

// 0 below -2772, 120 at volume 0; louder volumes stop at 127, the largest a MIDI data byte holds.
inline uint8_t MidiVelocityOfVolume(int32_t volume) {
  if (volume < -2772) return 0;
  const int64_t velocity = (int64_t(volume) * 30 + 30) / 693 + 120;
  return static_cast<uint8_t>(std::min<int64_t>(velocity, 127));
}

// The volume of a velocity (1..127): (velocity * 693 - 83160) / 30. That quotient truncates toward zero,
// which for velocities below 120 gives a volume that maps back one velocity louder, so a file opened and
// saved again would creep up by one each time; such volumes step down to the loudest volume that maps back
// to the same velocity.
inline int32_t VolumeOfMidiVelocity(uint8_t velocity) {
  int32_t volume = (int32_t(velocity) * 693 - 83160) / 30;
  while (velocity > 0 && MidiVelocityOfVolume(volume) > velocity) --volume;
  return volume;
}
