/*
 * Parses CUE sheet text line by line into files and their tracks, then lays the files end to end
 * as one FakeDisc. ParseCueSheet checks the order of FILE, TRACK and INDEX commands with a running
 * last track number and a flag for whether the open track has its start. LoadCueSheet then finds
 * each file beside the sheet and checks its size against what a disc can address. It also turns
 * each file-relative track start into a disc address.
 */
#include "platform/scsi/CueSheet.h"

#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "platform/base/RegularFile.h"

namespace platform::scsi {

namespace {

// One mebibyte, passed to ReadRegularFile as the largest text it will take for a sheet.
constexpr size_t kMaxSheetBytes = 1 << 20;
// Addresses of a disc fit 24 bits in every command that reads it.
constexpr uint64_t kMaxDiscSectors = 1u << 24;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits a line into words; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::string word;
    // A quote with no closing quote takes the rest of the line as its word. A bare "" gives an
    // empty word, which FILE refuses as a name.
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A whole number of at most `digits` digits.
bool Number(const std::string& text, size_t digits, int& value) {
  // Bounding the digits keeps value far from int overflow: three digits are at most 999.
  if (text.empty() || text.size() > digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// mm:ss:ff, 75 frames (sectors) to the second.
bool Position(const std::string& text, uint32_t& sectors) {
  // b is searched after a, so "1:2" with one colon fails. A third colon ends up in the frames
  // text, which Number then refuses.
  const size_t a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  int m, s, f;
  if (!Number(text.substr(0, a), 3, m) || !Number(text.substr(a + 1, b - a - 1), 2, s) ||
      !Number(text.substr(b + 1), 2, f) || s >= 60 || f >= 75)
    return false;
  // Example: "01:02:03" is (1*60+2)*75+3 = 4653 sectors. The largest accepted, 999:59:74, still
  // fits easily in 32 bits.
  sectors = uint32_t((m * 60 + s) * 75 + f);
  return true;
}

bool Fail(std::string& error, size_t line, const std::string& why) {
  error = "line " + std::to_string(line) + ": " + why;
  return false;
}

}  // namespace

bool ParseCueSheet(const std::string& text, std::vector<CueFile>& files, std::string& error) {
  files.clear();
  std::istringstream in(text);
  std::string line;
  size_t lineNumber = 0;
  int lastNumber = 0;
  // Starts true so the first FILE or TRACK is not refused. Each TRACK clears it and that track's
  // INDEX 01 sets it again.
  bool startSeen = true;  // the current track has its INDEX 01
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string command = Upper(w[0]);
    if (command == "FILE") {
      if (!startSeen) return Fail(error, lineNumber, "a track without INDEX 01");
      if (w.size() != 3 || w[1].empty()) return Fail(error, lineNumber, "FILE needs a name and a type");
      if (Upper(w[2]) != "BINARY") return Fail(error, lineNumber, "only BINARY files are read");
      files.push_back({w[1], {}});
    } else if (command == "TRACK") {
      if (files.empty()) return Fail(error, lineNumber, "TRACK before FILE");
      if (!startSeen) return Fail(error, lineNumber, "a track without INDEX 01");
      int number;
      // Number allows two digits, so 1..99. The number <= lastNumber test makes numbers rise
      // across the whole sheet, not only within one file.
      if (w.size() != 3 || !Number(w[1], 2, number) || number < 1 || number <= lastNumber)
        return Fail(error, lineNumber, "track numbers rise from 1 to 99");
      const std::string type = Upper(w[2]);
      if (type != "AUDIO" && type != "MODE1/2352" && type != "MODE2/2352")
        return Fail(error, lineNumber, "unsupported track type " + w[2]);
      // Any type but AUDIO marks a data track. The start stays 0 until the track's INDEX 01
      // arrives.
      files.back().tracks.push_back({number, type != "AUDIO", 0});
      lastNumber = number;
      startSeen = false;
    } else if (command == "INDEX") {
      if (files.empty() || files.back().tracks.empty()) return Fail(error, lineNumber, "INDEX outside a track");
      int index;
      uint32_t at;
      if (w.size() != 3 || !Number(w[1], 2, index) || !Position(w[2], at))
        return Fail(error, lineNumber, "INDEX needs a number and mm:ss:ff");
      // Other indexes, such as 00 for a pregap, are checked for form and then ignored.
      if (index != 1) continue;
      if (startSeen) return Fail(error, lineNumber, "a second INDEX 01");
      auto& tracks = files.back().tracks;
      // Only the previous track in the same file is compared, since each file's starts count from
      // its own first sector. The first track of a file is never compared.
      if (tracks.size() > 1 && at <= tracks[tracks.size() - 2].start)
        return Fail(error, lineNumber, "tracks start in order");
      tracks.back().start = at;
      startSeen = true;
    }
  }
  // The last track needs its start too; inside the loop this is checked only when a later FILE or
  // TRACK arrives.
  if (!startSeen) return Fail(error, lineNumber, "a track without INDEX 01");
  if (lastNumber == 0) return Fail(error, lineNumber, "no track");
  for (const CueFile& f : files)
    if (f.tracks.empty()) return Fail(error, lineNumber, "a file without tracks");
  return true;
}

std::optional<FakeDisc> LoadCueSheet(const std::string& path, std::string& error) {
  std::string text;
  if (!platform::ReadRegularFile(path, text, kMaxSheetBytes)) {
    error = "cannot read, or too long to be a sheet: " + path;
    return std::nullopt;
  }
  std::vector<CueFile> files;
  if (!ParseCueSheet(text, files, error)) return std::nullopt;
  const size_t slash = path.rfind('/');
  // Keeps the trailing slash so a relative name joins directly. A sheet path without any slash
  // leaves names relative to the working folder.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  FakeDisc disc;
  for (const CueFile& f : files) {
    const std::string file = !f.name.empty() && f.name[0] == '/' ? f.name : folder + f.name;
    struct stat st;
    // stat follows links, and S_ISREG refuses folders, pipes and devices.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error = "cannot read " + file;
      return std::nullopt;
    }
    // The file must fit in the sectors between the disc's present lead-out and kMaxDiscSectors,
    // counted in raw sector bytes.
    if (uint64_t(st.st_size) > (kMaxDiscSectors - disc.LeadOut()) * kRawSectorBytes) {
      error = "too large for a disc: " + file;
      return std::nullopt;
    }
    // first is the disc address of the file's sector 0.
    const uint32_t first = disc.AppendFile(file, uint64_t(st.st_size));
    for (const CueTrack& t : f.tracks) {
      // Compared with the lead-out as it stands after this file was appended.
      if (first + t.start >= disc.LeadOut()) {
        error = "track " + std::to_string(t.number) + " starts past the end of " + file;
        return std::nullopt;
      }
      // Example: a track at 00:02:00 (150) in a file whose first sector is 1000 lands at disc
      // address 1150.
      disc.AddTrack({t.number, t.data, first + t.start});
    }
  }
  return disc;
}

}  // namespace platform::scsi
