// The round trip of the stored-record fuzz targets: a record that loads from the image must save, and what
// it saved must load again. A refused image is fine; only a crash, a leak, a runaway allocation or a
// second load that loses what must survive (kept(first, saved, reread) false) is not.
#pragma once

#include <cstdlib>
#include <exception>
#include <vector>

#include "core/TMemStream.h"

template <class Record, class Kept>
void ExerciseRoundTrip(const std::vector<char>& input, Kept kept) {
  std::vector<char> data = input;
  Record record;
  try {
    LoadFromBytes(record, data);
  } catch (const std::exception&) {
    return;
  }
  std::vector<char> saved = SaveToBytes(record);
  Record reread;
  LoadFromBytes(reread, saved);
  if (!kept(record, saved, reread)) std::abort();
}
