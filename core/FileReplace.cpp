/*
 * Builds what a save checks and says when it fails: IsSameFile compares device and inode through
 * stat, and IsSameSaveTarget, for names not yet on disk, resolves each through
 * platform::ResolveSaveTarget and compares the final name and folder. The reason helpers put
 * strerror_r's words below the text, or, on a denied open, the refused link that
 * platform::FindRefusedSaveLink finds.
 */
#include "core/FileReplace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/base/SaveOutput.h"
#include "platform/base/SaveTemporary.h"
#include "platform/base/Translation.h"

namespace {

constexpr platform::TText kForeignLinkText =
    RZ_TEXT("core", "Ссылка <%1> лежит в общей папке и принадлежит другому пользователю: сохранение по ней не выполняется.");

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // stat follows links, so a missing or unreachable name on either side counts as not the same
  // file.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsSameSaveTarget(const std::string& a, const std::string& b) {
  if (IsSameFile(a, b)) return true;
  std::string ta, tb;
  if (!platform::ResolveSaveTarget(a, ta) || !platform::ResolveSaveTarget(b, tb)) return false;
  struct stat st {};
  // A name that exists and is not the other's file is another file.
  if (lstat(ta.c_str(), &st) == 0 || lstat(tb.c_str(), &st) == 0) return false;
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is taken.
  const std::string nameA = ta.substr(ta.find_last_of('/') + 1), nameB = tb.substr(tb.find_last_of('/') + 1);
  return nameA == nameB && IsSameFile(platform::FolderOf(ta), platform::FolderOf(tb));
}

std::string WithSystemReason(const std::string& text, int error) {
  if (error == 0) return text;
  char buffer[256];
  // The GNU strerror_r: the text may be a constant of the library rather than the buffer.
  return text + "\n" + strerror_r(error, buffer, sizeof buffer);
}

std::string ForeignLinkReason(const std::string& link) { return platform::Fill(kForeignLinkText.Shown(), {link}); }

std::string SaveOpenReason(const std::string& path, int error) {
  // Only a permission denial is checked for a refused link; if none is found, strerror's words
  // follow.
  if (error == EACCES) {
    const std::string link = platform::FindRefusedSaveLink(path);
    if (!link.empty()) return ForeignLinkReason(link);
  }
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

std::string WithSaveOpenReason(const std::string& text, const std::string& path, int error) {
  return error == 0 ? text : text + "\n" + SaveOpenReason(path, error);
}
