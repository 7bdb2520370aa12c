// The folder browser and the file and path routines of the control library. Paths are POSIX here: the
// separator is "/", the root "/" stands where a drive root stood, and there are no short (8.3) names, so a
// name's short and long forms are the same name.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace controls {

enum TBrowseKind { bfFolders = 0, bfComputers = 1 };
enum TDialogPosition { dpDefault = 0, dpScreenCenter = 1 };
// The options of the platform's own folder dialog.
enum TSelectDirOpt : unsigned { sdAllowCreate = 1, sdPerformCreate = 2, sdPrompt = 4 };
using TSelectDirOpts = unsigned;

// What a folder dialog is asked; a script answers in place of the user (the chosen folder, or nothing for
// Cancel). `platformDialog` tells the platform's dialog (with options) from the shell's browser.
struct TFolderBrowseRequest {
  std::string title;
  std::string folder;  // the folder the dialog starts at
  bool platformDialog = false;
  TSelectDirOpts options = 0;
  int helpContext = 0;
};
using TFolderBrowseScript = std::function<std::optional<std::string>(const TFolderBrowseRequest&)>;
// Null returns to real dialogs.
void SetFolderBrowserScript(TFolderBrowseScript script);

// The caption of the Help button that a folder browser with a help context shows.
inline constexpr const char* kBrowseHelpCaption = "&Help";

// The shell's folder browser as a component: FolderName holds the start folder before Execute and the
// chosen one after it (without a trailing separator, but for the root).
class TBrowseFolderDlg {
public:
  TBrowseKind BrowseKind = bfFolders;
  bool DesktopRoot = true;
  std::string DialogText;
  std::string FolderName;
  // Not 0: the dialog has a Help button that shows this help context through the application.
  int HelpContext = 0;
  TDialogPosition Position = dpScreenCenter;
  // Once the dialog is shown (Dialog() is its window), and at every change of the selected folder
  // (SelectedName is its path, or empty for an entry that is no folder: OK is then disabled).
  std::function<void()> OnInitialized;
  std::function<void()> OnSelChanged;
  std::string SelectedName() const { return selectedName_; }
  QWidget* Dialog() const { return dialog_; }

  // True when a folder was chosen. Computers cannot be browsed here: bfComputers gives false at once.
  bool Execute(QWidget* parent = nullptr);

private:
  std::string selectedName_;
  QWidget* dialog_ = nullptr;
};

// The folder browser over folder (in and out): true when the user chose one.
bool BrowseDirectory(std::string& folder, const std::string& dialogText, int helpContext);
// The platform's folder dialog with its options (allow creating, create the chosen folder and its missing
// parents, ask before creating): true when the user chose one.
bool SelectDirectory(std::string& folder, TSelectDirOpts options, int helpContext);

// Path routines.
std::string NormalDir(const std::string& dir);        // with a trailing "/" (an empty name stays empty)
std::string RemoveBackSlash(const std::string& dir);  // one trailing "/" less, never from "/"
bool DirExists(const std::string& name);
void ForceDirectories(const std::string& dir);         // creates it and its missing parents; failures unreported
bool ValidFileName(const std::string& name);            // not empty, none of < > " [ ] |
// The last component of an existing path (empty when the path does not exist); with no short names the
// long and short forms are the same.
std::string ShortToLongFileName(const std::string& name);
std::string LongToShortFileName(const std::string& name);
std::string ShortToLongPath(const std::string& name);
std::string LongToShortPath(const std::string& name);
// The 64-bit size of a file; -1 for a missing name or a directory.
int64_t GetFileSize(const std::string& name);
// The user's directory for temporary files.
std::string GetTempDir();

// File attributes as the library reads them: read-only (the owner may not write), hidden (the name begins
// with "."), directory, archive (any other file). System files and volume labels do not occur here.
inline constexpr int faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08,
                     faDirectory = 0x10, faArchive = 0x20;
// The attributes of a name, -1 when they cannot be read.
int FileGetAttr(const std::string& name);
// The attributes can be read and hold every bit asked for.
bool HasAttr(const std::string& name, int attributes);
// The file's modification time (local time), NullDate for a missing file.
double FileDateTime(const std::string& name);

// Copies a file in chunks of 8192 bytes to the destination (a file name, or an existing directory that
// then takes the file's own name), making the destination's missing directories; the copy takes the
// file's modification time. A read-only destination is overwritten only when overwriteReadOnly is set.
// The copy is written beside the destination and takes its place only when complete, so a failed copy
// leaves what was there. With a progress control (any the progress routines drive) its value follows the
// bytes copied. Raises EFOpenError, EFCreateError, EReadError or EWriteError with the file's name.
// With shellDialog the file operator copies it with its progress dialog, asking before a file is replaced
// unless overwriteReadOnly is set, and a failure or a "no" raises the silent EAbort.
void CopyFileEx(const std::string& fileName, const std::string& destName, bool overwriteReadOnly,
                bool shellDialog, QObject* progressControl = nullptr);
void CopyFile(const std::string& fileName, const std::string& destName, QObject* progressControl = nullptr);
// Renames the file to the (expanded) destination; across file systems it is copied and then deleted.
void MoveFile(const std::string& fileName, const std::string& destName);
// With shellDialog the file operator moves it (a rename within one folder) with its progress dialog,
// replacing without asking; a failure raises the silent EAbort.
void MoveFileEx(const std::string& fileName, const std::string& destName, bool shellDialog);
// Deletes every file that matches the mask ("*" and "?" in its last component; directories skipped);
// false at the first file that cannot be deleted, or when nothing matches.
bool DeleteFiles(const std::string& fileMask);
// The masks in order while each succeeds; true for none.
bool DeleteFilesEx(const std::vector<std::string>& fileMasks);
// Deletes everything in an existing directory, its subdirectories cleared alike, and, with deleteDir and
// when everything went, the directory itself (never "/"); true when every deletion succeeded.
bool ClearDir(const std::string& path, bool deleteDir);
// Locks or unlocks a range of an open file (a write lock that does not wait); 0, or the system's error code.
int FileLock(int handle, int64_t offset, int64_t length);
int FileUnlock(int handle, int64_t offset, int64_t length);

}  // namespace controls
