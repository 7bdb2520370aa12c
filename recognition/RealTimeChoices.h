// The real-time dialog's list of detectors and how it sets each one up, for the tools and benchmarks that
// drive the live road as the dialog would: the four of the list and the note network after them.
#pragma once

#include "recognition/TRealTimeZuzi.h"

// The list's entries: 0 polyphonic sensors, 1 correlators, 2 monophonic sensors, 3 rhythm, 4 the network.
inline constexpr int kRealTimeChoices = 5;
inline constexpr int kRealTimeNetworkChoice = 4;

// The positions of the dialog's gate bars, their defaults as a new dialog shows them.
struct TRealTimeGates {
  int absGate = 240;
  int relGate1 = 60;
  int relGate2 = 192;
  int minAttack = 170;
};

TRealTimeAlgorithm RealTimeAlgorithmOfChoice(int choice);

// Chooses the entry's detector on the engine and sets it, its latencies, the recorder's channel (the drums'
// for rhythm) and the gates as the dialog does. False with the engine's error text when the detector
// cannot be made.
bool SetUpRealTimeChoice(TRealTimeZuzi& engine, int choice, const TRealTimeGates& gates = {});

// The recorder's shortest note and joining gap for the entry, from the settings' shortest duration (ms).
void SetRealTimeRecordingLimits(TRealTimeZuzi& engine, int choice, int minDurationMs);
