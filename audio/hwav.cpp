#include "audio/hwav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/ProgressText.h"
#include "core/hfile.h"
#include "platform/base/Translation.h"

namespace {

constexpr uint32_t kAnalysisRate = 22050;

// The window's open result for the reader's last error, compared by text as the reader documents.
hwav::TOpenResult ResultFor(const std::string& error) {
  auto is = [&](TWaveReader::TError e) { return error == TWaveReader::ErrorText(e); };
  if (is(TWaveReader::reOpenFailed) || is(TWaveReader::reNoMemory)) return hwav::hwCannotOpen;
  if (is(TWaveReader::reUnknownExtension) || is(TWaveReader::reUnsupportedFormat)) return hwav::hwUnsupported;
  return hwav::hwDamaged;
}

// A window end computed past the largest index; the forward move clamps it to the length anyway.
int32_t ClampIndex(int64_t index) { return int32_t(std::min<int64_t>(index, INT32_MAX)); }

}  // namespace

hwav::hwav(int32_t rate) : reader_(std::make_unique<TWaveReader>()), rate_(rate == 0 ? kAnalysisRate : uint32_t(rate)) {}

hwav::~hwav() { Close(); }

hwav::TOpenResult hwav::Open(TPtr<hfile>& file) {
  if (open_) Close();
  if (!file) return hwCannotOpen;
  if (!reader_->Open(file->GetName(), rate_, 1, 16)) {
    const TOpenResult result = ResultFor(reader_->LastError());
    reader_->Close();
    return result;
  }
  const uint32_t wholeLength = reader_->OutputLength();
  const uint32_t readerLength = std::min<uint32_t>(wholeLength, INT32_MAX);
  std::vector<int16_t> buffer;
  try {
    buffer.resize(std::min<uint32_t>(readerLength, kWindowSize));
  } catch (const std::bad_alloc&) {
    reader_->Close();
    return hwCannotOpen;
  }
  const int32_t n = ReadFromReader(buffer.data(), int32_t(buffer.size()));
  int16_t probe;
  const bool beyondWindow = n == kWindowSize && ReadFromReader(&probe, 1) > 0;
  // A file that gives nothing of the frames it counts is refused here, as every reader of it refuses it.
  if (reader_->ReadFailed()) {
    reader_->Close();
    return ResultFor(reader_->LastError());
  }
  file_ = file;
  buffer_ = std::move(buffer);
  if (!beyondWindow) {
    // Whole-file mode also when the reader promised more than it delivers.
    wholeFile_ = true;
    length_ = n;
  } else {
    wholeFile_ = false;
    length_ = int32_t(readerLength);
  }
  cut_ = !wholeFile_ && wholeLength > readerLength;
  windowStart_ = 0;
  windowEnd_ = kWindowSize;
  ringOffset_ = 0;
  indexShift_ = 0;
  open_ = true;
  return hwOk;
}

void hwav::Close() {
  reader_->Close();
  cut_ = false;
  std::vector<int16_t>().swap(buffer_);
  length_ = 0;
  open_ = false;
  wholeFile_ = true;
}

void hwav::Read(std::vector<int>& out, int32_t index, uint32_t count) {
  out.resize(count);
  // Counts beyond the signed range are served in pieces.
  for (uint32_t done = 0; done < count;) {
    const int32_t piece = int32_t(std::min<uint32_t>(count - done, INT32_MAX));
    const int64_t at = int64_t(index) + done;
    if (at > INT32_MAX) {
      std::fill(out.begin() + done, out.end(), 0);
      break;
    }
    ReadInto(out.data() + done, int32_t(at), piece);
    done += uint32_t(piece);
  }
}

void hwav::ReadInto(int* destination, int32_t index, int32_t count) {
  if (count <= 0) return;
  const int64_t last = int64_t(index) + count;
  if (index < 0) {
    if (last <= 0) {
      std::fill_n(destination, count, 0);
      return;
    }
    std::fill_n(destination, -int64_t(index), 0);
    ReadInto(destination - int64_t(index), 0, int32_t(last));
    return;
  }
  if (last > length_) {
    const int64_t n = int64_t(length_) - index;
    if (n <= 0) {
      std::fill_n(destination, count, 0);
      return;
    }
    ReadInto(destination, index, int32_t(n));
    std::fill_n(destination + n, count - n, 0);
    return;
  }
  if (wholeFile_) {
    std::copy(buffer_.begin() + index, buffer_.begin() + last, destination);
    return;
  }
  ReadRing(destination, index, count);
}

