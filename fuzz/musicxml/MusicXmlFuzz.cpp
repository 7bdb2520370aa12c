// The sheet music writer over arbitrary notes, tempo maps, options and names: the notes laid out as a score
// and written as MusicXML. The input: a byte of options (one instrument, the grid, the key), the map (a
// steady tempo and meter, or a few tempo changes), the title and track names as raw bytes, then notes of 8
// bytes each (start and length in 1/4000 s, key, track, program, channel). The text must be
// well-formed XML whatever the names hold (tags that close in order, entities for markup characters, no
// control characters, valid UTF-8), hold at least the notes and rests LeastScoreNotes counts before it is
// written, and a score past the limit of notes and rests must be refused with the score's own text.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "documents/notation/MusicXmlText.h"
#include "documents/notation/ScoreLayout.h"
#include "fuzz/NoCoverage.h"

namespace {

// A small limit keeps each run short; the refusal is the same at any limit.
constexpr size_t kMostNotesHere = 200;

class ScoreInput {
public:
  ScoreInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  std::string Text() {
    std::string text;
    for (uint8_t n = Byte() % 24; n > 0 && More(); --n) text += static_cast<char>(Byte());
    return text;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The length of the valid UTF-8 sequence at text[i] (none: 0).
RZ_NO_COVERAGE size_t Utf8At(const std::string& text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

RZ_NO_COVERAGE bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':'; }

// Well-formed as far as this writer's XML goes: declarations, elements with quoted attributes, text.
RZ_NO_COVERAGE bool WellFormed(const std::string& text) {
  std::vector<std::string> open;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') return false;
    if (c >= 0x80) {
      const size_t n = Utf8At(text, i);
      if (n == 0) return false;
      i += n;
      continue;
    }
    if (c == '&') {
      static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
      bool known = false;
      for (const char* entity : kEntities) known = known || text.compare(i, std::strlen(entity), entity) == 0;
      if (!known) return false;
      ++i;
      continue;
    }
    if (c == '>') return false;
    if (c != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
      const size_t end = text.find('>', i);
      if (end == std::string::npos) return false;
      i = end + 1;
      continue;
    }
    const bool closing = text.compare(i, 2, "</") == 0;
    size_t j = i + (closing ? 2 : 1);
    const size_t nameStart = j;
    while (j < text.size() && NameChar(text[j])) ++j;
    const std::string name = text.substr(nameStart, j - nameStart);
    if (name.empty()) return false;
    // Attributes: name="value", the value without markup characters.
    while (j < text.size() && text[j] != '>' && text[j] != '/') {
      if (text[j] == ' ') {
        ++j;
        continue;
      }
      while (j < text.size() && NameChar(text[j])) ++j;
      if (text.compare(j, 2, "=\"") != 0) return false;
      const size_t close = text.find('"', j + 2);
      if (close == std::string::npos || text.find_first_of("<>", j + 2) < close) return false;
      j = close + 1;
    }
    if (j >= text.size()) return false;
    const bool empty = text[j] == '/';
    if (empty && (closing || text.compare(j, 2, "/>") != 0)) return false;
    if (closing) {
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
    } else if (!empty) {
      open.push_back(name);
    }
    i = j + (empty ? 2 : 1);
  }
  return open.empty();
}

RZ_NO_COVERAGE size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScoreInput in(data, size);
  const uint8_t flags = in.Byte();
  notation::NotationOptions options;
  options.oneInstrument = flags & 1;
  options.marksAtTempoChanges = flags & 2;
  if (flags & 4) options.grid = GridDivision{1 << (in.Byte() % 6), (in.Byte() & 1) != 0};
  if (flags & 8) options.key = notation::ScoreKey{static_cast<int>(in.Byte() % 15) - 7, (in.Byte() & 1) != 0};
  TempoMap map;
  const Meter meter{1 + in.Byte() % 16, 1 << (in.Byte() % 6)};
  if (flags & 16) {
    std::vector<TempoChange> tempos;
    for (int i = in.Byte() % 6; i >= 0; --i) tempos.push_back({in.U16() / 8.0, 1.0 + in.U16() % 1000});
    map = TempoMap::FromTempoChanges(tempos, {{0.0, meter}});
  } else {
    map = TempoMap::Steady(1.0 + in.U16() % 1000, meter, in.U16() / 1000.0);
  }
  options.title = in.Text();
  for (int i = in.Byte() % 4; i > 0; --i) options.trackNames.push_back(in.Text());

  std::vector<notation::NotationNote> notes;
  while (in.More() && notes.size() < 48) {
    const double start = in.U16() / 4000.0;
    const double length = (1 + in.U16()) / 4000.0;
    const int key = in.Byte() % 128, track = in.Byte() % 8, program = static_cast<int8_t>(in.Byte());
    notes.push_back({start, start + length, key, track, program, 1 + in.Byte() % 16});
  }
  notation::Score score;
  try {
    score = notation::LayOutScore(notes, map, options);
  } catch (const std::length_error& e) {
    if (std::strcmp(e.what(), notation::kScoreTooLongText.Shown()) != 0) std::abort();
    return 0;
  }
  const size_t least = notation::LeastScoreNotes(score);
  std::string text;
  try {
    text = notation::MusicXmlText(score, {options.title, "RO-ZARU", "2026-01-01"}, kMostNotesHere);
  } catch (const std::length_error& e) {
    if (std::strcmp(e.what(), notation::kScoreTooLargeText.Shown()) != 0) std::abort();
    return 0;
  }
  if (!WellFormed(text)) std::abort();
  const size_t written = Count(text, "<note>");
  if (written < least || written > kMostNotesHere) std::abort();
  return 0;
}
