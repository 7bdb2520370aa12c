// Analysis method 6: the note network (recognition/network) hears the selection, and its notes become the
// GS's note events.
//
// Every row holds the network's note output of the row's frames (the largest, a frame k lying at sample
// k * 256 of the selection) for band i = key i + 3 (MIDI note 24 + i), in the level units of every method:
// trunc(500 ln value), -11512 at or below 1e-10. The notes are made from the note and onset outputs as
// basic-pitch makes them (NetworkNotes.h), refined unless the settings ask for the package's own
// (apNetNotes; NetworkRefinedNotes.h), and enter the events row by row: a note of frames [s, e) sounds in
// the rows from the one that holds its start (sample s * 256) up to, not including, the first that starts at
// or after its end, at least one row, with the level trunc(500 ln amplitude): its start and end lie within
// a row of the note's. A note of a
// band ends where the next of the band begins, and two that touch keep different levels (the later one
// unit lower if they had the same). A row holds the start of one note of a band: a note that begins in the
// row where the one before began starts a row later, or, when it ends within that row, is heard as part
// of the one before. Notes of keys outside the 84 bands (MIDI 21 to 23 and 108) have no band: they take
// their rows by the same rules and go with the GS beside its events (TGsNoteExtras), as do the notes' pitch
// bends when the settings ask for them (NetworkBends.h). The note map of method 6 is these events, and its
// notes are their runs of one level and the notes beside them (NoteSearch.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/GsNoteExtras.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/network/NetworkBends.h"
#include "recognition/network/NetworkNotes.h"
#include "recognition/network/RunNetwork.h"

class halgdat;

// The thresholds and shortest note of the settings (apNetOnset, apNetFrame in hundredths; apNetMinNote).
TNetworkNoteSettings NetworkNoteSettingsOf(const halgdat& settings);

// The rows and events of a grid from the network's frames of its selection (frame k at sample
// grid.from + k * 256), handed over in order. Each row is written, and ticks the progress, as soon as its
// frames are in; the events follow at Finish, in row order.
class TNetworkGsWriter {
public:
  TNetworkGsWriter(const TAnalysisGrid& grid, const TNetworkNoteSettings& settings, TRowLevelsSink rowLevels,
                   TNoteEventSink addEvent);

  // The frames of the selection (NetworkFrameCount of its samples).
  int FrameCount() const { return frames_; }
  // The contour (264 values a frame) is needed only for bends; null otherwise.
  void Frames(int first, int count, const float* note, const float* onset, const float* contour = nullptr);
  // The audio's level of each frame (NetworkFrameLevels): Finish then leaves out the notes that sound where
  // the recording is silent (NetworkSilence.h). Without them every note is written.
  void FrameLevels(std::vector<float> levels) { levels_ = std::move(levels); }
  // The selection's samples (called from Finish only): the refined notes then end where their sound falls
  // (NetworkSoundEnds.h). Without them they end where the network's output falls.
  void Sound(long long samples, TNetworkSampleReader read) {
    soundSamples_ = samples;
    sound_ = std::move(read);
  }
  // Writes the events; returns the notes outside the bands and the notes' bends.
  TGsNoteExtras Finish();

private:
  void WriteReadyRows();
  // The frames whose largest note output makes row i: [first, end).
  void RowFrames(int row, int& first, int& end) const;

  TAnalysisGrid grid_;
  TRowLevelsSink rowLevels_;
  TNoteEventSink addEvent_;
  int frames_;
  TNetworkNoteMaker maker_;
  bool bends_;
  bool refined_;
  int shortest_;  // frames of the shortest note kept
  TNetworkBendTracker bendTracker_;
  int received_ = 0;         // frames handed over
  int nextRow_ = 0;          // the next row to write
  int heldFirst_ = 0;        // the first frame of held_
  std::vector<float> held_;  // note output of the frames rows still need
  std::vector<float> levels_;  // the audio's level of each frame, when given
  long long soundSamples_ = 0;
  TNetworkSampleReader sound_;
};

// Runs the installed network over the grid's selection on the analysis's workers (a failure to load it
// raises TNetworkModelError, whose text names the missing or damaged file) and writes through the sinks;
// returns the notes outside the bands and the bends. The cancel hook is called at least every 50 ms while
// the network runs.
TGsNoteExtras RunNetworkAnalysis(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TNetworkNoteSettings& settings,
                        const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent);

class TNetworkModel;

// The installed model, once its files are where FindNetworkModelFolder says; TNetworkModelError (naming the
// missing or damaged file) otherwise.
std::shared_ptr<const TNetworkModel> RequireNetworkModel();

// Why the network cannot run: the text of the installed model's load failure (naming the missing or
// damaged file and how to get it), or "" when it loads.
std::string NetworkModelProblem();

// The workers of a run over `windows` windows: the forced number when one is set; otherwise no more than the
// windows and the analysis's workers (at least one). Unless forced, they share the windows as method 3's
// team shares its work on a busy machine (TeamSizeControl.h): as many start as there are CPUs that no other
// task wants, a worker rests for every two times the workers lose their cores in a window, one comes back
// after a quiet spell to a free CPU on trial, and stays only if the windows then go faster by at least half
// the share of CPU time it adds.
int NetworkWorkers(int windows);

// How the last run of the network's team went: its workers, those working at the start, the fewest that
// worked at once, and those working at the end.
struct TNetworkTeamReport {
  int workers = 0;
  int startWorking = 0;
  int fewestWorking = 0;
  int lastWorking = 0;
};
TNetworkTeamReport LastNetworkTeamReport();
