// The file as the Audio File Library reads it: through callbacks of ours over a read-only descriptor. The
// library walks the chunks of an IFF or RIFF container until the size its header declares, reading on at
// the end of the file eight bytes a step, so a file cut short (or a forged size) of gigabytes would keep
// it busy for many minutes. The view shows such a size cut down to the file's real length, and a chunk size
// that would make the library's step wrap to nothing (an endless walk) as reaching to the container's end;
// every other byte is the file's own.
#pragma once

#include <cstdint>
#include <string>

struct _AFvirtualfile;
class TReadOnlyFile;

// A new virtual file over the path for afOpenVirtualFile, which takes it over (the library destroys it on
// a failed open and on close); null when the file cannot be opened. fileSize receives its length.
_AFvirtualfile* OpenAifVirtualFile(const std::string& path, uint64_t* fileSize);
// The file under a virtual file made by OpenAifVirtualFile, while the library holds it.
const TReadOnlyFile& AifVirtualFileSource(_AFvirtualfile* vfile);
