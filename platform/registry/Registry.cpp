/*
 * Keeps a snapshot of the store in memory and a list of pending changes. Each write is applied to
 * the snapshot at once and queued, and Flush writes the queue when CloseKey or DeleteKey calls it.
 * Flush takes an exclusive flock on a lock file beside the store, rereads the file and replays the
 * queued changes over it before saving. Open calls refresh the snapshot from disk only while
 * nothing is pending, since a reload would drop unwritten changes.
 */
#include "platform/registry/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/base/ByteReader.h"
#include "platform/registry/RegistryFile.h"

namespace platform {

namespace {

// Holds the store's lock file exclusively for a read-merge-write.
class StoreLock {
public:
  explicit StoreLock(const std::string& storePath) {
    fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // flock is retried when a signal interrupts it; the lock lasts as long as this object.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

private:
  int fd_ = -1;
};

// Little-endian, the order ReadInteger decodes with Le32At: 0x01020304 gives 04 03 02 01, and -1
// gives FF FF FF FF.
std::vector<uint8_t> IntegerBytes(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

}  // namespace

Registry::Registry() : Registry(DefaultRegistryPath()) {}

Registry::Registry(std::string storePath) : storePath_(std::move(storePath)) { Reload(); }

Registry::~Registry() {
  // CloseKey may flush, and its ERegistryException is swallowed because a destructor must not
  // throw it.
  try {
    CloseKey();
  } catch (const ERegistryException&) {
  }
}

void Registry::Reload() {
  std::string refusal;
  // LoadRegistryFile leaves the snapshot empty when the file is missing, refused or fails to
  // decode; only a refusal produces text.
  LoadRegistryFile(storePath_, snapshot_, refusal);
  if (refusal.empty()) return;
  // Told once in the process: the store is read again before every read.
  static std::mutex mutex;
  // Shared by every Registry object, so each distinct refusal text reaches stderr once per
  // process.
  static std::set<std::string> told;
  std::lock_guard<std::mutex> lock(mutex);
  if (told.insert(refusal).second) std::fprintf(stderr, "%s\n", refusal.c_str());
}

std::vector<std::string> Registry::Resolve(const std::string& key, bool* absolute) const {
  bool isAbsolute;
  std::vector<std::string> parts = SplitKeyPath(key, &isAbsolute);
  if (absolute) *absolute = isAbsolute;
  if (isAbsolute) return parts;
  // A relative path extends the current key: with current {Software, App}, parts {Data} give
  // {Software, App, Data}.
  std::vector<std::string> full = current_;
  full.insert(full.end(), parts.begin(), parts.end());
  return full;
}

const RegistryKey* Registry::Current() const { return FindKey(snapshot_, current_); }

bool Registry::OpenKey(const std::string& key, bool canCreate) {
  // Another process may have saved since: read the store afresh unless changes of ours wait to be written.
  if (pending_.empty()) Reload();
  std::vector<std::string> path = Resolve(key);
  if (!FindKey(snapshot_, path)) {
    // The directory is made first, so a store that cannot be written gives false here rather than
    // an exception at the flush.
    if (!canCreate || !MakeRegistryDirectory(storePath_)) return false;
    // Record applies the MakeKey to the snapshot at once, so the new key can be read and written
    // before it is saved.
    Record(Change{Change::MakeKey, path, {}, {}});
  }
  current_ = std::move(path);
  readOnly_ = false;
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) {
  if (pending_.empty()) Reload();
  std::vector<std::string> path = Resolve(key);
  if (!FindKey(snapshot_, path)) return false;
  current_ = std::move(path);
  readOnly_ = true;
  return true;
}

void Registry::CloseKey() {
  // Cleared before flushing, so the root is current even if Flush throws.
  current_.clear();
  readOnly_ = false;
  if (!pending_.empty()) Flush();
}

std::string Registry::CurrentPath() const {
  std::string path;
  for (const std::string& part : current_) path += "\\" + part;
  // For example {Software, App} gives \Software\App, and an empty path gives \.
  return path.empty() ? "\\" : path;
}

bool Registry::KeyExists(const std::string& key) {
  if (pending_.empty()) Reload();
  return FindKey(snapshot_, Resolve(key)) != nullptr;
}

bool Registry::DeleteKey(const std::string& key) {
  std::vector<std::string> path = Resolve(key);
  // The root, an empty path, cannot be erased.
  if (path.empty() || !FindKey(snapshot_, path)) return false;
  std::string last = path.back();
  path.pop_back();
  // Stored as the parent's path plus the key's own name, which Apply hands to EraseSubkey.
  Record(Change{Change::EraseKey, path, last, {}});
  // The current key may have gone with it.
  if (!FindKey(snapshot_, current_)) current_.clear();
  // Lazy writing is off: an erase is written at once.
  Flush();
  return true;
}

std::vector<std::string> Registry::GetKeyNames() const {
  std::vector<std::string> names;
  if (const RegistryKey* key = Current())
    for (const RegistryKey& sub : key->subkeys) names.push_back(sub.name);
  return names;
}

std::vector<std::string> Registry::GetValueNames() const {
  std::vector<std::string> names;
  if (const RegistryKey* key = Current())
    for (const auto& entry : key->values) names.push_back(entry.first);
  return names;
}

const RegistryValue* Registry::Value(const std::string& name) const {
  const RegistryKey* key = Current();
  return key ? key->FindValue(name) : nullptr;
}

bool Registry::ValueExists(const std::string& name) const { return Value(name) != nullptr; }

bool Registry::DeleteValue(const std::string& name) {
  // A missing value gives false before the writability check, so a read-only key throws only when
  // there is something to erase.
  if (!Value(name)) return false;
  CheckWritable(name);
  Record(Change{Change::EraseValue, current_, name, {}});
  return true;
}

int Registry::GetDataSize(const std::string& name) const {
  const RegistryValue* value = Value(name);
  return value ? static_cast<int>(value->data.size()) : -1;
}

std::optional<RegistryValueType> Registry::GetDataType(const std::string& name) const {
  const RegistryValue* value = Value(name);
  if (!value) return std::nullopt;
  return value->type;
}

int32_t Registry::ReadInteger(const std::string& name) const {
  const RegistryValue* value = Value(name);
  // Besides the type, the data must be exactly 4 bytes; unlike ReadString, a missing value throws.
  if (!value || value->type != RegistryValueType::Integer || value->data.size() != 4)
    throw ERegistryException("Invalid data type for '" + name + "'");
  return static_cast<int32_t>(ByteReader(value->data).Le32At(0));
}

std::string Registry::ReadString(const std::string& name) const {
  const RegistryValue* value = Value(name);
  if (!value) return std::string();
  if (value->type != RegistryValueType::String) throw ERegistryException("Invalid data type for '" + name + "'");
  return std::string(value->data.begin(), value->data.end());
}

int Registry::ReadBinaryData(const std::string& name, void* buffer, int bufferSize) const {
  const RegistryValue* value = Value(name);
  if (!value) return 0;
  // For example, a 10-byte value with bufferSize 8 throws, while with bufferSize 16 it copies 10
  // bytes and returns 10.
  if (value->type != RegistryValueType::Binary || bufferSize < 0 ||
      value->data.size() > static_cast<size_t>(bufferSize))
    throw ERegistryException("Invalid data type for '" + name + "'");
  // Skipped for an empty value, so buffer is not touched then.
  if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
  return static_cast<int>(value->data.size());
}

void Registry::CheckWritable(const std::string& name) const {
  if (readOnly_ || !Current()) throw ERegistryException("Failed to set data for '" + name + "'");
}

void Registry::WriteInteger(const std::string& name, int32_t value) {
  CheckWritable(name);
  Record(Change{Change::SetValue, current_, name, RegistryValue{RegistryValueType::Integer, IntegerBytes(value)}});
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  CheckWritable(name);
  Record(Change{Change::SetValue, current_, name,
                RegistryValue{RegistryValueType::String, std::vector<uint8_t>(value.begin(), value.end())}});
}

void Registry::WriteBinaryData(const std::string& name, const void* data, int size) {
  CheckWritable(name);
  // Checked before the vector is built, since a negative size would put bytes + size before data.
  if (size < 0) throw ERegistryException("Failed to set data for '" + name + "'");
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  Record(Change{Change::SetValue, current_, name,
                RegistryValue{RegistryValueType::Binary, std::vector<uint8_t>(bytes, bytes + size)}});
}

void Registry::Apply(const Change& change) {
  switch (change.kind) {
    case Change::MakeKey:
      MakeKey(snapshot_, change.key);
      break;
    case Change::SetValue:
      // MakeKey is used here too, so a value whose key another process erased before the merge
      // recreates that key.
      MakeKey(snapshot_, change.key).SetValue(change.name, change.value);
      break;
    case Change::EraseValue:
      // Erasures of a key or value that is already gone are skipped, so replaying them over a
      // newer file does not fail.
      if (RegistryKey* key = FindKey(snapshot_, change.key)) key->EraseValue(change.name);
      break;
    case Change::EraseKey:
      if (RegistryKey* key = FindKey(snapshot_, change.key)) key->EraseSubkey(change.name);
      break;
  }
}

void Registry::Record(Change change) {
  // Applied before queueing, so reads through this object see the change before it reaches the
  // file.
  Apply(change);
  pending_.push_back(std::move(change));
}

void Registry::Flush() {
  std::vector<Change> changes;
  // pending_ is emptied first: if anything below throws, these changes are dropped, not retried at
  // the next flush.
  changes.swap(pending_);
  // The directory must exist before StoreLock can create its lock file there.
  if (!MakeRegistryDirectory(storePath_))
    throw ERegistryException("Failed to write the registry store " + storePath_ + ": " + std::strerror(errno));
  // Held until Flush returns, covering the reload, the replay and the save.
  StoreLock lock(storePath_);
  // Merge: our changes over the store as another process may have left it.
  Reload();
  for (const Change& change : changes) Apply(change);
  std::string error;
  if (!SaveRegistryFile(storePath_, snapshot_, error))
    throw ERegistryException("Failed to write the registry store: " + error);
}

}  // namespace platform