// A read inside the file in ring mode. A short read just outside the window moves it by one step, so that
// a caller walking through the file refills half the window at a time; a long read is served in chunks.
void hwav::ReadRing(int* destination, int32_t index, int32_t count) {
  const int32_t last = index + count;
  if (count <= kWindowStep) {
    if (index < windowStart_) {
      const int32_t t = windowStart_ - kWindowStep;
      ShiftWindowBack(t <= index ? t : index - kWindowStep);
    } else if (windowEnd_ < last) {
      const int64_t t = int64_t(windowEnd_) + kWindowStep;
      ShiftWindowForward(ClampIndex(t >= last ? t : int64_t(index) + kWindowStep));
    }
    CopyFromWindow(destination, index, count);
    return;
  }
  ShiftWindow(index);
  CopyFromWindow(destination, index, kWindowStep);
  int32_t at = index + kWindowStep;
  for (int32_t chunk = 1; chunk < count / kWindowStep; ++chunk, at += kWindowStep) {
    ShiftWindowForward(at + kWindowStep);
    CopyFromWindow(destination + (at - index), at, kWindowStep);
  }
  if (at < last) {
    ShiftWindowForward(last);
    CopyFromWindow(destination + (at - index), at, last - at);
  }
}

void hwav::ShiftWindow(int32_t start) {
  if (start < windowStart_) {
    ShiftWindowBack(start);
  } else if (start > windowStart_) {
    ShiftWindowForward(ClampIndex(int64_t(start) + kWindowSize));
  }
}

void hwav::ShiftWindowBack(int32_t start) {
  start = std::max(start, 0);
  const int32_t d = windowStart_ - start;
  if (d <= 0) return;
  windowStart_ = start;
  const int32_t oldOffset = ringOffset_;
  const int32_t r = oldOffset - d;
  if (r >= 0) {
    FetchSamples(r, start, d);
    ringOffset_ = r;
  } else if (r + kWindowSize > oldOffset) {
    // The entering samples wrap around the end of the buffer.
    const int32_t wrapped = r + kWindowSize;
    FetchSamples(wrapped, start, kWindowSize - wrapped);
    FetchSamples(0, start + (kWindowSize - wrapped), oldOffset);
    ringOffset_ = wrapped;
  } else {
    // The move is at least the whole window.
    FetchSamples(0, start, kWindowSize);
    ringOffset_ = 0;
  }
  windowEnd_ = windowStart_ + kWindowSize;
  indexShift_ = ringOffset_ - windowStart_;
}

void hwav::ShiftWindowForward(int32_t end) {
  // The window never reaches past the end of the file, so no fetch has to fill beyond it.
  end = std::min(end, length_);
  const int32_t d = end - windowEnd_;
  if (d <= 0) return;
  const int32_t oldEnd = windowEnd_;
  const int32_t oldOffset = ringOffset_;
  windowStart_ = end - kWindowSize;
  const int32_t r = oldOffset + d;
  if (r <= kWindowSize) {
    FetchSamples(oldOffset, oldEnd, d);
    ringOffset_ = r & kIndexMask;  // an offset of 131072 is 0
  } else if (r - kWindowSize < oldOffset) {
    FetchSamples(oldOffset, oldEnd, kWindowSize - oldOffset);
    FetchSamples(0, oldEnd + (kWindowSize - oldOffset), r - kWindowSize);
    ringOffset_ = r - kWindowSize;
  } else {
    FetchSamples(0, windowStart_, kWindowSize);
    ringOffset_ = 0;
  }
  windowEnd_ = end;
  indexShift_ = ringOffset_ - windowStart_;
}

void hwav::FetchSamples(int32_t at, int32_t first, int32_t count) {
  int16_t* out = buffer_.data() + at;
  const int32_t n = reader_->Seek(uint32_t(first)) ? ReadFromReader(out, count) : 0;
  std::fill(out + n, out + count, int16_t(0));
}

int32_t hwav::ReadFromReader(int16_t* destination, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const uint32_t n = reader_->Read(destination + done, uint32_t(count - done));
    if (n == 0) break;
    done += int32_t(n);
  }
  return done;
}

void hwav::CopyFromWindow(int* destination, int32_t index, int32_t count) const {
  for (int32_t i = 0; i < count; ++i) destination[i] = buffer_[(index + i + indexShift_) & kIndexMask];
}

std::string hwav::InfoLine() const {
  const TWaveReader::TFileFormat& f = reader_->FileFormat();
  const double seconds = f.rate ? double(f.frames) / f.rate : 0.0;
  char line[128];
  std::snprintf(line, sizeof line, " Length: %.2fs Freq: %u Channels: %u  %uBit\n", seconds, f.rate,
                unsigned(f.channels), unsigned(f.bits));
  return "Source name:" + (file_ ? file_->GetName() : std::string()) + line;
}

std::string hwav::CutText() const {
  if (!cut_) return {};
  const TWaveReader::TFileFormat& f = reader_->FileFormat();
  char whole[32], held[32];
  std::snprintf(whole, sizeof whole, "%.3f", f.rate ? double(f.frames) / f.rate : 0.0);
  // Whole milliseconds held, none more than there are.
  const long long ms = static_cast<long long>(int64_t(length_) * 1000 / rate_);
  std::snprintf(held, sizeof held, "%lld.%03lld", ms / 1000, ms % 1000);
  return platform::Fill(platform::Tr("audio", "Файл <%1> длится %2 с, а окно вмещает только его первые %3 с: что "
                                              "дальше, не показывается и не распознаётся."),
                        {file_ ? file_->GetName() : std::string(), whole, held});
}

void hwav::PrintInfo() { ReportProgressText(InfoLine().c_str()); }
