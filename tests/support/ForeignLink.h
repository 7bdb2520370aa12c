// Another user's symbolic link in a shared folder, as a hostile user leaves one in /tmp: a sticky folder
// that everyone may write (mode 1777), a file that only its owner may read (the one a save must never
// reach), and a link to that file which belongs to another user (given away with lchown, so root only).
// A save must not follow it, as the system does not for an open under protected_symlinks.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/TestSupport.h"

namespace rztest {

class ForeignLinkTrap {
public:
  static constexpr uid_t kOtherUser = 54321;

  // The link is named name in the shared folder "shared" under the temporary folder dir, the secret
  // beside that folder.
  ForeignLinkTrap(const TempDir& dir, const std::string& name) : ForeignLinkTrap(dir / "shared", name, dir / "secret") {}
  // The link is named name in folder (made when missing, and shared), leading to secret.
  ForeignLinkTrap(const std::string& folder, const std::string& name, const std::string& secret)
      : folder_(folder), secret_(secret), link_(folder + "/" + name) {
    WriteFileText(secret_, kSecret);
    ready_ = ::chmod(secret_.c_str(), 0600) == 0 && (::mkdir(folder_.c_str(), 0700) == 0 || errno == EEXIST) &&
             ::chmod(folder_.c_str(), 01777) == 0 && ::symlink(secret_.c_str(), link_.c_str()) == 0 &&
             ::lchown(link_.c_str(), kOtherUser, kOtherUser) == 0;
  }

  // Whether the link could be given to another user (root may); a test skips when not.
  bool Ready() const { return ready_; }
  const std::string& Link() const { return link_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Secret() const { return secret_; }
  // The secret is as it was and the link still a link.
  bool Untouched() const {
    struct stat st {};
    return ReadFileText(secret_) == kSecret && ::lstat(link_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  // The message of a refused save names the link and the reason.
  std::string Reason() const {
    return "Ссылка <" + link_ + "> лежит в общей папке и принадлежит другому пользователю: сохранение по ней не выполняется.";
  }

private:
  static constexpr const char* kSecret = "root's secret\n";
  std::string folder_, secret_, link_;
  bool ready_ = false;
};

}  // namespace rztest
