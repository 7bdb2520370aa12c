#include "controls/ZxFileUtil.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/forms/Application.h"

namespace controls {

namespace {

TFolderBrowseScript& Script() {
  static TFolderBrowseScript script;
  return script;
}

std::optional<std::string> RunFolderDialog(QWidget* parent, const TFolderBrowseRequest& request, bool centre) {
  if (Script()) return Script()(request);
  if (!forms::Application().IsInitialized()) return std::nullopt;
  QFileDialog dialog(parent ? parent : forms::Application().MainForm(), QString::fromStdString(request.title),
                     QString::fromStdString(request.folder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (request.platformDialog && !(request.options & sdAllowCreate)) dialog.setOption(QFileDialog::ReadOnly);
  if (!request.folder.empty()) dialog.selectFile(QString::fromStdString(request.folder));
  if (centre) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      dialog.adjustSize();
      const QRect area = screen->availableGeometry();
      dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

void SetFolderBrowserScript(TFolderBrowseScript script) { Script() = std::move(script); }

bool TBrowseFolderDlg::Execute(QWidget* parent) {
  if (BrowseKind == bfComputers) return false;  // no network neighbourhood to browse
  TFolderBrowseRequest request;
  request.title = DialogText;
  request.folder = DirExists(FolderName) ? FolderName : std::string();
  request.helpContext = HelpContext;
  if (OnInitialized) OnInitialized();
  const std::optional<std::string> chosen = RunFolderDialog(parent, request, Position == dpScreenCenter);
  if (!chosen || chosen->empty()) return false;
  FolderName = RemoveBackSlash(*chosen);
  return true;
}

bool BrowseDirectory(std::string& folder, const std::string& dialogText, int helpContext) {
  TBrowseFolderDlg dialog;
  dialog.DialogText = dialogText;
  dialog.FolderName = folder;
  dialog.HelpContext = helpContext;
  if (!dialog.Execute()) return false;
  folder = dialog.FolderName;
  return true;
}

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

std::string NormalDir(const std::string& dir) {
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

std::string RemoveBackSlash(const std::string& dir) {
  if (dir.size() > 1 && dir.back() == '/') return dir.substr(0, dir.size() - 1);
  return dir;
}

bool DirExists(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

bool ValidFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("<>\"[]|") == std::string::npos;
}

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

int64_t GetFileSize(const std::string& name) {
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string GetTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  return NormalDir(tmp && *tmp ? tmp : "/tmp");
}

}  // namespace controls
