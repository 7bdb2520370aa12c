// The note map: the GS-to-MAP passes that prepare the levels on which the note search runs.
//
// BuildNoteMap copies the GS rows (or, for the detector methods, rebuilds them from the detector's band
// events) and, for the resonator bank and the empty method, subtracts the leakage of the neighbouring bands;
// ApplySemitoneGains weights the bands by the equalizer; AlignSemitoneDelays shifts every band in time to
// make up for the analysis method's delay, which grows towards the bass. Only levels change: marks, notes
// and statistics stay as they are.
#pragma once

class hfguess;
class hfnmap;
class halgdat;

// The map is filled anew: its method and step come from the GS, its rows from the GS rows or events. A GS
// in which no band rises above its method's level of silence gives a map without rows.
void BuildNoteMap(hfnmap& map, const hfguess& gs);
// Adds the equalizer's offset of each band, within -32000..32767, and finds each row's loudest band.
void ApplySemitoneGains(hfnmap& map, const halgdat& settings);
// FFT: every band later by its group's delay; resonators and detectors: every band earlier by its advance.
// Cells whose source lies outside the map read -6000.
void AlignSemitoneDelays(hfnmap& map, const halgdat& settings);
