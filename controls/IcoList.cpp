/*
 * Keeps an owned list of icons, where a null entry stands for an empty slot, and reports every
 * change through OnChange. Begin/EndUpdate brackets hold the reports back until the outermost
 * bracket closes. Each stored icon carries a hook back to Changed, so editing an icon in place
 * reports too. LoadFromStream reads the whole stream into a side vector before it clears the list,
 * and SaveToStream writes the same little-endian count and size format.
 */
#include "controls/IcoList.h"

#include "controls/FormUtils.h"
#include "platform/base/ByteReader.h"

#include <QFile>
#include <algorithm>
#include <sstream>

namespace controls {

using forms::TIcon;

namespace {

int32_t ReadInt32(std::istream& s) {
  uint8_t b[4];
  // A stream that ends before four bytes raises EReadError instead of returning a partial value.
  if (!s.read(reinterpret_cast<char*>(b), 4)) throw forms::EReadError(forms::kStreamReadErrorText);
  return int32_t(platform::ByteReader(b, sizeof b).Le32At(0));
}

void WriteInt32(std::ostream& s, int32_t v) {
  const uint32_t u = uint32_t(v);
  // Low byte first: 300 (0x12C) becomes 2C 01 00 00.
  const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  s.write(b, 4);
}

// The bytes that remain in a stream, or -1 when it cannot tell.
std::streamoff Remaining(std::istream& s) {
  const std::streampos at = s.tellg();
  if (at < 0) return -1;
  // Seeks to the end only to measure, then returns to the reading position, so the caller reads on
  // from where it stood.
  s.seekg(0, std::ios::end);
  const std::streampos end = s.tellg();
  s.seekg(at);
  return end < 0 ? -1 : std::streamoff(end - at);
}

// The bytes of a resource of the program (a Qt resource).
std::vector<uint8_t> ResourceBytes(const std::string& name) {
  // A bare name gets the ":/" prefix ("icons/app.ico" becomes ":/icons/app.ico"); a name that
  // already starts with ":/" is used as is.
  QFile file(QString::fromStdString(name.rfind(":/", 0) == 0 ? name : ":/" + name));
  if (!file.open(QIODevice::ReadOnly)) ResourceNotFound(name);
  const QByteArray data = file.readAll();
  return {data.begin(), data.end()};
}

}  // namespace

TIconList::~TIconList() {
  // The handler is dropped first, so clearing the list at destruction reports to no one.
  OnChange = nullptr;
  Clear();
}

void TIconList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TIconList::EndUpdate() {
  // The count is checked first so that a surplus EndUpdate cannot drive it below zero; only the
  // outermost EndUpdate reports.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TIconList::CheckIndex(int index) const {
  if (index < 0 || index >= int(icons_.size()))
    throw forms::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

std::unique_ptr<TIcon> TIconList::Hooked(std::unique_ptr<TIcon> icon) {
  // The hook captures this list, so it must be removed before an icon leaves the list; Delete does
  // that.
  icon->OnChange = [this](forms::TGraphic*) { Changed(); };
  return icon;
}

TIcon* TIconList::Get(int index) const {
  CheckIndex(index);
  return icons_[size_t(index)].get();
}

void TIconList::Put(int index, const TIcon* icon) {
  // Put itself never calls Changed: the single report comes from EndUpdate in End's destructor,
  // which also runs when CheckIndex or Assign throws.
  BeginUpdate();
  struct End {
    TIconList& l;
    ~End() { l.EndUpdate(); }
  } end{*this};
  // An index equal to the count first appends a null entry, so CheckIndex passes: with 3 entries,
  // Put(3, icon) makes a fourth.
  if (index == int(icons_.size())) icons_.emplace_back();
  CheckIndex(index);
  auto& entry = icons_[size_t(index)];
  // A null entry, such as an empty slot read from a stream, gets a fresh icon before the copy.
  if (!entry) entry = std::make_unique<TIcon>();
  entry->OnChange = [this](forms::TGraphic*) { Changed(); };
  if (icon != nullptr) {
    entry->Assign(icon);
  } else {
    // An empty icon in place of what the entry held.
    const TIcon empty;
    entry->Assign(&empty);
  }
}

int TIconList::Add(const TIcon* icon) {
  Insert(int(icons_.size()), icon);
  // Insert at the count appends, so the new icon is the last entry.
  return int(icons_.size()) - 1;
}

int TIconList::AddResource(const std::vector<uint8_t>& resource) {
  InsertResource(int(icons_.size()), resource);
  return int(icons_.size()) - 1;
}

void TIconList::Insert(int index, const TIcon* icon) {
  // Unlike CheckIndex, insertion also accepts index == count, which means append.
  if (index < 0 || index > int(icons_.size()))
    throw forms::EListError("List index out of bounds (" + std::to_string(index) + ")");
  auto copy = std::make_unique<TIcon>();
  if (icon != nullptr) copy->Assign(icon);
  icons_.insert(icons_.begin() + index, Hooked(std::move(copy)));
  Changed();
}

void TIconList::InsertResource(int index, const std::vector<uint8_t>& resource) {
  if (index < 0 || index > int(icons_.size()))
    throw forms::EListError("List index out of bounds (" + std::to_string(index) + ")");
  auto icon = std::make_unique<TIcon>();
  // The icon is loaded before anything is inserted, so bytes that fail to load leave the list
  // unchanged.
  icon->LoadFromBytes(resource);
  icons_.insert(icons_.begin() + index, Hooked(std::move(icon)));
  Changed();
}

int TIconList::AddResource(const std::string& resourceName) {
  return AddResource(ResourceBytes(resourceName));
}

void TIconList::InsertResource(int index, const std::string& resourceName) {
  InsertResource(index, ResourceBytes(resourceName));
}

void TIconList::LoadResource(const std::vector<std::string>& resourceNames) {
  BeginUpdate();
  struct End {
    TIconList& l;
    ~End() { l.EndUpdate(); }
  } end{*this};
  // One report covers the whole batch; if a later name is missing, the icons added before it stay.
  for (const auto& name : resourceNames) AddResource(name);
}

void TIconList::Delete(int index) {
  CheckIndex(index);
  // The hook is removed before erasing, so the destroyed icon holds no handler into the list.
  if (icons_[size_t(index)]) icons_[size_t(index)]->OnChange = nullptr;
  icons_.erase(icons_.begin() + index);
  Changed();
}

void TIconList::Clear() {
  BeginUpdate();
  for (int i = int(icons_.size()) - 1; i >= 0; --i) Delete(i);
  // The bracket's end notifies only when the count reaches 0 with a handler set.
  EndUpdate();
}

void TIconList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(icons_[size_t(index1)], icons_[size_t(index2)]);
  Changed();
}

void TIconList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  // newIndex counts in the list after the removal: in [A, B, C], Move(0, 2) erases A to give [B,
  // C] and then inserts it at 2, giving [B, C, A].
  auto icon = std::move(icons_[size_t(curIndex)]);
  icons_.erase(icons_.begin() + curIndex);
  icons_.insert(icons_.begin() + newIndex, std::move(icon));
  Changed();
}

