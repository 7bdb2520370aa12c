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

// Every voice of every bar is filled, rests where no note sounds, so that each bar's voices last exactly
// as long as the bar.
std::string MusicXmlText(const Score& score, const ScoreHeader& header);

}  // namespace notation
