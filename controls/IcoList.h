// An ordered list of icons that it owns, with change notification, update brackets, and a stream format
// of its own: a 32-bit little-endian count, then per entry a 32-bit size and that many bytes of an icon
// file (a size of 0 or less is an empty entry). Components keep it in their form as the "Icons" data.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms/Icon.h"

namespace controls {

class TIconList {
public:
  using TNotifyEvent = std::function<void(TIconList* sender)>;

  TIconList() = default;
  virtual ~TIconList();
  TIconList(const TIconList&) = delete;
  TIconList& operator=(const TIconList&) = delete;

  virtual void Changed();
  // The icon at an index (null for an empty entry); EListError outside the list.
  virtual forms::TIcon* Get(int index) const;
  virtual int GetCount() const { return int(icons_.size()); }
  // Copies the icon into the entry (index = count appends).
  virtual void Put(int index, const forms::TIcon* icon);
  // A copy of the icon appended; its index.
  virtual int Add(const forms::TIcon* icon);
  // An icon loaded from icon-file bytes appended (the stand-in of a module's icon resource).
  virtual int AddResource(const std::vector<uint8_t>& resource);
  // The icon of the program's resources of that name (":/name", or a full ":/..." path) appended;
  // EResNotFound when there is none, EInvalidGraphic when it is no icon.
  int AddResource(const std::string& resourceName);
  virtual void Clear();
  virtual void Delete(int index);
  virtual void Exchange(int index1, int index2);
  virtual int IndexOf(const forms::TIcon* icon) const;
  virtual void Insert(int index, const forms::TIcon* icon);
  virtual void InsertResource(int index, const std::vector<uint8_t>& resource);
  void InsertResource(int index, const std::string& resourceName);
  // Reads the stream format; a stream that ends early or holds a damaged icon raises EReadError or
  // EInvalidGraphic and leaves the list as it was.
  virtual void LoadFromStream(std::istream& stream);
  virtual void Move(int curIndex, int newIndex);
  virtual void SaveToStream(std::ostream& stream) const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  void LoadResource(const std::vector<std::vector<uint8_t>>& resources);
  void LoadResource(const std::vector<std::string>& resourceNames);
  // From none: cleared; from another list: copies of its icons; from one icon: a copy of it alone.
  void Assign(const TIconList* source);
  void Assign(const forms::TIcon* source);

  int Count() const { return GetCount(); }
  TNotifyEvent OnChange;

  // The form's "Icons" data: written when the list has entries, unless the ancestor holds the very same
  // icons at every place.
  bool ShouldWriteIcons(const TIconList* ancestor) const;
  std::vector<uint8_t> SaveToBytes() const;
  void LoadFromBytes(const std::vector<uint8_t>& bytes);

private:
  void CheckIndex(int index) const;
  std::unique_ptr<forms::TIcon> Hooked(std::unique_ptr<forms::TIcon> icon);
  std::vector<std::unique_ptr<forms::TIcon>> icons_;
  int updateCount_ = 0;
};

}  // namespace controls
