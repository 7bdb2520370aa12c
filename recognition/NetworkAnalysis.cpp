#include "recognition/NetworkAnalysis.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "core/halgdat.h"
#include "recognition/AnalysisWorkers.h"
#include "recognition/AvailableCpus.h"
#include "recognition/TeamSizeControl.h"
#include "recognition/network/NetworkChordHolds.h"
#include "recognition/network/NetworkChordNotes.h"
#include "recognition/network/NetworkEarlyStarts.h"
#include "recognition/network/NetworkLateStarts.h"
#include "recognition/network/NetworkLineEnds.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkOddTones.h"
#include "recognition/network/NetworkRestrikes.h"
#include "recognition/network/NetworkSilence.h"
#include "recognition/network/NetworkSoundEnds.h"
#include "recognition/network/RunNetwork.h"

namespace {

constexpr int kNetworkGsBands = 84;
constexpr int kNetworkKeyOfBand0 = 3;  // band 0 (MIDI note 24) is network key 3 (key 0 is MIDI note 21)

// The first row that starts at or after a sample of the selection (relative to its first sample).
int FirstRowFrom(const TAnalysisGrid& grid, long long sample) {
  int row = static_cast<int>(std::max(0.0, std::floor(static_cast<double>(sample) / grid.step)));
  while (row > 0 && grid.RowStart(row - 1) - grid.from >= sample) --row;
  while (grid.RowStart(row) - grid.from < sample) ++row;
  return row;
}

// The row whose span holds a sample of the selection (the last row for a sample past its start).
int RowHolding(const TAnalysisGrid& grid, long long sample) {
  int row = std::clamp(static_cast<int>(std::floor(static_cast<double>(sample) / grid.step)), 0, grid.rows - 1);
  while (row > 0 && grid.RowStart(row) - grid.from > sample) --row;
  while (row + 1 < grid.rows && grid.RowStart(row + 1) - grid.from <= sample) ++row;
  return row;
}

// The team's windows, trials and quiet spells are ten times method 3's: a window takes the network some
// 13 ms on one core, where a frame of method 3 takes microseconds, and the pace is measured in quarters of
// a window (20 ms hold one or two windows of one worker, eight to ten of eight).
constexpr double kNetworkTeamTimeScale = 10;

std::mutex gReportLock;
TNetworkTeamReport gReport;

struct TNoteRows {
  int start;  // the note's first frame
  int band;   // -3 .. 84: MIDI note 24 + band
  const TNetworkBentNote* note;
  int first;  // first row
  int end;    // row after the last
  int16_t level;
};

}  // namespace

TNetworkNoteSettings NetworkNoteSettingsOf(const halgdat& settings) {
  TNetworkNoteSettings s;
  s.onsetThreshold = settings.Value(apNetOnset) / 100.0;
  s.frameThreshold = settings.Value(apNetFrame) / 100.0;
  s.minNoteFrames = settings.Value(apNetMinNote);
  s.refined = settings.Value(apNetNotes) == 0;
  s.bends = settings.Value(apNetBends) != 0;
  return s;
}

TNetworkGsWriter::TNetworkGsWriter(const TAnalysisGrid& grid, const TNetworkNoteSettings& settings,
                                   TRowLevelsSink rowLevels, TNoteEventSink addEvent)
    : grid_(grid),
      rowLevels_(std::move(rowLevels)),
      addEvent_(std::move(addEvent)),
      frames_(NetworkFrameCount(static_cast<long long>(grid.to) - grid.from)),
      maker_(frames_, settings),
      bends_(settings.bends),
      refined_(settings.refined),
      shortest_(settings.minNoteFrames + 1) {}

void TNetworkGsWriter::RowFrames(int row, int& first, int& end) const {
  const long long from = grid_.RowStart(row) - grid_.from;
  const long long to = grid_.RowStart(row + 1) - grid_.from;
  first = static_cast<int>((from + kNetworkFrameHop - 1) / kNetworkFrameHop);
  end = static_cast<int>((to + kNetworkFrameHop - 1) / kNetworkFrameHop);
  if (first >= end) {
    // A row shorter than a frame: the frame nearest its middle.
    first = static_cast<int>(std::lround(0.5 * static_cast<double>(from + to) / kNetworkFrameHop));
    end = first + 1;
  }
  first = std::clamp(first, 0, frames_ - 1);
  end = std::clamp(end, first + 1, frames_);
}

