#include "platform/registry/RegistryFile.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/ByteReader.h"
#include "platform/base/Crc32.h"
#include "platform/base/RegularFile.h"
#include "platform/base/SaveOutput.h"
#include "platform/base/Translation.h"
#include "platform/base/UserDirectories.h"

namespace platform {

namespace {

constexpr TText kNotAFileText =
    RZ_TEXT("registry", "Файл настроек <%1> не является обычным файлом: настройки не прочитаны.");
constexpr TText kTooLargeText =
    RZ_TEXT("registry", "Файл настроек <%1> занимает %2 байт, больше, чем бывает у настроек (%3 байт): настройки не прочитаны.");

constexpr char kMagic[8] = {'R', 'Z', 'R', 'E', 'G', '\x01', '\r', '\n'};
constexpr size_t kHeader = sizeof kMagic + 4;
constexpr size_t kTrailer = 4;
// Deeper trees than this are not made by any user of the registry; refusing them keeps a hostile file from
// exhausting the stack.
constexpr int kMaxDepth = 256;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void PutName(std::vector<uint8_t>& out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

void PutKey(std::vector<uint8_t>& out, const RegistryKey& key) {
  PutName(out, key.name);
  PutU32(out, static_cast<uint32_t>(key.values.size()));
  for (const auto& [name, value] : key.values) {
    PutName(out, name);
    out.push_back(static_cast<uint8_t>(value.type));
    PutU32(out, static_cast<uint32_t>(value.data.size()));
    out.insert(out.end(), value.data.begin(), value.data.end());
  }
  PutU32(out, static_cast<uint32_t>(key.subkeys.size()));
  for (const RegistryKey& sub : key.subkeys) PutKey(out, sub);
}

// Reads the payload; every count is checked against the bytes that remain before anything is allocated.
class Reader {
public:
  Reader(const uint8_t* data, size_t size) : bytes_(data, size) {}

  bool AtEnd() const { return Remaining() == 0; }

  bool Key(RegistryKey& key, int depth) {
    if (depth > kMaxDepth) return false;
    uint32_t count;
    if (!Name(key.name) || !U32(count)) return false;
    // A value takes at least 9 bytes (name length, type, data length).
    if (count > Remaining() / 9) return false;
    key.values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      uint8_t type;
      uint32_t length;
      if (!Name(name) || !Byte(type) || !U32(length) || length > Remaining()) return false;
      if (type != static_cast<uint8_t>(RegistryValueType::String) &&
          type != static_cast<uint8_t>(RegistryValueType::Binary) &&
          type != static_cast<uint8_t>(RegistryValueType::Integer))
        return false;
      if (type == static_cast<uint8_t>(RegistryValueType::Integer) && length != 4) return false;
      const uint8_t* data = bytes_.Take(length);
      RegistryValue value{static_cast<RegistryValueType>(type), std::vector<uint8_t>(data, data + length)};
      key.values.emplace_back(std::move(name), std::move(value));
    }
    // A key takes at least 12 bytes (name length, value count, subkey count).
    if (!U32(count) || count > Remaining() / 12) return false;
    // Subkeys are made one at a time as they are read: made all at once from the count, every level of a
    // deep chain would hold room for as many keys as the rest of the file could hold.
    for (uint32_t i = 0; i < count; ++i) {
      key.subkeys.emplace_back();
      if (!Key(key.subkeys.back(), depth + 1)) return false;
    }
    return true;
  }

private:
  size_t Remaining() const { return bytes_.Remaining(); }

  bool U32(uint32_t& v) {
    v = bytes_.Be32();
    return !bytes_.Failed();
  }
  bool Byte(uint8_t& v) {
    v = bytes_.U8();
    return !bytes_.Failed();
  }
  bool Name(std::string& s) {
    uint32_t length;
    if (!U32(length) || length > Remaining()) return false;
    s.assign(reinterpret_cast<const char*>(bytes_.Take(length)), length);
    return true;
  }

  platform::ByteReader bytes_;
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string DefaultRegistryPath() {
  return platform::UserBaseDirectory("XDG_CONFIG_HOME", ".config") + "/Rerarezaz/registry";
}

std::vector<uint8_t> EncodeRegistryPayload(const RegistryKey& root) {
  std::vector<uint8_t> payload;
  PutKey(payload, root);
  return payload;
}

bool DecodeRegistryPayload(const uint8_t* data, size_t size, RegistryKey& root) {
  root = RegistryKey{};
  Reader reader(data, size);
  RegistryKey decoded;
  if (!reader.Key(decoded, 0) || !reader.AtEnd()) return false;
  root = std::move(decoded);
  return true;
}

std::vector<uint8_t> EncodeRegistry(const RegistryKey& root) {
  const std::vector<uint8_t> payload = EncodeRegistryPayload(root);
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  PutU32(out, platform::Crc32(payload.data(), payload.size()));
  return out;
}

bool DecodeRegistry(const uint8_t* data, size_t size, RegistryKey& root) {
  root = RegistryKey{};
  if (size < kHeader + kTrailer || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  platform::ByteReader file(data, size);
  const uint32_t length = file.Be32At(sizeof kMagic);
  if (length != size - kHeader - kTrailer) return false;
  const uint8_t* payload = data + kHeader;
  if (platform::Crc32(payload, length) != file.Be32At(kHeader + length)) return false;
  return DecodeRegistryPayload(payload, length, root);
}

void LoadRegistryFile(const std::string& path, RegistryKey& root) {
  std::string refusal;
  LoadRegistryFile(path, root, refusal);
}

void LoadRegistryFile(const std::string& path, RegistryKey& root, std::string& refusal) {
  root = RegistryKey{};
  refusal.clear();
  // An outside file: a named pipe in its place would wait for a writer for ever, a device read for ever.
  int fd = OpenRegularFile(path);
  if (fd < 0) {
    if (errno == ENXIO || errno == EISDIR) refusal = Fill(kNotAFileText.Shown(), {path});
    return;
  }
  std::vector<uint8_t> bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > kMaxRegistryFileBytes) {
    // Read whole, a file of gigabytes would take as much memory and time before it proved to be damaged.
    ::close(fd);
    refusal = Fill(kTooLargeText.Shown(), {path, std::to_string(st.st_size), std::to_string(kMaxRegistryFileBytes)});
    return;
  }
  {
    uint8_t chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) bytes.clear();
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
      // A file that grows while it is read stops at the cap all the same.
      if (bytes.size() > kMaxRegistryFileBytes) {
        bytes.clear();
        break;
      }
    }
  }
  ::close(fd);
  DecodeRegistry(bytes.data(), bytes.size(), root);
}

bool MakeRegistryDirectory(const std::string& path) {
  std::string dir = DirectoryOf(path);
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    size_t next = dir.find('/', pos + 1);
    partial = dir.substr(0, next);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = next;
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SaveRegistryFile(const std::string& path, const RegistryKey& root, std::string& error) {
  // A pipe or a device in the store's place is no store: a pipe's open would wait for a reader for ever.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "cannot write " + path + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    return false;
  }
  if (!MakeRegistryDirectory(path)) {
    error = "cannot make the directory of " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::vector<uint8_t> image = EncodeRegistry(root);
  // The save's road: a new file beside the store replaces it when complete (a link to the store stays a
  // link); one left by a crash goes with the next save into that folder.
  SaveOutput output;
  if (!output.Open(path, 0600) || !WriteAll(output.Descriptor(), image.data(), image.size()) || !output.Commit()) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform
