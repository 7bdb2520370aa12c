/*
 * Keeps settings as sections of named text values, held either in a registry key or in an INI file
 * kept in memory. The base class reads and writes integers and booleans as text through either
 * store's ReadString and WriteString, parsing them with StrToIntDef. TRegIniFile maps each section
 * to a subkey of its key and opens that subkey on every call. TIniFile parses its file once when
 * made, edits the sections in memory and marks them dirty. Close, which the destructor also calls,
 * rewrites the whole file only when something changed.
 */
#include "controls/ZxIniStore.h"

#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/Exception.h"
#include "platform/base/RegularFile.h"
#include "platform/base/SaveOutput.h"

namespace controls {

namespace {

// Case is ignored only for ASCII letters; bytes from 0x80 up must match exactly, so letters
// outside ASCII compare with their case.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80 && std::tolower(x) != std::tolower(y)) return false;
    if ((x >= 0x80 || y >= 0x80) && x != y) return false;
  }
  return true;
}

// Every byte up to the space, control characters included, counts as blank.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// Accepts an optional sign, then a $ or 0x prefix for hexadecimal, then digits only. Any other
// character, an empty text or a lone sign or prefix gives def.
int StrToIntDef(const std::string& text, int def) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return def;
  bool negative = false;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return def;
  long long value = 0;
  for (; i < t.size(); ++i) {
    int digit;
    const char c = t[i];
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return def;
    value = value * base + digit;
    // Stopping past 2^32 keeps the sum within long long, however long the text is.
    if (value > 0x100000000LL) return def;
  }
  if (negative) value = -value;
  // Hexadecimal texts may give the bit pattern of a negative number.
  if (base == 16 && !negative && value > INT_MAX && value <= 0xFFFFFFFFLL) value -= 0x100000000LL;
  if (value < INT_MIN || value > INT_MAX) return def;
  return static_cast<int>(value);
}

int TCustomIniStore::ReadInteger(const std::string& section, const std::string& name, int def) {
  return StrToIntDef(ReadString(section, name, ""), def);
}

void TCustomIniStore::WriteInteger(const std::string& section, const std::string& name, int value) {
  WriteString(section, name, std::to_string(value));
}

bool TCustomIniStore::ReadBool(const std::string& section, const std::string& name, bool def) {
  // The default goes through as 1 or 0, and any nonzero number reads as true: "2" is true, while
  // "abc" gives def.
  return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TCustomIniStore::WriteBool(const std::string& section, const std::string& name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

// --- registry ---

TRegIniFile::TRegIniFile(const std::string& key, bool readOnly, const std::string& storePath)
    : registry_(storePath.empty() ? platform::Registry() : platform::Registry(storePath)),
      key_(key.empty() || key[0] != '\\' ? "\\" + key : key),
      readOnly_(readOnly) {
  // A store that only reads leaves the registry as it is: a missing key reads as empty.
  if (!readOnly_) registry_.OpenKey(key_, true);
}

TRegIniFile::~TRegIniFile() {
  try {
    registry_.CloseKey();
  } catch (const platform::ERegistryException&) {
  }
}

std::string TRegIniFile::SectionPath(const std::string& section) const {
  // An empty section names the store's key itself, so EraseSection with an empty name deletes that
  // key.
  return section.empty() ? key_ : key_ + "\\" + section;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) {
  // A read-only open never creates the section; a missing section gives def.
  if (!registry_.OpenKeyReadOnly(SectionPath(section))) return def;
  // A value of another type than text reads as missing.
  if (registry_.GetDataType(name) != platform::RegistryValueType::String) return def;
  return registry_.ReadString(name);
}

void TRegIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  // A read-only store refuses every write by throwing, as it does when the section key cannot be
  // made.
  if (readOnly_ || !registry_.OpenKey(SectionPath(section), true))
    throw platform::ERegistryException("Failed to create key " + section);
  registry_.WriteString(name, value);
}

void TRegIniFile::EraseSection(const std::string& section) {
  if (readOnly_) throw platform::ERegistryException("Failed to delete key " + section);
  registry_.DeleteKey(SectionPath(section));
}

void TRegIniFile::DeleteKey(const std::string& section, const std::string& name) {
  if (readOnly_) throw platform::ERegistryException("Failed to delete value " + name);
  // A missing section is not created, and there is then nothing to delete.
  if (registry_.OpenKey(SectionPath(section), false)) registry_.DeleteValue(name);
}

std::vector<std::string> TRegIniFile::ReadSections() {
  // Sections are the subkeys of the store's key; a missing key gives none.
  if (!registry_.OpenKeyReadOnly(key_)) return {};
  return registry_.GetKeyNames();
}

void TRegIniFile::Close() { registry_.CloseKey(); }

// --- INI file ---

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  std::string text;
  platform::ReadRegularFile(path_, text);  // a missing file (or a pipe, a device) reads as empty
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    // Drops the carriage return of lines ending in CRLF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      // A header repeated in the file, in any case, adds to the first section of that name.
      const std::string name = t.substr(1, t.size() - 2);
      current = Find(name);
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    const size_t eq = t.find('=');
    // Pairs before the first header and lines without = are dropped, and they are gone from the
    // file after the next save.
    if (!current || eq == std::string::npos) continue;
    // The name is trimmed, but the value keeps the blanks after the =, so "a = b" stores " b".
    current->values.emplace_back(TrimBlanks(t.substr(0, eq)), t.substr(eq + 1));
  }
}