void TNetworkGsWriter::Frames(int first, int count, const float* note, const float* onset, const float* contour) {
  maker_.Push(first, count, note, onset);
  if (bends_ && contour) bendTracker_.Push(first, count, note, contour);
  held_.insert(held_.end(), note, note + static_cast<size_t>(count) * kNetworkKeys);
  received_ += count;
  WriteReadyRows();
}

void TNetworkGsWriter::WriteReadyRows() {
  for (; nextRow_ < grid_.rows; ++nextRow_) {
    int first, end;
    RowFrames(nextRow_, first, end);
    if (end > received_) break;
    int16_t* levels = rowLevels_(nextRow_);
    for (int band = 0; band < kNetworkGsBands; ++band) {
      float loudest = 0;
      for (int k = first; k < end; ++k)
        loudest =
            std::max(loudest, held_[static_cast<size_t>(k - heldFirst_) * kNetworkKeys + kNetworkKeyOfBand0 + band]);
      levels[band] = DetectorLevel(loudest);
    }
    TickAnalysisProgress(grid_, nextRow_);
    // Later rows start no earlier than this one's first frame.
    if (first > heldFirst_) {
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(first - heldFirst_) * kNetworkKeys);
      heldFirst_ = first;
    }
  }
}

TGsNoteExtras TNetworkGsWriter::Finish() {
  std::vector<int> held;
  std::vector<std::vector<TNetworkJoint>> joints;
  // Where the recording is at hand, an octave of two odd-partial tones is told from an overtone by its partials.
  TNetworkOctaveHeard octaveHeard;
  if (refined_ && sound_)
    octaveHeard = [this](const TNetworkNote& upper, const TNetworkNote& lower) {
      return IsOctaveOfOddTones(upper, lower, soundSamples_, sound_);
    };
  std::vector<TNetworkOnsetPeak> unmade;
  std::vector<TNetworkNote> found = maker_.Finish(&held, &joints, octaveHeard, &unmade);
  // A moved note's key, its start, and the start the network heard.
  struct TMoved {
    int key, start, heard;
    bool operator<(const TMoved& o) const { return key != o.key ? key < o.key : start < o.start; }
  };
  std::vector<TMoved> moved;
  // A note lengthened while its chord sounds: its key, its end and its end held on.
  struct TLengthened {
    int key, end, heldTo;
    bool operator<(const TLengthened& o) const { return key != o.key ? key < o.key : end < o.end; }
  };
  std::vector<TLengthened> lengthened;
  TGsNoteExtras extras;
  extras.held.reserve(found.size());
  for (const TNetworkNote& n : found)
    extras.held.push_back({static_cast<int64_t>(n.start) * kNetworkFrameHop,
                           static_cast<int64_t>(n.start + n.frames) * kNetworkFrameHop,
                           static_cast<uint8_t>(21 + n.key)});
  if (refined_ && sound_) {
    AddOctavesOfOddTones(found, held, joints, unmade, soundSamples_, sound_, shortest_);
    AddChordNotesCutShort(found, held, joints, unmade, shortest_);
    found = SplitNotesStruckAgain(found, held, joints, soundSamples_, sound_, shortest_);
    std::vector<bool> byHold;
    found = EndNotesWhereTheSoundFalls(std::move(found), held, soundSamples_, sound_, shortest_, {}, &byHold);
    // A chord's note the output let go while the chord and its own sound go on is held with them. It is
    // lengthened once the bends are read: they weigh a note's key and its glides over the frames the network
    // heard it.
    const std::vector<TNetworkNote> chordHeld =
        HoldChordNotesWhileTheySound(found, held, byHold, soundSamples_, sound_);
    for (size_t i = 0; i < found.size(); ++i)
      if (chordHeld[i].frames != found[i].frames)
        lengthened.push_back(
            {found[i].key, found[i].start + found[i].frames, chordHeld[i].start + chordHeld[i].frames});
    std::sort(lengthened.begin(), lengthened.end());
    const std::vector<TNetworkNote> heard = found;
    found = StartNotesWhereTheirSoundCameIn(std::move(found), soundSamples_, sound_);
    // The move keeps the notes' order: the starts that changed are the moved notes'.
    for (size_t i = 0; i < found.size(); ++i)
      if (found[i].start != heard[i].start) moved.push_back({found[i].key, found[i].start, heard[i].start});
    std::sort(moved.begin(), moved.end());
    // Notes the network started before their sound came in start where it leaps in (later than heard: they
    // are written where they now start).
    found = StartNotesWhereTheirSoundLeapsIn(std::move(found), soundSamples_, sound_);
  }
  if (!levels_.empty()) found = DropNotesInSilence(found, levels_);
  std::vector<TNetworkBentNote> notes;
  if (bends_) {
    notes = BendNetworkNotes(found, bendTracker_);
  } else {
    for (const TNetworkNote& n : found) notes.push_back({n, {}});
  }
  // A note whose sound rang on past its release ends where the next note of its line is struck. The bends
  // were read over the frames each note sounded, so the keys and joins stay; a bent note is left as it is.
  if (refined_ && sound_) {
    std::vector<TNetworkNote> written;
    std::vector<bool> bent;
    written.reserve(notes.size());
    bent.reserve(notes.size());
    for (const TNetworkBentNote& n : notes) {
      written.push_back(n.note);
      bent.push_back(!n.cents.empty());
      if (!n.cents.empty()) continue;
      // The start may have moved since; the end did not, unless the bends joined the note to another.
      TNetworkNote& w = written.back();
      const auto it = std::lower_bound(lengthened.begin(), lengthened.end(), TLengthened{w.key, w.start + w.frames, 0});
      if (it != lengthened.end() && it->key == w.key && it->end == w.start + w.frames) w.frames = it->heldTo - w.start;
    }
    written = EndNotesWhereTheirLineMovesOn(std::move(written), shortest_, bent);
    for (size_t i = 0; i < notes.size(); ++i) notes[i].note.frames = written[i].frames;
  }
  WriteReadyRows();
  if (grid_.rows <= 0) return extras;
  // The rows of every note, band by band in time order, so that notes of one band stay apart.
  std::vector<TNoteRows> rows;
  rows.reserve(notes.size());
  for (const TNetworkBentNote& bent : notes) {
    const TNetworkNote& n = bent.note;
    const int band = n.key - kNetworkKeyOfBand0;
    const long long start = static_cast<long long>(n.start) * kNetworkFrameHop;
    const long long end = static_cast<long long>(n.start + n.frames) * kNetworkFrameHop;
    const int first = RowHolding(grid_, start);
    const int last = std::min(std::max(FirstRowFrom(grid_, end), first + 1), grid_.rows);
    rows.push_back({n.start, band, &bent, first, last, DetectorLevel(static_cast<float>(n.amplitude))});
  }
  std::sort(rows.begin(), rows.end(), [](const TNoteRows& a, const TNoteRows& b) {
    return a.band != b.band ? a.band < b.band : a.start < b.start;
  });
  // Notes of one band in time order: one that the next overlaps ends where the next begins, and touching
  // notes stay apart by their levels (the map's notes are runs of one level). A row holds one note's start:
  // a note that begins in the row where the one before began starts a row later, unless it ends within
  // that row, in which case the two are heard as one.
  std::vector<TNoteRows> kept;
  kept.reserve(rows.size());
  for (TNoteRows r : rows) {
    if (!kept.empty() && kept.back().band == r.band) {
      TNoteRows& before = kept.back();
      const int first = std::max(r.first, before.first + 1);
      if (first >= r.end) {
        before.end = std::max(before.end, r.end);
        continue;
      }
      r.first = first;
      before.end = std::min(before.end, r.first);
      // A fifth of a per cent quieter: its velocity moves by one at most.
      if (before.end == r.first && before.level == r.level) --r.level;
    }
    kept.push_back(r);
  }
  rows.swap(kept);
  for (const TNoteRows& r : rows) {
    const TNetworkNote& n = r.note->note;
    const auto it = std::lower_bound(moved.begin(), moved.end(), TMoved{n.key, n.start, 0});
    if (it == moved.end() || it->key != n.key || it->start != n.start) continue;
    const int heardRow = RowHolding(grid_, static_cast<long long>(it->heard) * kNetworkFrameHop);
    if (heardRow <= r.first) continue;  // moved within its row: written where it was heard
    extras.early.push_back({grid_.RowStart(r.first) - grid_.from, grid_.RowStart(heardRow) - grid_.from,
                            static_cast<uint8_t>(21 + n.key)});
  }
  // The notes outside the bands, and the bends: a bend's points lie on the note's frames, from its first
  // frame's sample on, and the note starts at its first row.
  for (const TNoteRows& r : rows) {
    TNoteBendPtr bend;
    if (!r.note->cents.empty()) {
      auto made = std::make_shared<TNoteBend>();
      made->offset = static_cast<int32_t>(std::lround(static_cast<double>(r.note->note.start) * kNetworkFrameHop -
                                                      (grid_.RowStart(r.first) - grid_.from)));
      made->step = kNetworkFrameHop;
      made->cents = r.note->cents;
      bend = std::move(made);
    }
    if (r.band < 0 || r.band >= kNetworkGsBands)
      extras.notes.push_back({r.first, r.end, static_cast<uint8_t>(r.band), r.level, std::move(bend)});
    else if (bend)
      extras.bends.push_back({r.first, static_cast<uint8_t>(r.band), std::move(bend)});
  }
  std::erase_if(rows, [](const TNoteRows& r) { return r.band < 0 || r.band >= kNetworkGsBands; });
  // Events in row order, by band within a row.
  struct TEvent {
    int row;
    int band;
    int16_t level;
  };
  std::vector<TEvent> events;
  for (const TNoteRows& r : rows)
    for (int row = r.first; row < r.end; ++row) events.push_back({row, r.band, r.level});
  std::sort(events.begin(), events.end(),
            [](const TEvent& a, const TEvent& b) { return a.row != b.row ? a.row < b.row : a.band < b.band; });
  for (const TEvent& e : events) addEvent_(e.row, e.band, e.level);
  return extras;
}

