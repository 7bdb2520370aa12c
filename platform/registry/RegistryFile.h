// The registry's file: the whole tree of the current user in one file under $XDG_CONFIG_HOME/Rerarezaz/
// (default ~/.config/Rerarezaz/). A save writes a new file beside the old one and renames it over it, so a
// crash at any moment leaves either the old or the new contents. A file that is damaged in any way reads as
// an empty registry.
//
// Layout (integers big-endian): the 8 bytes "RZREG\x01\r\n", a u32 payload length, the payload, and the
// u32 CRC-32 of the payload. The payload is the root key: a key is its name, a u32 value count, the values
// (each a name, a type byte and u32-counted data), a u32 subkey count and the subkeys; a name is a u32
// length and its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/RegistryTree.h"

namespace platform {

// $XDG_CONFIG_HOME/Rerarezaz/registry, with ~/.config when XDG_CONFIG_HOME is unset or not absolute.
std::string DefaultRegistryPath();

std::vector<uint8_t> EncodeRegistry(const RegistryKey& root);

// Decodes a whole file image; false (root left empty) when anything in it is wrong.
bool DecodeRegistry(const uint8_t* data, size_t size, RegistryKey& root);

// The payload alone (the tree without header and checksum), both ways.
std::vector<uint8_t> EncodeRegistryPayload(const RegistryKey& root);
bool DecodeRegistryPayload(const uint8_t* data, size_t size, RegistryKey& root);

// The largest registry file that is read: far beyond what the program's settings take (kilobytes). A larger
// file is not read, and the registry is empty.
inline constexpr uint64_t kMaxRegistryFileBytes = uint64_t(64) << 20;

// Reads the file into root; a missing, unreadable or damaged file gives an empty root, and so does one that
// is no regular file (a named pipe, a device, a folder: never waited for) or larger than
// kMaxRegistryFileBytes (never read). For those two, refusal tells the user why, in the user's language
// (empty else).
void LoadRegistryFile(const std::string& path, RegistryKey& root, std::string& refusal);
void LoadRegistryFile(const std::string& path, RegistryKey& root);

// Writes root to path atomically as every save writes (platform::SaveOutput: a link to the store stays a
// link), making the directory when needed. False with error set on failure; the previous file is then
// untouched.
bool SaveRegistryFile(const std::string& path, const RegistryKey& root, std::string& error);

// Makes the directory of path (and its parents). False when that is impossible.
bool MakeRegistryDirectory(const std::string& path);

}  // namespace platform
