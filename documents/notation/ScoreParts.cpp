#include "documents/notation/ScoreParts.h"

#include <algorithm>
#include <map>

#include "documents/notation/GeneralMidiNames.h"

namespace notation {

namespace {

// The program most of the notes play (the first of those tied), 0 when none names one.
int MainProgram(const std::vector<NotationNote>& notes, const std::vector<size_t>& indexes) {
  std::map<int, size_t> counts;
  for (size_t i : indexes)
    if (notes[i].program >= 0) ++counts[std::min(notes[i].program, 127)];
  int best = 0;
  size_t most = 0;
  for (const auto& [program, count] : counts)
    if (count > most) {
      most = count;
      best = program;
    }
  return best;
}

double MeanKey(const std::vector<NotationNote>& notes, const std::vector<size_t>& indexes) {
  double sum = 0;
  for (size_t i : indexes) sum += notes[i].midiKey;
  return indexes.empty() ? 0.0 : sum / static_cast<double>(indexes.size());
}

// The hands of a keyboard instrument that a file gives as the only two tracks of a channel, of one program,
// each the only part of its track: one part, the higher track's notes on the upper staff. (Three tracks or
// more of a channel are lines of their own.)
void JoinHands(std::vector<PartNotes>& parts, const std::vector<NotationNote>& notes, std::map<int, int>& partsOfTrack) {
  std::map<int, int> partsOfChannel;
  for (const PartNotes& part : parts) ++partsOfChannel[part.channel];
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    PartNotes& a = parts[i];
    PartNotes& b = parts[i + 1];
    if (a.track == b.track || a.channel != b.channel || partsOfChannel[a.channel] != 2 || a.percussion ||
        a.program != b.program || !KeyboardProgram(a.program) || partsOfTrack[a.track] != 1 || partsOfTrack[b.track] != 1)
      continue;
    const bool aUpper = MeanKey(notes, a.notes) >= MeanKey(notes, b.notes);
    a.staffOf.assign(a.notes.size(), aUpper ? 0 : 1);
    a.staffOf.insert(a.staffOf.end(), b.notes.size(), aUpper ? 1 : 0);
    a.notes.insert(a.notes.end(), b.notes.begin(), b.notes.end());
    a.name = GeneralMidiName(a.program);
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

}  // namespace

bool KeyboardProgram(int program) { return program <= 7 || (program >= 16 && program <= 23) || program == 46; }

std::vector<PartNotes> GroupIntoParts(const std::vector<NotationNote>& notes, const NotationOptions& options) {
  std::vector<PartNotes> parts;
  if (options.oneInstrument) {
    PartNotes part;
    for (size_t i = 0; i < notes.size(); ++i) part.notes.push_back(i);
    if (!notes.empty()) {
      part.track = notes.front().track;
      part.channel = notes.front().channel;
    }
    part.program = MainProgram(notes, part.notes);
    part.name = GeneralMidiName(part.program);
    parts.push_back(std::move(part));
    return parts;
  }
  std::map<std::pair<int, int>, std::vector<size_t>> byInstrument;
  std::map<int, int> partsOfTrack;
  for (size_t i = 0; i < notes.size(); ++i) {
    auto [at, made] = byInstrument.try_emplace({notes[i].track, notes[i].channel});
    at->second.push_back(i);
    if (made) ++partsOfTrack[notes[i].track];
  }
  for (auto& [instrument, indexes] : byInstrument) {
    PartNotes part;
    part.track = instrument.first;
    part.channel = instrument.second;
    part.percussion = part.channel == kDrumChannel;
    part.program = MainProgram(notes, indexes);
    part.notes = std::move(indexes);
    const size_t track = static_cast<size_t>(std::max(0, part.track));
    if (partsOfTrack[part.track] == 1 && track < options.trackNames.size()) part.name = options.trackNames[track];
    if (part.name.empty()) part.name = part.percussion ? std::string("Drums") : GeneralMidiName(part.program);
    parts.push_back(std::move(part));
  }
  JoinHands(parts, notes, partsOfTrack);
  if (parts.empty()) {
    PartNotes part;
    part.track = 1;
    part.name = GeneralMidiName(0);
    parts.push_back(std::move(part));
  }
  // Parts of one name (tracks of one instrument) are told apart by their numbers: "Violin 1", "Violin 2".
  std::map<std::string, int> named, numbered;
  for (const PartNotes& part : parts) ++named[part.name];
  for (PartNotes& part : parts)
    if (named[part.name] > 1) part.name += " " + std::to_string(++numbered[part.name]);
  return parts;
}

}  // namespace notation
