// The data stages of offline recognition and the router between them.
//
// A stage slot (hhand) holds the data of one stage: samples, GS analysis, MAP or notes. The router (hconv)
// turns the data of one slot into that of another, through temporary slots for the stages in between:
// audio -> GS (the analysis) -> MAP (note map and note search) -> notes (the MAP's notes, shared). The data
// objects are shared by reference count with the documents and the other slots; a slot owns only its
// references.
#pragma once

#include <cstdint>

#include "core/TPtr.h"
#include "platform/base/Translation.h"

class TNotes;
class hwav;
class hfguess;
class hfnmap;
class hfile;
class halgdat;

inline constexpr platform::TText kNoMemoryText = RZ_TEXT("recognition", "Ошибка отведения памяти");
inline constexpr platform::TText kSelectionTooSmallText = RZ_TEXT("recognition", "Фрагмент аудио, выделенный для распознавания, слишком мал");
inline constexpr platform::TText kUnknownGSErrorText = RZ_TEXT("recognition", "Неизвестная ошибка при обработке GS");
inline constexpr platform::TText kUnknownDestinationText = RZ_TEXT("recognition", "Неизвестный тип результирующих данных");
inline constexpr platform::TText kUnknownSourceText = RZ_TEXT("recognition", "Неизвестный тип исходных данных");
inline constexpr platform::TText kNoSourceFileText = RZ_TEXT("recognition", "Файл для чтения отсутствует");
inline constexpr platform::TText kNoMidiSourceText = RZ_TEXT("recognition", "MIDI-файл для чтения отсутствует");
inline constexpr platform::TText kCannotReadAudioText = RZ_TEXT("recognition", "Не удается прочесть файл аудио");

// The type of a slot's data; 4 is not used.
enum TStageType : uint32_t {
  stNone = 0,
  stMid = 1,    // notes
  stAudio = 2,  // 16-bit mono samples at AnalysisRate
  stGS = 3,     // GS analysis
  stMap = 5,    // MAP with its notes
};

class hhand {
public:
  uint32_t fileSource = 0;  // non-zero: the data is to be read from sourceFile
  uint32_t loaded = 0;      // non-zero: the slot holds its data
  int32_t selStart = 0;     // first sample to analyse
  int32_t selEnd = -1;      // sample after the last one to analyse; -1: to the end
  uint32_t type = stNone;
  TPtr<TNotes> notes;
  TPtr<hwav> samples;
  TPtr<hfguess> gs;
  TPtr<hfnmap> map;
  TPtr<hfile> sourceFile;

  hhand();
  hhand(const hhand&) = delete;
  hhand& operator=(const hhand&) = delete;
  // Releases the source file, the MAP, the GS, the samples and the notes, in this order.
  ~hhand();

  // On a slot that is not loaded: a new empty object of the slot's type, and the slot loaded (any other
  // type only marks it loaded). Notes get the recognition header of the process-wide settings.
  void CreateData();
  // When loaded: releases the data (not the source file) and clears the flags, the type and the selection.
  void Clear();
  // Loads the slot from its source file: audio through the sample window, a GS or MAP from its document
  // file. Without a file-source flag invalid_argument kNoSourceFileText; notes cannot be read this way.
  void ReadSource();
};

class hconv {
public:
  // Analyses the source's selection into the destination's GS.
  void WaveToGS(hhand& source, hhand& destination, const halgdat& settings);
  // Note map and note search from the source's GS into the destination's MAP.
  void GSToMap(hhand& source, hhand& destination, const halgdat& settings);
  // The destination shares the source MAP's notes (null stays null).
  void MapToMid(hhand& source, hhand& destination, const halgdat& settings);
  // Runs the steps from the source's type to the destination's, which the caller has set; the middle
  // stages pass through temporary slots released on return. Audio, GS and MAP sources go to any later
  // stage; anything else raises invalid_argument (kUnknownDestinationText, kUnknownSourceText).
  void Convert(hhand& source, hhand& destination, const halgdat& settings);
};
