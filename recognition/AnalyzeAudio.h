// Audio to GS: lays the row grid over a selection, sizes the GS, starts the progress counters and runs the
// analysis method that the settings choose.
#pragma once

#include "recognition/AnalysisFrame.h"
#include "platform/base/Translation.h"

class hfguess;
class halgdat;

inline constexpr platform::TText kUnknownPitchMethodText = RZ_TEXT("recognition", "Вызван неизвестный метод обработки");

// 0 when the analysis ran, 1 when the selection was refused (under one row, or outside the audio; only
// the step is then stored in the GS). to = -1 means the end of the audio. After the GS has been sized and
// its method set, a method id outside 1..6 raises invalid_argument kUnknownPitchMethodText. Errors of the
// method, cancellation among them, pass on; the GS keeps the rows written so far.
int AnalyzeAudio(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);

// The grid of a GS that AnalyzeAudio has sized: its rows and step from the selection's first sample.
TAnalysisGrid GridOfAnalysis(const hfguess& gs, int from);

// The methods, called with the GS sized; each takes the row count and the step from the GS and returns 0.
int AnalyzeFftOctaves(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);
int AnalyzeFilterBank(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);
// These two also fill the GS's note events (and set their step to the GS's).
int AnalyzeDetectorKV107(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);
int AnalyzeDetectorCorr1(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);
// The note network: its note output in the rows, its notes as events (NetworkAnalysis.h). Without the
// model's files it raises TNetworkModelError (a runtime_error naming the missing file) before any row.
int AnalyzeNetwork(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);
// Computes nothing: the rows stay empty and no progress tick happens.
int AnalyzeNothing(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to);
