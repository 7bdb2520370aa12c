// A laid-out score as MusicXML 4.0 text (score-partwise): a notation program's file of parts, bars, key,
// clefs, voices, note values, ties, triplets and tempo marks.
#pragma once

#include <string>

#include "documents/notation/ScoreLayout.h"

namespace notation {

struct ScoreHeader {
  std::string title;         // the work's title (empty: none written)
  std::string software;      // the program that wrote the file
  std::string encodingDate;  // YYYY-MM-DD (empty: none written)
};

// The most notes and rests a score's text holds: some 130 MB of text, past what a notation program opens
// (128 keys held over 24,000 bars make three million, 785 MB). A score beyond it is refused with
// kScoreTooLargeText.
constexpr size_t kMostScoreNotes = 500000;
inline constexpr platform::TText kScoreTooLargeText =
    RZ_TEXT("documents", "Ноты не помещаются в партитуру: больше 500000 нот и пауз.");

// At least how many notes and rests the score's text holds: every key of each chord in each bar it sounds
// in, and no fewer than one a bar in each staff. Counted before the text is written, in a pass over the
// chords.
size_t LeastScoreNotes(const Score& score);

// Every voice of every bar is filled, rests where no note sounds, so that each bar's voices last exactly
// as long as the bar. Throws std::length_error with kScoreTooLargeText past `mostNotes` notes and rests.
std::string MusicXmlText(const Score& score, const ScoreHeader& header, size_t mostNotes = kMostScoreNotes);

}  // namespace notation
