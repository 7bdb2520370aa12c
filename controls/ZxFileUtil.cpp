/*
 * Gives the controls their folder-picking dialogs, path helpers built on stat and mkdir, file
 * attributes and dates, byte-by-byte copy, move, mask delete, folder clearing and fcntl range
 * locks. Both folder dialogs go through RunFolderDialog, which either shows a Qt folder dialog or,
 * when a script has been set, takes the answer from the script without showing anything. The copy
 * and move routines hand the work to ShellCopyOrMove when asked for the shell dialogs; otherwise
 * they copy here. Failures in the copy routines are thrown as the forms exceptions, while delete
 * and clear report them as a false result.
 */
#include "controls/ZxFileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "controls/DateUtil.h"
#include "controls/ZxFileOperator.h"
#include "controls/Zxprgrss.h"
#include "platform/base/RegularFile.h"
#include "platform/base/SaveOutput.h"
#include "platform/forms/Application.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/Guard.h"

namespace controls {

namespace {

// The script lives in a function-local static, so it exists before any caller sets it and stays
// set until SetFolderBrowserScript replaces it.
TFolderBrowseScript& Script() {
  static TFolderBrowseScript script;
  return script;
}

// What the browser component hears from its dialog: the dialog shown, the selection changed.
struct TFolderDialogEvents {
  std::function<void(QFileDialog*)> shown;
  std::function<void(const QString&)> selected;
};

// With a script set, shown is called with a null dialog and the script's answer is returned.
// Without an initialized application the result is nothing. Otherwise the first selected path is
// returned.
std::optional<std::string> RunFolderDialog(QWidget* parent, const TFolderBrowseRequest& request, bool centre,
                                           const TFolderDialogEvents& events = {}) {
  if (Script()) {
    if (events.shown) events.shown(nullptr);
    return Script()(request);
  }
  if (!forms::Application().IsInitialized()) return std::nullopt;
  QFileDialog dialog(parent ? parent : forms::Application().MainForm(), QString::fromStdString(request.title),
                     QString::fromStdString(request.folder));
  // The Help button and the F1 property are added only for a nonzero context on the non-platform
  // dialog.
  if (request.helpContext != 0 && !request.platformDialog) {
    // F1 anywhere in the dialog shows the caller's help context (the help routing reads the property).
    dialog.setProperty("helpContext", request.helpContext);
    // A Help button beside the dialog's own, which shows the help context through the application.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
      QPushButton* help = box->addButton(QString::fromUtf8(kBrowseHelpCaption), QDialogButtonBox::HelpRole);
      help->setObjectName(QStringLiteral("help"));
      const int context = request.helpContext;
      QObject::connect(help, &QPushButton::clicked, &dialog,
                       [context] { forms::Guarded("", [context] { forms::Application().HelpContext(context); }); });
    }
  }
  if (events.selected) QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, events.selected);
  // A zero-time timer fires only once exec has started its loop, so shown sees a dialog that is on
  // screen. The captured reference to events stays valid because exec returns before this function
  // does.
  if (events.shown) QTimer::singleShot(0, &dialog, [&dialog, &events] { events.shown(&dialog); });
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The platform dialog stays read-only unless sdAllowCreate is given, so the user cannot make
  // folders in it.
  if (request.platformDialog && !(request.options & sdAllowCreate)) dialog.setOption(QFileDialog::ReadOnly);
  if (!request.folder.empty()) dialog.selectFile(QString::fromStdString(request.folder));
  // adjustSize runs first so the width and height are real. For example, an area of 1920x1080 at
  // 0,0 has its centre at 959,539, so a 600x400 dialog moves to 659,339.
  if (centre) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      dialog.adjustSize();
      const QRect area = screen->availableGeometry();
      dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
  }
  // Both a cancel and an empty selection give nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

void SetFolderBrowserScript(TFolderBrowseScript script) { Script() = std::move(script); }

