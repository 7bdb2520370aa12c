#include "platform/base/LegacyText.h"

#include <iconv.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace platform {
namespace {

std::atomic<TLegacyCodePage> gPage{TLegacyCodePage::kWindows1251};

// The length of the valid UTF-8 sequence at i (overlong forms, surrogates and code points past U+10FFFF
// are not valid), 0 when none starts there.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint32_t code = length == 1 ? c : c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendLatin1(std::string& out, unsigned char c) {
  out += static_cast<char>(0xC0 | c >> 6);
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// The system's converter from a code page to UTF-8, for one conversion's life.
class TConverter {
public:
  explicit TConverter(TLegacyCodePage page)
      : cd_(iconv_open("UTF-8", page == TLegacyCodePage::kWindows1251 ? "CP1251" : "CP1252")) {}
  ~TConverter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // The byte's character appended; false when the page has none for it (or no converter could be had).
  bool Append(std::string& out, unsigned char c) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(c);
    char buffer[8];
    char* from = &in;
    char* to = buffer;
    size_t left = 1, room = sizeof buffer;
    if (iconv(cd_, &from, &left, &to, &room) == static_cast<size_t>(-1) || left != 0) return false;
    out.append(buffer, static_cast<size_t>(to - buffer));
    return true;
  }

private:
  iconv_t cd_;
};

}  // namespace

void SetLegacyCodePage(TLegacyCodePage page) { gPage.store(page); }

TLegacyCodePage LegacyCodePage() { return gPage.load(); }

std::string LegacyTextAsUtf8(std::string_view bytes) { return LegacyTextAsUtf8(bytes, LegacyCodePage()); }

std::string LegacyTextAsUtf8(std::string_view bytes, TLegacyCodePage page) {
  std::string out;
  out.reserve(bytes.size());
  TConverter* converter = nullptr;
  std::optional<TConverter> made;
  for (size_t i = 0; i < bytes.size();) {
    if (const size_t length = Utf8Length(bytes, i)) {
      out.append(bytes, i, length);
      i += length;
      continue;
    }
    if (!converter) converter = &made.emplace(page);
    const auto c = static_cast<unsigned char>(bytes[i++]);
    if (!converter->Append(out, c)) AppendLatin1(out, c);
  }
  return out;
}

}  // namespace platform
