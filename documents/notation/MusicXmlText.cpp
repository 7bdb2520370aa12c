#include "documents/notation/MusicXmlText.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "documents/notation/GeneralMidiNames.h"
#include "documents/notation/NoteValues.h"
#include "platform/base/LegacyText.h"

namespace notation {

namespace {

// The text as XML character data. Names from MIDI files are often in an 8-bit code page: they are read
// as the user's legacy code page where they are not UTF-8 (platform/base/LegacyText.h), so that the file
// stays well-formed and a Russian name written in Windows-1251 reads as written.
void Escaped(std::string& out, const std::string& raw) {
  const std::string text = platform::LegacyTextAsUtf8(raw);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+FFFE and U+FFFF are no XML characters.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters have no place in XML 1.0 text.
        if (c >= 0x20 || c == '\t' || c == '\n') out += static_cast<char>(c);
    }
  }
}

void Number(std::string& out, long long value) { out += std::to_string(value); }

// The note a tempo mark counts: the meter's beat, as musicians mark it (a half in 2/2, a dotted quarter in
// 6/8, an eighth in 7/8). A beat no plain value names (1/64) is counted in quarters.
struct MarkUnit {
  const char* name;
  bool dotted;
  double quarters;  // the unit's length
};

MarkUnit MarkUnitOf(const Meter& meter) {
  const bool dotted = meter.Compound();
  const double plain = meter.BeatQuarters() / (dotted ? 1.5 : 1.0);
  static constexpr std::pair<double, const char*> kValues[] = {
      {4, "whole"}, {2, "half"}, {1, "quarter"}, {0.5, "eighth"}, {0.25, "16th"}, {0.125, "32nd"}};
  for (const auto& [quarters, name] : kValues)
    if (plain == quarters) return {name, dotted, meter.BeatQuarters()};
  return {"quarter", false, 1.0};
}

// A tempo with at most two decimals, none when whole.
std::string TempoText(double tempo) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", tempo);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The alteration a key signature gives a letter.
int SignatureAlter(char step, int fifths) {
  static const char kSharpOrder[] = "FCGDAEB";
  static const char kFlatOrder[] = "BEADGCF";
  for (int i = 0; i < std::min(fifths, 7); ++i)
    if (kSharpOrder[i] == step) return 1;
  for (int i = 0; i < std::min(-fifths, 7); ++i)
    if (kFlatOrder[i] == step) return -1;
  return 0;
}

const char* AccidentalName(int alter) {
  switch (alter) {
    case -2: return "flat-flat";
    case -1: return "flat";
    case 1: return "sharp";
    case 2: return "double-sharp";
    default: return "natural";
  }
}

// Where a drum's notes stand on a percussion staff, as drum parts are commonly written: the bass drum in
// the bottom space, the snare on the third space, toms between, cymbals and hi-hats above with crossed heads.
struct DrumPlace {
  char step;
  int octave;
  bool cymbal;
};

DrumPlace DrumPlaceOf(int key) {
  switch (key) {
    case 35: case 36: return {'F', 4, false};
    case 37: return {'C', 5, true};
    case 38: case 39: case 40: return {'C', 5, false};
    case 41: case 43: return {'A', 4, false};
    case 45: case 47: return {'D', 5, false};
    case 48: case 50: return {'E', 5, false};
    case 42: case 44: case 46: return {'G', 5, true};
    case 49: case 52: case 55: case 57: return {'A', 5, true};
    case 51: case 53: case 59: return {'F', 5, true};
    default: return {'E', 4, false};
  }
}

// The signs of a staff's clef.
const char* ClefSigns(Clef clef) {
  switch (clef) {
    case Clef::Treble: return "<sign>G</sign><line>2</line>";
    case Clef::Bass: return "<sign>F</sign><line>4</line>";
    case Clef::Alto: return "<sign>C</sign><line>3</line>";
    case Clef::TrebleOctaveDown: return "<sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change>";
    case Clef::Percussion: break;
  }
  return "<sign>percussion</sign>";
}

