// Recent files: the list of recently used paths (most recent first) shown as the sub-menu
// "Открыть вновь" of the file menu. The manager builds the menu entries from the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

class TMyMRUManager {
public:
  using ClickHandler = std::function<void(const std::string& path, int index)>;

  // parent: the "Открыть вновь" sub-menu; items: the list it shows (kept by the owner).
  TMyMRUManager(QMenu* parent, std::vector<std::string>* items, ClickHandler onClick);
  virtual ~TMyMRUManager();
  TMyMRUManager(const TMyMRUManager&) = delete;
  TMyMRUManager& operator=(const TMyMRUManager&) = delete;

  // Puts a path at the top of the list; a path already listed moves there in its new spelling.
  void Add(const std::string& path);
  // The index of the path in the list, or -1. Paths are compared exactly: on this system names that
  // differ only in letter case are different files.
  int Find(const std::string& path) const;
  // Trims the list to the maximum (the first rebuild sets it to 10 and trims nothing) and makes the menu
  // match it; the sub-menu is enabled when the list is not empty.
  void Rebuild();

  int MaxCount() const { return maxCount_; }
  const std::vector<QAction*>& Entries() const { return entries_; }

  // The caption of entry i: "&" + hot key + tab + path; the hot key is 1..9, then A.., and a blank from 100.
  // The menu shows it with a blank for the tab, so that the path stands beside its hot key.
  static std::string EntryCaption(int index, const std::string& path);

private:
  QMenu* parent_;
  std::vector<std::string>* items_;
  std::vector<QAction*> entries_;
  int maxCount_ = -2;
  ClickHandler onClick_;
};
