/*
 * Parses the quantising options of rz-midi and applies them to a note document. Take is called on
 * each argument and Finish once after the whole command line, which copies strength, swing and
 * --ends into the settings. QuantizeFileNotes then moves each note through QuantizeNote against
 * the document's tempo map, keeping that map at the division MidiFileDivision reads from the
 * file's header. Note times are converted between samples at 22050 a second and seconds.
 */
#include "tools/rz-midi/QuantizeOption.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/TNotes.h"
#include "documents/notation/NotationFile.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

constexpr double kRate = 22050.0;  // the notes' times are samples at the analysis rate

int32_t SampleOf(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  // Rounds to the nearest sample and clamps to [0, INT32_MAX]; 0.5 s gives 11025, a negative time
  // 0, and NaN or infinity 0.
  return static_cast<int32_t>(std::clamp<double>(std::llround(seconds * kRate), 0.0, INT32_MAX));
}

}  // namespace

std::optional<GridDivision> GridNamed(const std::string& text) {
  // "1/8t" gives {8, true}; "1/3", "1/64" or "1/8T" give none.
  for (int value : {1, 2, 4, 8, 16, 32}) {
    const std::string name = "1/" + std::to_string(value);
    if (text == name) return GridDivision{value, false};
    if (text == name + "t") return GridDivision{value, true};
  }
  return std::nullopt;
}

std::optional<double> PercentNamed(const std::string& text, double least, double most) {
  std::string number = text;
  if (!number.empty() && number.back() == '%') number.pop_back();
  // Only digits and dots pass, so a sign, exponent or space is refused; "75%" and "75" both give
  // 75.
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  // "1.2.3" passes the character check but fails here, because strtod stops before the second dot;
  // both bounds are inclusive.
  if (*end != '\0' || !std::isfinite(value) || value < least || value > most) return std::nullopt;
  return value;
}

bool QuantizeDocument(TNotes& notes, const TempoMap& map, const QuantizeSettings& settings) {
  // The loop walks a copy of the note pointers, not the document's list that SetStart and SetEnd
  // act on.
  const std::vector<TNote*> all(notes.notes.begin(), notes.notes.end());
  bool moved = false;
  for (TNote* note : all) {
    const NoteTimes in{note->start.time / kRate, note->end.time / kRate};
    const NoteTimes out = QuantizeNote(map, in, settings);
    // A time left where it was keeps its sample; one moved onto its line from within half a sample of it
    // rounds back to the same sample.
    const int32_t start = out.start == in.start ? note->start.time : SampleOf(out.start);
    int32_t end = out.end == in.end ? note->end.time : SampleOf(out.end);
    // A note keeps at least one sample of length: start 1000 with end 1000 gives end 1001; only at
    // INT32_MAX may end equal start.
    if (end <= start) end = start == INT32_MAX ? start : start + 1;
    moved = moved || start != note->start.time || end != note->end.time;
    // The start moves first when it stays below the present end, the end first otherwise.
    if (start < note->end.time) {
      note->SetStart(start);
      note->SetEnd(end);
    } else {
      note->SetEnd(end);
      note->SetStart(start);
    }
  }
  return moved;
}

void QuantizeFileNotes(TNotes& notes, const QuantizeSettings& settings, int division) {
  const TempoMap map = notation::DocumentMapOf(notes);
  // The map is stored only when a note moved, the document had no map of its own and the division
  // is 1..0x7FFF; a 0 from MidiFileDivision leaves none.
  if (!QuantizeDocument(notes, map, settings) || notes.tempoMap || division < 1 || division > 0x7FFF) return;
  notes.tempoMap = map;
  notes.tempoMapDivision = division;
}

int MidiFileDivision(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char head[14] = {};
  if (!file.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "MThd", 4) != 0) return 0;
  // Bytes 12 and 13 hold the division, high byte first: 0x01 0xE0 gives 480; a set top bit means
  // SMPTE timing.
  const int division = (head[12] << 8) | head[13];
  return (division & 0x8000) ? 0 : division;
}

int TQuantizeOptions::Take(int argc, char** argv, int& i, std::string& error) {
  const char* arg = argv[i];
  if (!std::strcmp(arg, "--ends")) {
    ends_ = true;
    return 1;
  }
  const bool valued = !std::strcmp(arg, "--quantize") || !std::strcmp(arg, "--strength") || !std::strcmp(arg, "--swing");
  // A valued option with nothing after it returns 0 with i unchanged, leaving the caller to treat
  // it as another argument.
  if (!valued || i + 1 >= argc) return 0;
  const std::string value = argv[++i];
  if (!std::strcmp(arg, "--quantize")) {
    const std::optional<GridDivision> grid = GridNamed(value);
    if (!grid) {
      error = platform::Fill(Tr("rz-midi", "Сетки «%1» нет: возьмите 1/1, 1/2, 1/4, 1/8, 1/16 или 1/32, "
                                           "для триолей с t на конце (1/8t)."),
                             {value});
      return -1;
    }
    // A later --quantize replaces an earlier one, as a later --strength or --swing replaces its
    // own.
    quantize_ = QuantizeSettings{};
    quantize_->grid = *grid;
  } else if (!std::strcmp(arg, "--strength")) {
    strength_ = PercentNamed(value, 0, 100);
    if (!strength_) {
      error = platform::Fill(Tr("rz-midi", "Сила квантования «%1» должна лежать в диапазоне 0..100 %."), {value});
      return -1;
    }
  } else {
    swing_ = PercentNamed(value, 50, 75);
    if (!swing_) {
      error = platform::Fill(Tr("rz-midi", "Свинг «%1» должен лежать в диапазоне 50..75 %."), {value});
      return -1;
    }
  }
  return 1;
}

bool TQuantizeOptions::Finish(std::string& error) {
  // The quantiser's settings mean nothing without its grid.
  if (!quantize_ && (strength_ || swing_ || ends_)) {
    error = Tr("rz-midi", "--strength, --swing и --ends задаются вместе с --quantize.");
    return false;
  }
  if (quantize_) {
    // Without --strength the notes move fully onto the lines; without --swing the grid's second
    // lines lie evenly at 50 %.
    quantize_->strengthPercent = strength_.value_or(100.0);
    quantize_->swingPercent = swing_.value_or(50.0);
    quantize_->ends = ends_;
  }
  return true;
}
