/*
 * Keeps the recent-file list as plain strings. Moving a path to the front reuses the exact-match
 * search, and a caption's hot key comes from the entry's position.
 */
#include "appmodel/RecentFileList.h"

int FindRecentFile(const std::vector<std::string>& items, const std::string& path) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == path) return static_cast<int>(i);
  return -1;
}

bool PutRecentFileFirst(std::vector<std::string>& items, const std::string& path) {
  const int i = FindRecentFile(items, path);
  // An index of -1 (not listed) skips the erase and falls through to a plain insert at the front.
  if (i == 0) return false;
  if (i > 0) items.erase(items.begin() + i);
  items.insert(items.begin(), path);
  return true;
}

std::string RecentFileCaption(int index, const std::string& path) {
  char key = ' ';
  // Index 0 gives '1', and index 9 gives 'A'.
  if (index >= 0 && index <= 8)
    key = static_cast<char>('1' + index);
  else if (index >= 9 && index <= 99)
    key = static_cast<char>('A' + (index - 9));
  return std::string("&") + key + "\t" + path;
}