namespace {

// Which files a folder's model files are, and as they were last written: while a folder's files stay the
// same, unchanged, a check of them holds.
struct TModelFilesIdentity {
  std::string folder;
  struct stat json {}, shard {};
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::optional<TModelFilesIdentity> IdentityOf(const std::string& folder) {
  TModelFilesIdentity identity;
  identity.folder = folder;
  if (::stat((folder + "/" + kNetworkModelJsonName).c_str(), &identity.json) != 0 ||
      ::stat((folder + "/" + kNetworkModelShardName).c_str(), &identity.shard) != 0)
    return std::nullopt;
  return identity;
}

std::mutex gCheckedLock;
std::optional<TModelFilesIdentity> gChecked;  // the files last found to be the pinned ones

}  // namespace

std::shared_ptr<const TNetworkModel> RequireNetworkModel() {
  // The files are looked at on every call: the model a process has loaded is kept, but a model folder
  // that has lost its files or holds other ones (or a test pointing RZ_NETWORK_MODEL elsewhere) is
  // reported with what is wrong with which file. The first load checks them itself, and files that are
  // still those checked last are not read again (reading and summing them cost a short run a fifth of
  // its time each).
  const std::string folder = FindNetworkModelFolder();
  const std::optional<TModelFilesIdentity> now = IdentityOf(folder);
  {
    std::lock_guard<std::mutex> hold(gCheckedLock);
    if (now && gChecked && gChecked->folder == folder && SameFile(gChecked->json, now->json) &&
        SameFile(gChecked->shard, now->shard) && TNetworkModel::InstalledIsLoaded())
      return TNetworkModel::Installed();
  }
  std::shared_ptr<const TNetworkModel> model;
  if (!TNetworkModel::InstalledIsLoaded()) {
    model = TNetworkModel::Installed();
  } else {
    if (!TNetworkModel::ArePinnedFiles(folder)) return TNetworkModel::Load(folder);
    model = TNetworkModel::Installed();
  }
  std::lock_guard<std::mutex> hold(gCheckedLock);
  gChecked = now;
  return model;
}

std::string NetworkModelProblem() {
  // The pinned files are known good without reading their graph; only others are read through.
  try {
    const std::string folder = FindNetworkModelFolder();
    if (!TNetworkModel::ArePinnedFiles(folder)) TNetworkModel::Load(folder);
    return "";
  } catch (const TNetworkModelError& e) {
    return e.what();
  }
}

int NetworkWorkers(int windows) {
  if (AnalysisWorkersForced()) return AnalysisWorkers();
  return std::max(1, std::min(AnalysisWorkers(), windows));
}

TNetworkTeamReport LastNetworkTeamReport() {
  std::lock_guard<std::mutex> hold(gReportLock);
  return gReport;
}

TGsNoteExtras RunNetworkAnalysis(IAnalysisSamples& samples, const TAnalysisGrid& grid,
                                 const TNetworkNoteSettings& settings, const TRowLevelsSink& rowLevels,
                                 const TNoteEventSink& addEvent) {
  const std::shared_ptr<const TNetworkModel> model = RequireNetworkModel();
  const long long count = static_cast<long long>(grid.to) - grid.from;
  TNetworkGsWriter writer(grid, settings, rowLevels, addEvent);
  std::vector<int> buffer;
  const TNetworkSampleReader read = [&](float* out, long long first, int n) {
    buffer.resize(static_cast<size_t>(n));
    samples.ReadInto(buffer.data(), static_cast<int>(grid.from + first), n);
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(buffer[static_cast<size_t>(i)]) / 32768.0f;
  };
  TNetworkRunOptions options;
  options.workers = NetworkWorkers(NetworkWindowCount(count));
  options.contour = settings.bends;
  options.progress = [](int, int) { CallCancelHook(); };
  TNetworkTeamReport report{options.workers, options.workers, options.workers, options.workers};
  std::optional<TTeamSizeControl> control;
  if (!AnalysisWorkersForced() && options.workers > 1) {
    // As many start as the CPUs that no other task wants right now (the calling thread, which only hands
    // the frames on, left out); the control corrects what this glimpse gets wrong.
    const int cpus = AffinityCpus();
    const int start = std::clamp(cpus - RunnableOtherTasks(), 1, options.workers);
    control.emplace(options.workers, 1, start, TeamClockSeconds(), kNetworkTeamTimeScale);
    options.startWorking = start;
    report.startWorking = report.fewestWorking = report.lastWorking = start;
    options.steer = [&, cpus](long lostCores, double windowsDone) {  // called after cpus goes out of scope
      const double now = TeamClockSeconds();
      const bool due = control->Due(now);
      const double cpu = due ? TeamCpuSeconds() : -1.0;
      const int freeCpus = due && control->ReturnMayBeDue(now) ? std::max(cpus - RunnableOtherTasks(), 0)
                                                              : TTeamSizeControl::kUnknownFree;
      report.lastWorking = control->Update(now, lostCores, windowsDone, cpu, freeCpus);
      report.fewestWorking = std::min(report.fewestWorking, report.lastWorking);
      return report.lastWorking;
    };
  }
  RunNetwork(
      *model, count, read,
      [&](int first, int n, const float* note, const float* onset, const float* contour) {
        writer.Frames(first, n, note, onset, contour);
      },
      options);
  {
    std::lock_guard<std::mutex> hold(gReportLock);
    gReport = report;
  }
  writer.FrameLevels(NetworkFrameLevels(count, read));
  writer.Sound(count, read);
  return writer.Finish();
}