bool Holds(const std::vector<int>& keys, int key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// The drum keys a percussion part plays, ascending.
std::vector<int> DrumKeysOf(const ScorePart& part) {
  std::vector<int> keys;
  for (const ScoreStaff& staff : part.staves)
    for (const ScoreVoice& voice : staff.voices)
      for (const ScoreChord& chord : voice.chords) keys.insert(keys.end(), chord.keys.begin(), chord.keys.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Writes one part's bars.
class PartWriter {
public:
  // The tempo marks, which hold for the whole score, are written in the first part alone.
  // `notes` counts the notes and rests of every part written.
  PartWriter(std::string& out, const Score& score, const ScorePart& part, bool marksTempo, size_t& notes,
             size_t mostNotes)
      : out_(out), score_(score), part_(part), marksTempo_(marksTempo), key_(score.key), notes_(notes),
        mostNotes_(mostNotes) {
    cursors_.resize(part.staves.size());
    for (size_t s = 0; s < part.staves.size(); ++s) cursors_[s].assign(part.staves[s].voices.size(), 0);
  }

  void Write(const std::string& id) {
    partId_ = id;
    out_ += "  <part id=\"";
    out_ += id;
    out_ += "\">\n";
    for (size_t i = 0; i < score_.measures.size(); ++i) Measure(i);
    out_ += "  </part>\n";
  }

private:
  void Measure(size_t index) {
    const ScoreMeasure& m = score_.measures[index];
    out_ += "    <measure number=\"";
    Number(out_, m.number);
    out_ += m.pickup ? "\" implicit=\"yes\">\n" : "\">\n";
    const bool meterChanged = index > 0 && !(score_.measures[index - 1].meter == m.meter);
    const bool keyChanged = index > 0 && m.key && !(*m.key == key_);
    if (m.key) key_ = *m.key;
    if (index == 0 || meterChanged || keyChanged) Attributes(m, index == 0, index == 0 || meterChanged, keyChanged);
    if (m.tempo && marksTempo_) TempoMark(m, *m.tempo, 0);
    if (marksTempo_)
      for (const auto& [offset, tempo] : m.laterTempos) TempoMark(m, tempo, offset);
    const int whole = m.meter.numerator * 4 * kDivisionsPerQuarter / m.meter.denominator;
    BarRhythm rhythm;
    rhythm.barLength = whole;
    rhythm.compound = m.meter.Compound();
    rhythm.beat = static_cast<int>(m.meter.BeatQuarters() * kDivisionsPerQuarter + 0.5);
    if (rhythm.beat <= 0) rhythm.beat = whole;
    rhythm.first = m.pickup ? whole - m.length : 0;
    rhythm.last = rhythm.first + m.length;
    bool firstVoice = true;
    for (size_t s = 0; s < part_.staves.size(); ++s) {
      alters_.clear();
      // The voices with notes in the bar; a staff with none gets a whole-bar rest in its first voice.
      const size_t voices = part_.staves[s].voices.size();
      std::vector<bool> hasNotes(voices);
      for (size_t v = 0; v < voices; ++v) {
        const std::vector<ScoreChord>& chords = part_.staves[s].voices[v].chords;
        size_t& cursor = cursors_[s][v];
        while (cursor < chords.size() && chords[cursor].end <= m.start) ++cursor;
        hasNotes[v] = cursor < chords.size() && chords[cursor].start < m.start + m.length;
      }
      const bool silent = std::find(hasNotes.begin(), hasNotes.end(), true) == hasNotes.end();
      bool staffWritten = false;
      for (size_t v = 0; v < voices; ++v) {
        const std::vector<ScoreChord>& chords = part_.staves[s].voices[v].chords;
        const size_t cursor = cursors_[s][v];
        if (!hasNotes[v] && !(silent && v == 0)) continue;
        if (!firstVoice) {
          out_ += "      <backup><duration>";
          Number(out_, m.length);
          out_ += "</duration></backup>\n";
        }
        firstVoice = false;
        // A second voice beside the staff's first one leaves its gaps blank instead of writing rests.
        blankGaps_ = staffWritten && part_.staves[s].voices[v].secondary;
        staffWritten = true;
        Voice(m, rhythm, chords, cursor, static_cast<int>(s * 4 + v + 1), static_cast<int>(s + 1));
      }
    }
    out_ += "    </measure>\n";
  }

  void Attributes(const ScoreMeasure& m, bool first, bool meter, bool key) {
    out_ += "      <attributes>\n";
    if (first) {
      out_ += "        <divisions>";
      Number(out_, kDivisionsPerQuarter);
      out_ += "</divisions>\n";
    }
    if (first || key) {
      out_ += "        <key><fifths>";
      Number(out_, key_.fifths);
      out_ += key_.minor ? "</fifths><mode>minor</mode></key>\n" : "</fifths><mode>major</mode></key>\n";
    }
    if (meter) {
      out_ += "        <time><beats>";
      Number(out_, m.meter.numerator);
      out_ += "</beats><beat-type>";
      Number(out_, m.meter.denominator);
      out_ += "</beat-type></time>\n";
    }
    if (first) {
      if (part_.staves.size() > 1) {
        out_ += "        <staves>";
        Number(out_, static_cast<long long>(part_.staves.size()));
        out_ += "</staves>\n";
      }
      for (size_t s = 0; s < part_.staves.size(); ++s) {
        out_ += "        <clef number=\"";
        Number(out_, static_cast<long long>(s + 1));
        out_ += "\">";
        out_ += ClefSigns(part_.staves[s].clef);
        out_ += "</clef>\n";
      }
    }
    out_ += "      </attributes>\n";
  }

  // A mark `offset` divisions into the bar: the writing position moves there and back, for readers that
  // place a direction's sound at the position, not at its offset.
  void TempoMark(const ScoreMeasure& m, double tempo, int offset) {
    if (offset > 0) {
      out_ += "      <forward><duration>";
      Number(out_, offset);
      out_ += "</duration></forward>\n";
    }
    const MarkUnit unit = MarkUnitOf(m.meter);
    out_ += "      <direction placement=\"above\">\n        <direction-type><metronome><beat-unit>";
    out_ += unit.name;
    out_ += "</beat-unit>";
    if (unit.dotted) out_ += "<beat-unit-dot/>";
    // The mark shows whole beats a minute, as musicians write it; the sound keeps the exact tempo.
    out_ += "<per-minute>";
    Number(out_, std::llround(tempo / unit.quarters));
    out_ += "</per-minute></metronome></direction-type>\n";
    out_ += "        <staff>1</staff>\n        <sound tempo=\"";
    out_ += TempoText(tempo);
    out_ += "\"/>\n      </direction>\n";
    if (offset > 0) {
      out_ += "      <backup><duration>";
      Number(out_, offset);
      out_ += "</duration></backup>\n";
    }
  }

  // One voice of the bar: its chords, cut at the bar lines and tied over them, and rests between.
  void Voice(const ScoreMeasure& m, BarRhythm& rhythm, const std::vector<ScoreChord>& chords, size_t cursor,
             int voice, int staff) {
    const int64_t offset = rhythm.first - m.start;  // from score positions to the bar's own
    std::vector<int> boundaries;
    size_t last = cursor;
    for (; last < chords.size() && chords[last].start < m.start + m.length; ++last) {
      boundaries.push_back(static_cast<int>(std::max(chords[last].start, m.start) + offset));
      boundaries.push_back(static_cast<int>(std::min(chords[last].end, m.start + m.length) + offset));
    }
    if (last == cursor && !m.pickup) {
      CountNote();
      out_ += "      <note><rest measure=\"yes\"/><duration>";
      Number(out_, m.length);
      out_ += "</duration><voice>";
      Number(out_, voice);
      out_ += "</voice><staff>";
      Number(out_, staff);
      out_ += "</staff></note>\n";
      return;
    }
    rhythm.FindTripletSpans(boundaries);
    int position = rhythm.first;
    for (size_t c = cursor; c < last; ++c) {
      const ScoreChord& chord = chords[c];
      const int from = static_cast<int>(std::max(chord.start, m.start) + offset);
      const int to = static_cast<int>(std::min(chord.end, m.start + m.length) + offset);
      if (from > position) Gap(position, from, rhythm, voice, staff);
      Pieces(from, to, rhythm, &chord, chord.start < m.start, chord.end > m.start + m.length, voice, staff);
      position = std::max(position, to);
    }
    if (position < rhythm.last) Gap(position, rhythm.last, rhythm, voice, staff);
  }

  // Where a voice has no note: rests, or a blank stretch for a second voice. Within a group of triplets a
  // second voice writes its rests too: a group is bracketed from its first value to its last, and a blank
  // part of it left the bracket open (readers then drew the voice's next notes into it).
  void Gap(int from, int to, const BarRhythm& rhythm, int voice, int staff) {
    if (!blankGaps_) {
      Pieces(from, to, rhythm, nullptr, false, false, voice, staff);
      return;
    }
    for (int position = from; position < to;) {
      const bool triplet = rhythm.InTriplet(position);
      int end = position;
      while (end < to && rhythm.InTriplet(end) == triplet) {
        const int span = rhythm.SpanAt(end);
        end = span < 0 ? to : std::min(to, rhythm.first + (span + 1) * kDivisionsPerQuarter);
      }
      if (triplet) {
        Pieces(position, end, rhythm, nullptr, false, false, voice, staff);
      } else {
        out_ += "      <forward><duration>";
        Number(out_, end - position);
        out_ += "</duration><voice>";
        Number(out_, voice);
        out_ += "</voice><staff>";
        Number(out_, staff);
        out_ += "</staff></forward>\n";
      }
      position = end;
    }
  }

  void Pieces(int from, int to, const BarRhythm& rhythm, const ScoreChord* chord, bool tiedIn, bool tiedOut,
              int voice, int staff) {
    const std::vector<ValuePiece> pieces = SplitIntoValues(from, to, rhythm);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const ValuePiece& piece = pieces[i];
      const bool chordStop = chord && (tiedIn || i > 0);
      const bool chordStart = chord && (tiedOut || i + 1 < pieces.size());
      const int span = rhythm.SpanAt(piece.start);
      const int spanStart = rhythm.first + span * kDivisionsPerQuarter;
      const bool tupletStart = piece.value.triplet && piece.start == spanStart;
      const bool tupletStop = piece.value.triplet && piece.start + piece.value.duration == spanStart + kDivisionsPerQuarter;
      const size_t count = chord ? chord->keys.size() : 1;
      if (chord && i == 0 && !tiedIn && !part_.percussion) Graces(chord->graces, voice, staff);
      for (size_t k = 0; k < count; ++k) {
        // A key held on from the chord before is tied from it, one held on into the next chord tied to it.
        const bool stop = chordStop || (chord && i == 0 && !tiedIn && Holds(chord->tiedIn, chord->keys[k]));
        const bool start =
            chordStart || (chord && i + 1 == pieces.size() && !tiedOut && Holds(chord->tiedOut, chord->keys[k]));
        CountNote();
        out_ += "      <note>";
        if (k > 0) out_ += "<chord/>";
        SpelledPitch pitch{};
        if (chord && part_.percussion) {
          const DrumPlace place = DrumPlaceOf(chord->keys[k]);
          out_ += "<unpitched><display-step>";
          out_ += place.step;
          out_ += "</display-step><display-octave>";
          Number(out_, place.octave);
          out_ += "</display-octave></unpitched>";
        } else if (chord) {
          pitch = Pitch(chord->keys[k]);
        } else {
          out_ += "<rest/>";
        }
        out_ += "<duration>";
        Number(out_, piece.value.duration);
        out_ += "</duration>";
        if (stop) out_ += "<tie type=\"stop\"/>";
        if (start) out_ += "<tie type=\"start\"/>";
        if (chord && part_.percussion) {
          out_ += "<instrument id=\"";
          out_ += partId_ + "-I" + std::to_string(chord->keys[k] + 1);
          out_ += "\"/>";
        }
        out_ += "<voice>";
        Number(out_, voice);
        out_ += "</voice><type>";
        out_ += piece.value.type;
        out_ += "</type>";
        for (int d = 0; d < piece.value.dots; ++d) out_ += "<dot/>";
        if (chord && !part_.percussion) Accidental(pitch, stop);
        if (piece.value.triplet)
          out_ += "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
        if (chord && part_.percussion && DrumPlaceOf(chord->keys[k]).cymbal) out_ += "<notehead>x</notehead>";
        out_ += "<staff>";
        Number(out_, staff);
        out_ += "</staff>";
        const bool tupletMarks = k == 0 && (tupletStart || tupletStop);
        const bool arpeggio = chord && chord->arpeggio && i == 0 && !tiedIn;
        if (stop || start || tupletMarks || arpeggio) {
          out_ += "<notations>";
          if (stop) out_ += "<tied type=\"stop\"/>";
          if (start) out_ += "<tied type=\"start\"/>";
          if (arpeggio) out_ += chord->rolledDown ? "<arpeggiate direction=\"down\"/>" : "<arpeggiate/>";
          if (tupletMarks && tupletStart) out_ += "<tuplet type=\"start\" bracket=\"yes\"/>";
          if (tupletMarks && tupletStop) out_ += "<tuplet type=\"stop\"/>";
          out_ += "</notations>";
        }
        out_ += "</note>\n";
      }
    }
  }

  // The pitch element of the key spelled in the bar's key.
  SpelledPitch Pitch(int key) {
    const SpelledPitch pitch = SpellPitch(key, key_);
    out_ += "<pitch><step>";
    out_ += pitch.step;
    out_ += "</step>";
    if (pitch.alter != 0) {
      out_ += "<alter>";
      Number(out_, pitch.alter);
      out_ += "</alter>";
    }
    out_ += "<octave>";
    Number(out_, pitch.octave);
    out_ += "</octave></pitch>";
    return pitch;
  }

  // An accidental where the bar's line so far (or the signature) gives the letter another one; a note tied
  // in from before shows none.
  void Accidental(const SpelledPitch& pitch, bool tiedIn) {
    const int line = pitch.octave * 7 + (pitch.step - 'A');
    auto shown = alters_.find(line);
    const int current = shown != alters_.end() ? shown->second : SignatureAlter(pitch.step, key_.fifths);
    if (current != pitch.alter && !tiedIn) {
      out_ += "<accidental>";
      out_ += AccidentalName(pitch.alter);
      out_ += "</accidental>";
    }
    alters_[line] = pitch.alter;
  }

  // Grace notes before a chord, played quickly on the beat (acciaccaturas, slashed): one alone an eighth,
  // several sixteenths.
  void Graces(const std::vector<int>& keys, int voice, int staff) {
    for (int key : keys) {
      CountNote();
      out_ += "      <note><grace slash=\"yes\"/>";
      const SpelledPitch pitch = Pitch(key);
      out_ += "<voice>";
      Number(out_, voice);
      out_ += keys.size() == 1 ? "</voice><type>eighth</type>" : "</voice><type>16th</type>";
      Accidental(pitch, false);
      out_ += "<staff>";
      Number(out_, staff);
      out_ += "</staff></note>\n";
    }
  }

  std::string& out_;
  const Score& score_;
  const ScorePart& part_;
  bool marksTempo_;
  std::vector<std::vector<size_t>> cursors_;  // per staff and voice: the first chord not yet behind
  std::map<int, int> alters_;                 // the staff's lines altered in this bar so far
  ScoreKey key_;                              // the key of the bar being written
  // One more note or rest; past the most a score holds the text is refused before it grows further.
  void CountNote() {
    if (++notes_ > mostNotes_) throw std::length_error(kScoreTooLargeText.Shown());
  }

  size_t& notes_;
  size_t mostNotes_;
  bool blankGaps_ = false;                    // the voice being written leaves its gaps blank
  std::string partId_;
};

}  // namespace

size_t LeastScoreNotes(const Score& score) {
  size_t staves = 0, keys = 0;
  for (const ScorePart& part : score.parts) {
    staves += part.staves.size();
    for (const ScoreStaff& staff : part.staves)
      for (const ScoreVoice& voice : staff.voices)
        for (const ScoreChord& chord : voice.chords) {
          // The bars from the one that holds the chord's start to the last that starts before its end.
          const auto starts = [](int64_t at, const ScoreMeasure& m) { return at < m.start; };
          const auto first = std::upper_bound(score.measures.begin(), score.measures.end(), chord.start, starts);
          const auto last = std::upper_bound(first, score.measures.end(), chord.end - 1, starts);
          const size_t bars = static_cast<size_t>(std::max<ptrdiff_t>(1, last - first + 1));
          keys += chord.keys.size() * bars;
        }
  }
  return std::max(keys, staves * score.measures.size());
}

std::string MusicXmlText(const Score& score, const ScoreHeader& header, size_t mostNotes) {
  std::string out;
  out.reserve(4096 + 200 * score.measures.size() * score.parts.size());
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
         "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
         "<score-partwise version=\"4.0\">\n";
  if (!header.title.empty()) {
    out += "  <work><work-title>";
    Escaped(out, header.title);
    out += "</work-title></work>\n";
  }
  out += "  <identification>\n    <creator type=\"composer\"></creator>\n    <encoding>\n      <software>";
  Escaped(out, header.software);
  out += "</software>\n";
  if (!header.encodingDate.empty()) {
    out += "      <encoding-date>";
    Escaped(out, header.encodingDate);
    out += "</encoding-date>\n";
  }
  out += "    </encoding>\n  </identification>\n  <part-list>\n";
  for (size_t p = 0; p < score.parts.size(); ++p) {
    const ScorePart& part = score.parts[p];
    const std::string id = "P" + std::to_string(p + 1);
    out += "    <score-part id=\"" + id + "\">\n      <part-name>";
    Escaped(out, part.name);
    if (part.percussion) {
      // One instrument a drum, each sounding its key on channel 10 (midi-unpitched counts from 1).
      out += "</part-name>\n";
      const std::vector<int> keys = DrumKeysOf(part);
      for (int key : keys) {
        out += "      <score-instrument id=\"" + id + "-I" + std::to_string(key + 1) + "\"><instrument-name>";
        Escaped(out, GeneralMidiDrumName(key));
        out += "</instrument-name></score-instrument>\n";
      }
      for (int key : keys)
        out += "      <midi-instrument id=\"" + id + "-I" + std::to_string(key + 1) + "\"><midi-channel>10</midi-channel>"
               "<midi-unpitched>" + std::to_string(key + 1) + "</midi-unpitched></midi-instrument>\n";
      out += "    </score-part>\n";
      continue;
    }
    out += "</part-name>\n      <score-instrument id=\"" + id + "-I1\"><instrument-name>";
    Escaped(out, GeneralMidiName(part.program));
    out += "</instrument-name></score-instrument>\n      <midi-instrument id=\"" + id + "-I1\"><midi-channel>";
    Number(out, part.channel);
    out += "</midi-channel><midi-program>";
    Number(out, part.program + 1);
    out += "</midi-program></midi-instrument>\n    </score-part>\n";
  }
  out += "  </part-list>\n";
  size_t notes = 0;
  for (size_t p = 0; p < score.parts.size(); ++p)
    PartWriter(out, score, score.parts[p], p == 0, notes, mostNotes).Write("P" + std::to_string(p + 1));
  out += "</score-partwise>\n";
  return out;
}

}  // namespace notation