// The start folder is passed only when it exists, and selectedName_ starts from it. With a script
// set, shown sets dialog_ to null, so the selected handler touches no button.
bool TBrowseFolderDlg::Execute(QWidget* parent) {
  if (BrowseKind == bfComputers) return false;  // no network neighbourhood to browse
  TFolderBrowseRequest request;
  request.title = DialogText;
  request.folder = DirExists(FolderName) ? FolderName : std::string();
  request.helpContext = HelpContext;
  selectedName_ = request.folder;
  TFolderDialogEvents events;
  // The events run inside the dialog's own loop: a failure in them is reported there.
  events.shown = [this](QFileDialog* dialog) {
    dialog_ = dialog;
    if (OnInitialized) forms::Guarded("", [this] { OnInitialized(); });
  };
  // A path that is not a folder clears selectedName_ and disables Open, so only a folder can be
  // accepted.
  events.selected = [this](const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(dialog_);
    const std::string name = path.toStdString();
    selectedName_ = DirExists(name) ? RemoveBackSlash(name) : std::string();
    if (dialog != nullptr)
      if (auto* box = dialog->findChild<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Open)) ok->setEnabled(!selectedName_.empty());
    if (OnSelChanged) forms::Guarded("", [this] { OnSelChanged(); });
  };
  // Resets dialog_ to null on every way out, a throw included, so dialog_ never points at the
  // dialog after it is destroyed.
  struct Forget {
    QWidget*& dialog;
    ~Forget() { dialog = nullptr; }
  } forget{dialog_};
  const std::optional<std::string> chosen = RunFolderDialog(parent, request, Position == dpScreenCenter, events);
  // An empty choice counts as a cancel, and FolderName is left as it was.
  if (!chosen || chosen->empty()) return false;
  FolderName = RemoveBackSlash(*chosen);
  selectedName_ = FolderName;
  return true;
}

// folder changes only when the dialog is accepted.
bool BrowseDirectory(std::string& folder, const std::string& dialogText, int helpContext) {
  TBrowseFolderDlg dialog;
  dialog.DialogText = dialogText;
  dialog.FolderName = folder;
  dialog.HelpContext = helpContext;
  if (!dialog.Execute()) return false;
  folder = dialog.FolderName;
  return true;
}

// A folder that does not exist is made only under sdPerformCreate. sdPrompt asks first, except
// when a script is set; then the folder is made without asking.
bool SelectDirectory(std::string& folder, TSelectDirOpts options, int helpContext) {
  TFolderBrowseRequest request;
  request.folder = folder;
  request.platformDialog = true;
  request.options = options;
  request.helpContext = helpContext;
  const std::optional<std::string> chosen = RunFolderDialog(nullptr, request, false);
  if (!chosen || chosen->empty()) return false;
  std::string result = RemoveBackSlash(*chosen);
  if (!DirExists(result) && (options & sdPerformCreate)) {
    bool create = true;
    if ((options & sdPrompt) && !Script()) {
      create = QMessageBox::question(nullptr, QString(),
                                     QString::fromStdString("The " + result + " directory does not exist. Create it?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    if (!create) return false;
    ForceDirectories(result);
  }
  folder = result;
  return true;
}

// Adds a trailing slash, so "/a" becomes "/a/". An empty name stays empty, so it never turns into
// the root.
std::string NormalDir(const std::string& dir) {
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

// Removes just one trailing slash, so "/a//" becomes "/a/". A lone "/" is kept, because of the
// size check.
std::string RemoveBackSlash(const std::string& dir) {
  if (dir.size() > 1 && dir.back() == '/') return dir.substr(0, dir.size() - 1);
  return dir;
}

bool DirExists(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes each missing parent first, outermost first: "/a/b/c" makes /a, then /a/b, then /a/b/c. A
// slash at position 0 stops the recursion at the root, and a relative name stops at its first
// component. mkdir failures are not reported.
void ForceDirectories(const std::string& input) {
  if (input.empty()) return;
  const std::string dir = RemoveBackSlash(input);
  if (dir.empty() || DirExists(dir)) return;
  const size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = dir.substr(0, slash);
    if (parent == dir) return;
    ForceDirectories(parent);
  }
  mkdir(dir.c_str(), 0777);
}

// Refuses an empty name or one containing any of < > " [ ] |.
bool ValidFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("<>\"[]|") == std::string::npos;
}

// Gives the last component of a path that exists, so "/tmp/a/" gives "a". It gives an empty string
// when stat fails.
std::string ShortToLongFileName(const std::string& name) {
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0) return std::string();
  const std::string trimmed = RemoveBackSlash(name);
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string LongToShortFileName(const std::string& name) { return ShortToLongFileName(name); }

// Every component's long and short forms are the component itself.
std::string ShortToLongPath(const std::string& name) { return name; }
std::string LongToShortPath(const std::string& name) { return name; }

// Gives -1 for a missing file and for a folder.
int64_t GetFileSize(const std::string& name) {
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Uses TMPDIR only when it is set and not empty, always with a trailing slash.
std::string GetTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  return NormalDir(tmp && *tmp ? tmp : "/tmp");
}

}  // namespace controls

// --- file routines ---

namespace controls {

namespace {

// The read size. A read shorter than this ends the copy loop.
constexpr size_t kCopyChunk = 8192;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
// Keeps the trailing slash, so "/a/b.txt" gives "/a/", and dir + name rebuilds the path. A bare
// name gives an empty string.
std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Closes a descriptor at the end of a scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Values are clamped to INT32_MAX because the progress control takes an int.
void SetProgress(QObject* control, int64_t value) {
  if (control != nullptr) SetProgressValue(control, int(std::min<int64_t>(value, INT32_MAX)));
}

// Adds the owner's write bit. A name that cannot be stat'ed is left alone.
void ClearReadOnly(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) chmod(name.c_str(), st.st_mode | S_IWUSR);
}

}  // namespace

// Gives faDirectory or faArchive, plus faReadOnly when the owner lacks write permission, plus
// faHidden for a name beginning with a dot other than "." and "..". Gives -1 when stat fails, and
// stat follows links.
int FileGetAttr(const std::string& name) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0) return -1;
  int attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
  const std::string base = FileNameOf(RemoveBackSlash(name));
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") attr |= faHidden;
  return attr;
}

