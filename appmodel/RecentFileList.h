// The recent files' list rules apart from the menu that shows them (no Qt): where a path is listed, how a
// path moves to the top, and the caption of an entry.
#pragma once

#include <string>
#include <vector>

// The index of the path in the list, or -1. Paths are compared exactly: on this system names that differ
// only in letter case are different files.
int FindRecentFile(const std::vector<std::string>& items, const std::string& path);
// Puts a path at the top of the list; a path already listed moves there in its new spelling. False when it
// was already the top entry (nothing changed).
bool PutRecentFileFirst(std::vector<std::string>& items, const std::string& path);
// The caption of entry i: "&" + hot key + tab + path; the hot key is 1..9, then A.., and a blank from 100.
std::string RecentFileCaption(int index, const std::string& path);
