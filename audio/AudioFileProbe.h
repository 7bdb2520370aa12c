// The audio file reader as the file-kind probe of hFileInfo: a file that no document extension names is
// identified by a TWaveReader, whose file type and compression decide the file's kind.
#pragma once

// Installs the reader as the process-wide probe; called once at start (and by tests).
void InstallAudioFileProbe();