// True only when every requested bit is set. A missing file gives false.
bool HasAttr(const std::string& name, int attributes) {
  const int attr = FileGetAttr(name);
  return attr != -1 && (attr & attributes) == attributes;
}

// Gives the local modification time, whole seconds only, as EncodeDate plus EncodeTime. Gives
// NullDate when stat fails.
double FileDateTime(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return NullDate;
  struct tm local {};
  const time_t t = st.st_mtime;
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

void CopyFileEx(const std::string& fileName, const std::string& destName, bool overwriteReadOnly, bool shellDialog,
                QObject* progress) {
  // With shell dialogs, the user is asked before a replace only when read-only targets may not be
  // overwritten.
  if (shellDialog) return ShellCopyOrMove(fileName, destName, false, !overwriteReadOnly);
  std::string dest = destName;
  // A destination that is a folder receives the file under its own name.
  if (DirExists(dest)) dest = NormalDir(dest) + FileNameOf(fileName);
  struct stat source {};
  Fd in;
  in.fd = platform::OpenRegularFile(fileName);
  if (in.fd < 0 || fstat(in.fd, &source) != 0) throw forms::EFOpenError("Cannot open file " + fileName);
  // Sets the progress back to zero on every exit, a throw included.
  struct ProgressReset {
    QObject* control;
    ~ProgressReset() { SetProgress(control, 0); }
  } reset{progress};
  if (progress != nullptr) {
    SetProgressMax(progress, int(std::min<int64_t>(source.st_size, INT32_MAX)));
    SetProgressMin(progress, 0);
    SetProgressValue(progress, 0);
  }
  ForceDirectories(DirOf(dest));
  // A read-only target throws unless overwriteReadOnly is set; in that case it is made writable
  // first.
  if (HasAttr(dest, faReadOnly)) {
    if (!overwriteReadOnly) throw forms::EFCreateError("Cannot create file " + dest);
    ClearReadOnly(dest);
  }
  // The copy goes as every save: to a name beside the destination, which it replaces only when complete.
  platform::SaveOutput out;
  if (!out.Open(dest)) throw forms::EFCreateError("Cannot create file " + dest);
  std::vector<char> buffer(kCopyChunk);
  int64_t total = 0;
  for (;;) {
    ssize_t got;
    // Retries a read that a signal interrupted.
    do got = read(in.fd, buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) throw forms::EReadError("Stream read error");
    // Loops until the whole chunk is written, since write may take only part of it.
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = write(out.Descriptor(), buffer.data() + at, size_t(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw forms::EWriteError("Stream write error");
      at += put;
    }
    total += got;
    SetProgress(progress, total);
    // A file whose size is an exact multiple of the chunk needs one more read that returns 0. For
    // 16384 bytes the reads give 8192, 8192 and 0, and total ends at 16384.
    if (size_t(got) < kCopyChunk) break;
  }
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  // The source's access and modification times are applied before Commit, unless the output is
  // written in place.
  if (!out.InPlace()) futimens(out.Descriptor(), times);
  if (!out.Commit()) throw forms::EWriteError("Stream write error");
}

void CopyFile(const std::string& fileName, const std::string& destName, QObject* progress) {
  CopyFileEx(fileName, destName, false, false, progress);
}

void MoveFile(const std::string& fileName, const std::string& destName) {
  std::string dest = destName;
  // A relative destination is resolved against the current folder before rename.
  if (!dest.empty() && dest[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) dest = NormalDir(cwd) + dest;
  }
  // When rename fails, for example across file systems, the file is copied and the source is then
  // unlinked. A read-only target then makes CopyFile throw.
  if (rename(fileName.c_str(), dest.c_str()) == 0) return;
  if (access(fileName.c_str(), F_OK) != 0) throw forms::EFOpenError("Cannot open file " + fileName);
  ClearReadOnly(fileName);
  CopyFile(fileName, dest);
  unlink(fileName.c_str());
}

void MoveFileEx(const std::string& fileName, const std::string& destName, bool shellDialog) {
  if (shellDialog) return ShellCopyOrMove(fileName, destName, true, false);
  MoveFile(fileName, destName);
}

bool DeleteFiles(const std::string& fileMask) {
  const std::string dir = DirOf(fileMask), pattern = FileNameOf(fileMask);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    if (FileGetAttr(dir + name) & faDirectory) continue;
    names.push_back(name);
  }
  closedir(d);
  if (names.empty()) return false;
  for (const std::string& name : names)
    if (unlink((dir + name).c_str()) != 0) return false;
  return true;
}

// Stops at the first mask that fails; the masks before it stay done.
bool DeleteFilesEx(const std::vector<std::string>& fileMasks) {
  for (const std::string& mask : fileMasks)
    if (!DeleteFiles(mask)) return false;
  return true;
}

// Works recursively. lstat makes a symbolic link be removed itself, never followed. The folder
// itself is removed only when every entry went, readdir ended without an error, and the path is
// not "/".
bool ClearDir(const std::string& path, bool deleteDir) {
  if (!DirExists(path)) return false;
  const std::string dir = NormalDir(path);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool ok = true;
  errno = 0;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // readdir signals an error only through errno, which is why errno was zeroed before the loop.
  const bool listed = errno == 0;
  closedir(d);
  for (const std::string& name : names) {
    const std::string full = dir + name;
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      ok = ClearDir(full, deleteDir) && ok;  // a subfolder goes only when the folder itself goes
    } else {
      if (!S_ISLNK(st.st_mode)) ClearReadOnly(full);
      ok = unlink(full.c_str()) == 0 && ok;
    }
  }
  if (deleteDir && ok && listed && RemoveBackSlash(path) != "/") ok = rmdir(RemoveBackSlash(path).c_str()) == 0;
  return ok;
}

namespace {
// F_SETLK does not wait: a range held elsewhere gives its errno at once, and success gives 0. A
// length of 0 reaches to the end of the file.
int LockRange(int handle, int64_t offset, int64_t length, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  return fcntl(handle, F_SETLK, &lock) == 0 ? 0 : errno;
}
}  // namespace

int FileLock(int handle, int64_t offset, int64_t length) { return LockRange(handle, offset, length, F_WRLCK); }
int FileUnlock(int handle, int64_t offset, int64_t length) { return LockRange(handle, offset, length, F_UNLCK); }

}  // namespace controls
