// One record as a whole file. Both functions report success and an error text instead of throwing.
#pragma once

#include <string>

#include "core/TSerial.h"

namespace platform {
class SaveOutput;
}

// Writes the object's record as the whole file, through the save's road (platform::SaveOutput): a new
// file beside the target replaces it only after the complete write succeeded, so that a failed save leaves
// the old file as it was; a device or a pipe is written in place, a directory refused, a link followed.
// A failure to open or to write gives its text with the system's reason on a second line.
bool SaveObjectToFile(const char* path, TSerial& object, std::string& error);

// The two halves of SaveObjectToFile, for a run that saves several files together: every output opened and
// written first (WriteObjectToOutput), and only when all of them were, each put in place
// (CommitObjectFile), so that a failure of one leaves none of them written. A failure gives its text as
// SaveObjectToFile gives it; the output is then abandoned.
bool WriteObjectToOutput(const char* path, TSerial& object, platform::SaveOutput& output, std::string& error);
bool CommitObjectFile(const char* path, platform::SaveOutput& output, std::string& error);

// Reads the object's record from the start of the file; bytes after the record are ignored. On failure the
// object may be partly loaded and the caller discards it. A file that cannot be opened gives its text with
// the system's reason on a second line.
bool LoadObjectFromFile(const char* path, TSerial& object, std::string& error);

// "Не удается открыть файл <path> для записи.": a save whose file cannot be made, or that is refused before
// anything is written (every save of the program and its tools names it so).
std::string CannotOpenForWritingText(const std::string& path);

// "Запись файла <path> не удалась.": a write that began and failed (a full disk, a size limit).
std::string WriteFailedText(const std::string& path);