TIniFile::~TIniFile() {
  try {
    Close();
  } catch (const platform::Exception&) {
  }
}

TIniFile::Section* TIniFile::Find(const std::string& section) {
  for (Section& s : sections_)
    if (SameText(s.name, section)) return &s;
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& name, const std::string& def) {
  if (Section* s = Find(section))
    for (const auto& [key, value] : s->values)
      if (SameText(key, name)) {
        // A text in one pair of quotes is read without them (so quoted texts are written in one more pair).
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
          return value.substr(1, value.size() - 2);
        return value;
      }
  return def;
}

void TIniFile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  std::string text = value;
  // Example: 'x' is stored as "'x'", and ReadString strips only the added pair, giving back 'x'.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = "\"" + text + "\"";
  // A line break would end the value in the file.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  Section* s = Find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  // Marks the file for saving even when the value is unchanged.
  dirty_ = true;
  for (auto& [key, old] : s->values)
    if (SameText(key, name)) {
      old = text;
      return;
    }
  s->values.emplace_back(name, text);
}

void TIniFile::EraseSection(const std::string& section) {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (SameText(sections_[i].name, section)) {
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
      dirty_ = true;
      return;
    }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& name) {
  if (Section* s = Find(section))
    for (size_t i = 0; i < s->values.size(); ++i)
      if (SameText(s->values[i].first, name)) {
        // Only the first pair with that name is removed.
        s->values.erase(s->values.begin() + static_cast<std::ptrdiff_t>(i));
        dirty_ = true;
        return;
      }
}

std::vector<std::string> TIniFile::ReadSections() {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

void TIniFile::Close() {
  if (!dirty_) return;
  std::ostringstream out;
  for (const Section& s : sections_) {
    // Only sections and pairs are written, so comment lines are not kept; each section ends with a
    // blank line.
    out << '[' << s.name << "]\n";
    for (const auto& [key, value] : s.values) out << key << '=' << value << '\n';
    out << '\n';
  }
  // Written as every save writes: beside the file, which it replaces when complete.
  const std::string text = out.str();
  platform::SaveOutput output;
  bool written = output.Open(path_);
  // A partial write goes on from where it stopped and an interrupted write is retried; a write of
  // nothing counts as failure.
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t put = ::write(output.Descriptor(), text.data() + at, text.size() - at);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) at += size_t(put);
  }
  // On failure dirty_ stays set, so a later Close, such as the destructor's, tries again.
  if (!written || !output.Commit()) throw platform::Exception("Cannot write " + path_);
  dirty_ = false;
}

}  // namespace controls
