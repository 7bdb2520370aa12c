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

// "Не удается открыть файл <path> для чтения.": a file that is not there or may not be read.
std::string CannotOpenToReadText(const std::string& path);

// The system's reason why the file cannot be opened for reading (errno: no such file, permission denied),
// 0 when it opens. Never waits: a named pipe opens at once and is left to the reader to refuse.
int ReadingRefusal(const std::string& path);

// ReadingRefusal of a file given to be read, and EISDIR for a folder: it opens for reading, but holds no
// file's bytes (the readers' own refusal of it gives no reason).
int InputRefusal(const std::string& path);

// A reader's text that names no file, with the file's name before it ("in.wav: <text>"); one that names it
// already (it holds the name) is left as it is.
std::string NamingFile(const std::string& path, const std::string& text);