int TIconList::IndexOf(const TIcon* icon) const {
  for (size_t i = 0; i < icons_.size(); ++i)
    if (icons_[i].get() == icon) return int(i);
  return -1;
}

void TIconList::LoadResource(const std::vector<std::vector<uint8_t>>& resources) {
  BeginUpdate();
  struct End {
    TIconList& l;
    ~End() { l.EndUpdate(); }
  } end{*this};
  for (const auto& r : resources) AddResource(r);
}

void TIconList::Assign(const TIconList* source) {
  if (source == this) return;
  BeginUpdate();
  struct End {
    TIconList& l;
    ~End() { l.EndUpdate(); }
  } end{*this};
  Clear();
  // A null source leaves the list cleared, with one report from the bracket.
  if (source == nullptr) return;
  for (const auto& icon : source->icons_) {
    // Null entries are copied as null, so indices match the source.
    if (icon)
      Add(icon.get());
    else
      icons_.emplace_back();
  }
}

void TIconList::Assign(const TIcon* source) {
  BeginUpdate();
  struct End {
    TIconList& l;
    ~End() { l.EndUpdate(); }
  } end{*this};
  Clear();
  if (source != nullptr) Add(source);
}

void TIconList::LoadFromStream(std::istream& stream) {
  // Everything is read before the list changes, so a damaged stream loses nothing.
  std::vector<std::unique_ptr<TIcon>> read;
  const int32_t count = ReadInt32(stream);
  // A negative count reads nothing and ends with the list cleared.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t size = ReadInt32(stream);
    if (size <= 0) {
      read.emplace_back();
      continue;
    }
    const std::streamoff remaining = Remaining(stream);
    // When the stream can tell its length, an oversized size field is refused before any bytes are
    // allocated.
    if (remaining >= 0 && size > remaining) throw forms::EReadError(forms::kStreamReadErrorText);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), size))
      throw forms::EReadError(forms::kStreamReadErrorText);
    auto icon = std::make_unique<TIcon>();
    icon->LoadFromBytes(bytes);
    read.push_back(std::move(icon));
  }
  BeginUpdate();
  struct End {
    TIconList& l;
    ~End() { l.EndUpdate(); }
  } end{*this};
  Clear();
  // Hooks are attached only now that the icons are committed to the list.
  for (auto& icon : read) icons_.push_back(icon ? Hooked(std::move(icon)) : nullptr);
}

void TIconList::SaveToStream(std::ostream& stream) const {
  WriteInt32(stream, int32_t(icons_.size()));
  for (const auto& icon : icons_) {
    // A null or empty icon is written with size 0, and loading reads it back as a null entry.
    if (!icon || icon->GetEmpty()) {
      WriteInt32(stream, 0);
      continue;
    }
    const std::vector<uint8_t>& bytes = icon->SaveToBytes();
    WriteInt32(stream, int32_t(bytes.size()));
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
}

bool TIconList::ShouldWriteIcons(const TIconList* ancestor) const {
  // Compares icon objects by identity: two lists holding separate but equal icons still count as
  // different.
  if (ancestor == nullptr) return GetCount() > 0;
  if (ancestor->GetCount() != GetCount()) return true;
  for (size_t i = 0; i < icons_.size(); ++i)
    if (icons_[i].get() != ancestor->icons_[i].get()) return true;
  return false;
}

std::vector<uint8_t> TIconList::SaveToBytes() const {
  std::ostringstream out(std::ios::binary);
  SaveToStream(out);
  const std::string s = out.str();
  return {s.begin(), s.end()};
}

void TIconList::LoadFromBytes(const std::vector<uint8_t>& bytes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  LoadFromStream(in);
}

}  // namespace controls
