// Opening an outside file for reading without ever blocking on what is not a file: a named pipe's open
// waits for a writer, a terminal's or a device's may wait or read for ever, a directory reads nothing.
// The file is opened non-blocking, its type checked on the open descriptor (no window between a check and
// the open), and only a regular file is kept, in blocking mode again.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// A descriptor of the regular file path names, or -1 with errno set: the open's own error, or EISDIR for a
// directory and ENXIO for any other kind of special file (pipe, socket, device).
int OpenRegularFile(const std::string& path);
// The same file as a stdio stream for reading ("rb"); nullptr with errno set.
std::FILE* OpenRegularStream(const std::string& path);
// Reads the whole regular file into bytes; false (bytes empty) when it is no regular file or a read fails.
// Stops with false beyond limit bytes.
bool ReadRegularFile(const std::string& path, std::string& bytes, size_t limit = size_t(1) << 30);

}  // namespace platform
