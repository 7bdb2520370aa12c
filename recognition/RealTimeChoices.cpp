/*
 * Turns an entry of the real-time list into an engine setup. SetUpRealTimeChoice picks the
 * algorithm, then configures whichever detector the engine made from the gate bars, and
 * SetRealTimeRecordingLimits sets the recorder's limits.
 */
#include "recognition/RealTimeChoices.h"

#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"

// Entries 0 and 2 share the sensor detector; SetUpRealTimeChoice tells them apart by setting mono
// for 2.
TRealTimeAlgorithm RealTimeAlgorithmOfChoice(int choice) {
  switch (choice) {
    case 0:
    case 2: return raSensors;
    case 1: return raCorrelators;
    case 3: return raRhythm;
    case kRealTimeNetworkChoice: return raNetwork;
    default: return raNone;
  }
}

bool SetUpRealTimeChoice(TRealTimeZuzi& engine, int choice, const TRealTimeGates& gates) {
  if (!engine.SetAlgorithm(RealTimeAlgorithmOfChoice(choice))) return false;
  // With the default absGate of 240 the gate is -40; rhythm's level threshold is then 1.25 × -40 =
  // -50.
  const float gate = -static_cast<float>(gates.absGate) / 6.0f;
  INoteDetector* detector = engine.Detector();
  if (auto* kv = dynamic_cast<TRealTimeKV107*>(detector)) {
    const bool mono = choice == 2;
    kv->SetMono(mono);
    kv->SetBandGainsOn(true);
    kv->SetAutoTune(false);
    kv->SetBandwidth(mono ? 0.06f : 0.02f);
    if (mono) kv->SetMonoOnsetCheck(false);
    engine.SetLatency(kv->GetLatencyBase(), kv->GetLatencySlope());
    // With the defaults, mono gives (240 - 192) / 240 = 0.2 and polyphonic gives 60 / 240 = 0.25.
    kv->SetRelativeThreshold(mono ? (240 - gates.relGate2) / 240.0f : gates.relGate1 / 240.0f);
    kv->SetGate(gate);
  } else if (auto* corr = dynamic_cast<TRealTimeCorr1*>(detector)) {
    corr->SetBandGainsOn(true);
    corr->SetAutoTune(false);
    corr->SetAttackFilter(true);
    engine.SetLatency(corr->GetLatencyBase(), corr->GetLatencySlope());
    corr->SetGate(gate);
  } else if (auto* rhythm = dynamic_cast<TRealTimeRthm1*>(detector)) {
    engine.SetLatency(rhythm->GetLatencyBase(), 0);
    rhythm->SetMinSlope(static_cast<float>(200 - gates.minAttack));
    rhythm->SetLevelThreshold(1.25f * gate);
  } else {
    // The network's notes carry their own times (its detector's lags).
    engine.SetLatency(0, 0);
  }
  // Channel 9 is the drums' channel, used for rhythm only.
  engine.Recorder().SetChannel(choice == 3 ? 9 : 0);
  return true;
}

void SetRealTimeRecordingLimits(TRealTimeZuzi& engine, int choice, int minDurationMs) {
  // Rhythm keeps notes of any length.
  engine.SetMinNoteLength(choice == 3 ? 0 : minDurationMs);
  // The network ends a note a sample before the next of its key begins: a gap of 0 keeps them apart.
  engine.SetMinGap(choice == 1 || choice == 3 || choice == kRealTimeNetworkChoice ? 0 : minDurationMs);
}
