// The about box's version label from the program's file version (no Qt).
#pragma once

#include <string>

// "Version <v> Build <b>" from a file version V whose last '.' is at 1-based position d: b is what follows
// that dot (at most 1000 characters), v the first d - 3 characters. Empty when V has no dot or is too short
// for the cut, in which case the label keeps its own text.
std::string VersionLabelFromFileVersion(const std::string& fileVersion);
