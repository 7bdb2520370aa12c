// One record as a whole file. Both functions report success and an error text instead of throwing.
#pragma once

#include <string>

#include "core/TSerial.h"

// Writes the object's record as the whole file. The record goes to a new file beside the target, which
// replaces the target only after the complete write succeeded: a failed save leaves the old file as it was.
// A write-protected target is refused as an open for writing would refuse it; the rename is made durable.
bool SaveObjectToFile(const char* path, TSerial& object, std::string& error);

// Reads the object's record from the start of the file; bytes after the record are ignored. On failure the
// object may be partly loaded and the caller discards it.
bool LoadObjectFromFile(const char* path, TSerial& object, std::string& error);

// "Запись файла <path> не удалась.": a write that began and failed (a full disk, a size limit).
std::string WriteFailedText(const std::string& path);
