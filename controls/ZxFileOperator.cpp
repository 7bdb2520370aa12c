/*
 * Carries out copy, move, rename and delete on lists of files. Execute splits Source and
 * Destination on ';' or '|' and expands wildcards. It then deletes each source (to the trash with
 * flAllowUndo, recording each item for UndoDelete), renames pair by pair, or pairs each source
 * with a target and hands it to TFileOperatorRun::Transfer. A TFileOperatorRun lives for one
 * Execute and owns the optional progress dialog, the "yes to all" answer, the counters and the
 * cancel flag. Its Going is polled between steps so the dialog's events run and a cancel stops the
 * work. RestoreFromTrash reads an item's info file to put it back where it came from.
 */
#include "controls/ZxFileOperator.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>

#include "controls/ZxFileUtil.h"
#include "platform/base/SaveBytes.h"
#include "platform/base/SaveOutput.h"
#include "platform/forms/Application.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/MessageBox.h"

namespace controls {

std::vector<std::string> SplitFileList(const std::string& list) {
  std::vector<std::string> names;
  std::string name;
  // The appended ';' flushes the last name, and empty pieces are dropped: "a;;b|c" gives a, b and
  // c.
  for (char c : list + ";") {
    if (c == ';' || c == '|') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

namespace {

// Fills "%s" and "%d" of a text with the values in order.
std::string Fill(const char* format, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p; ++p) {
    // A placeholder is filled only while values remain, so Fill("%s to %s", {"a"}) gives "a to
    // %s".
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next < values.size()) {
      out += values[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string NameOf(const std::string& path) {
  const std::string trimmed = RemoveBackSlash(path);
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}
std::string FolderOf(const std::string& path) {
  const std::string trimmed = RemoveBackSlash(path);
  const size_t slash = trimmed.find_last_of('/');
  // Examples: "x" gives ".", "/x" gives "/", and "/a/b" gives "/a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}
std::string Join(const std::string& folder, const std::string& name) { return NormalDir(folder) + name; }
// Only the last component is checked, so a '*' in a folder part is not a wildcard.
bool HasWildcard(const std::string& name) { return NameOf(name).find_first_of("*?") != std::string::npos; }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat looks at a symbolic link itself, so a dangling link exists. A link to a folder is not a
  // folder here and is handled as a file.
  return lstat(path.c_str(), &st) == 0;
}
bool IsFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// The entries of a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const QString& n :
       QDir(QString::fromStdString(folder))
           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(n.toStdString());
  return names;
}
// The bytes under a name: a file's size, a folder's files summed.
int64_t BytesUnder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  // Non-folders, links included, count their own size, and a folder sums its entries recursively.
  if (!S_ISDIR(st.st_mode)) return int64_t(st.st_size);
  int64_t sum = 0;
  for (const std::string& n : Entries(path)) sum += BytesUnder(Join(path, n));
  return sum;
}
// The same file or folder, or a folder and one inside it.
bool SameOrInside(const std::string& outer, const std::string& inner) {
  // The outer path must exist, or its canonical path is empty and the result is false.
  const QString a = QFileInfo(QString::fromStdString(outer)).canonicalFilePath();
  QString b = QFileInfo(QString::fromStdString(inner)).absoluteFilePath();
  // The target may not exist yet: compare its nearest existing parent's canonical path.
  QString rest;
  // Example: for "/h/dst/new/x" where only "/h/dst" exists, rest becomes "/new/x" and is appended
  // to the canonical "/h/dst".
  while (!QFileInfo::exists(b) && b.contains('/')) {
    rest = b.mid(b.lastIndexOf('/')) + rest;
    b = b.left(b.lastIndexOf('/'));
    if (b.isEmpty()) b = "/";
  }
  b = QFileInfo(b).canonicalFilePath() + rest;
  // The added "/" keeps "/a/bc" from counting as inside "/a/b".
  return !a.isEmpty() && (b == a || b.startsWith(a + "/"));
}

bool Same(const std::string& a, const std::string& b) {
  const QString ca = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
}

// The progress dialog: the title, the name of the item at work with its folders, a bar and Cancel.
class ProgressDialog : public QDialog {
public:
  ProgressDialog(QWidget* parent, const QString& title, bool names) : QDialog(parent), names_(names) {
    setObjectName(QStringLiteral("FileOperationProgress"));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("name"));
    folders_ = new QLabel(this);
    folders_->setObjectName(QStringLiteral("folders"));
    name_->setVisible(names);
    folders_->setVisible(names);
    bar_ = new QProgressBar(this);
    // The bar counts in thousandths of the total.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(360);
    auto* cancel = new QPushButton(QString::fromStdString(forms::ButtonCaption(forms::mbCancel)), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    layout->addWidget(name_);
    layout->addWidget(folders_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
  }
  void Item(const std::string& name, const std::string& folders) {
    if (!names_) return;
    name_->setText(QString::fromStdString(name));
    folders_->setText(QString::fromStdString(folders));
  }
  void Done(int64_t done, int64_t total) {
    // Example: 250 of 1000 bytes shows 250. Done is clamped to the total, and a zero total shows
    // 0.
    bar_->setValue(total > 0 ? int(std::min<int64_t>(done, total) * 1000 / total) : 0);
  }
  bool Cancelled() const { return cancelled_; }
  void closeEvent(QCloseEvent* e) override {
    cancelled_ = true;
    QDialog::closeEvent(e);
  }
  // Escape does not close the dialog here; it only marks the cancel, which the run picks up on its
  // next Going.
  void reject() override { cancelled_ = true; }

private:
  bool names_;
  bool cancelled_ = false;
  QLabel* name_;
  QLabel* folders_;
  QProgressBar* bar_;
};

enum class Answer { Yes, No, Cancel };

}  // namespace

// One run of an operation: its options, the answers "for all" given so far, the dialog and the progress.
class TFileOperatorRun {
public:
  TFileOperatorRun(TZxFileOperator& op, QWidget* parent) : op_(op), flags_(op.Options) {
    // A silent run, or one without an initialized application, has no dialog, so Going then only
    // checks cancelled_.
    if (!(flags_ & flSilent) && forms::Application().IsInitialized()) {
      QString title = QString::fromStdString(op.ProgressTitle);
      if (title.isEmpty()) title = QString::fromUtf8(Title());
      if (parent == nullptr) parent = forms::Application().MainForm();
      dialog_ = std::make_unique<ProgressDialog>(parent, title, !(flags_ & flSimpleProgress));
      dialog_->show();
    }
  }
  ~TFileOperatorRun() {
    if (dialog_) dialog_->hide();
  }

  const char* Title() const {
    switch (op_.Operation) {
      case foCopy: return kFileOpCopying;
      case foMove: return kFileOpMoving;
      case foDelete: return kFileOpDeleting;
      case foRename: return kFileOpRenaming;
    }
    // This return is reached only by a value outside the four operations.
    return kFileOpCopying;
  }
  const char* ErrorCaption() const {
    switch (op_.Operation) {
      case foCopy: return kFileOpCopyError;
      case foMove: return kFileOpMoveError;
      case foDelete: return kFileOpDeleteError;
      case foRename: return kFileOpRenameError;
    }
    return kFileOpCopyError;
  }

  // Shows a failure (unless the options keep boxes away); the operation ends.
  bool Fail(const std::string& text) {
    if (!(flags_ & flNoErrorUI)) forms::ShowMessageBox(text, ErrorCaption(), forms::mbOK, forms::TMsgDlgType::mtError);
    return false;
  }
  // Lets the dialog work; false (and aborted) once the user cancelled.
  bool Going() {
    if (dialog_) {
      // Processing the events lets a Cancel click land before the flag is read.
      QCoreApplication::processEvents();
      if (dialog_->Cancelled()) cancelled_ = true;
    }
    // Once set, the cancel also marks the operation aborted, and that mark is not cleared for the
    // rest of the run.
    if (cancelled_) op_.aborted_ = true;
    return !cancelled_;
  }
  void Item(const std::string& source, const std::string& target) {
    if (!dialog_) return;
    dialog_->Item(NameOf(source), target.empty() ? Fill(kFileOpFrom, {FolderOf(source)})
                                                 : Fill(kFileOpFromTo, {FolderOf(source), FolderOf(target)}));
    // Going is called here so the new names are painted and a cancel is seen.
    Going();
  }
  void Progress(int64_t add) {
    done_ += add;
    if (dialog_) dialog_->Done(done_, total_);
  }
  void SetTotal(int64_t total) { total_ = total; }

  Answer Confirm(const std::string& caption, const std::string& text, bool forAll, bool& allFlag) {
    // With confirmations off, or after a Yes to All on this flag, the answer is Yes without
    // asking.
    if ((flags_ & flNoConfirmation) || allFlag) return Answer::Yes;
    const forms::TMsgDlgButtons buttons = forms::mbYes | forms::mbNo | forms::mbCancel |
                                          (forAll ? forms::mbYesToAll : 0u);
    switch (forms::ShowMessageBox(text, caption, buttons, forms::TMsgDlgType::mtConfirmation)) {
      case forms::mrYesToAll: allFlag = true; return Answer::Yes;
      case forms::mrYes: return Answer::Yes;
      // No marks the operation aborted but lets the caller go on with the rest.
      case forms::mrNo: op_.aborted_ = true; return Answer::No;
      default:
        // Cancel or a closed box cancels the whole run.
        cancelled_ = true;
        op_.aborted_ = true;
        return Answer::Cancel;
    }
  }

  // Copies or moves one item to its target name. False ends the operation (a failure or a cancel).
  bool Transfer(const std::string& source, std::string target, bool move) {
    if (!Going()) return false;
    const bool folder = IsFolder(source);
    // An item onto itself: a move counts its bytes and does nothing, while a copy goes to a free
    // collision name.
    if (Exists(target) && Same(source, target)) {
      if (move) {  // a move onto itself leaves it where it is
        Progress(BytesUnder(source));
        return true;
      }
      target = CollisionName(target);  // a copy onto itself is a copy beside it
    } else if (folder && SameOrInside(source, target)) {
      return Fail(Fill(kFileOpIntoItself, {source}));
    } else if (Exists(target) && !(folder && IsFolder(target))) {
      if (flags_ & flRenameOnCollision) {
        target = CollisionName(target);
      } else {
        // A file and a folder cannot replace each other.
        if (IsFolder(target) != folder)
          return Fail(Fill(move ? kFileOpCannotMove : kFileOpCannotCopy, {source, target}));
        const Answer a = Confirm(kFileOpConfirmReplaceCaption.Shown(),
                                 Fill(kFileOpConfirmReplace, {FolderOf(target), NameOf(target)}), true, yesToAll_);
        if (a == Answer::Cancel) return false;
        if (a == Answer::No) {
          // kept_ grows so the enclosing moved folder is not removed with a kept file still in it.
          ++kept_;
          Progress(BytesUnder(source));
          return true;
        }
      }
    }
    Item(source, target);
    if (!Going()) return false;
    if (folder) {
      // A whole-folder rename is tried only when the target is missing. If it fails, the code goes
      // on to copy entry by entry.
      if (move && !Exists(target) && ::rename(source.c_str(), target.c_str()) == 0) {
        Progress(BytesUnder(target));
        return true;
      }
      if (!IsFolder(target) && !QDir().mkpath(QString::fromStdString(target)))
        return Fail(Fill(move ? kFileOpCannotMove : kFileOpCannotCopy, {source, target}));
      const int keptBefore = kept_;
      for (const std::string& n : Entries(source))
        if (!Transfer(Join(source, n), Join(target, n), move)) return false;
      // A moved folder goes when everything in it went.
      if (move && kept_ == keptBefore && ::rmdir(source.c_str()) != 0)
        return Fail(Fill(kFileOpCannotMove, {source, target}));
      return true;
    }
    if (move) {
      if (::rename(source.c_str(), target.c_str()) == 0) {
        Progress(BytesUnder(target));
        return true;
      }
      // EXDEV means another file system, so the code falls back to copying and unlinking; any
      // other error ends the run.
      if (errno != EXDEV) return Fail(Fill(kFileOpCannotMove, {source, target}));
    }
    if (!CopyOne(source, target)) {
      // A copy stopped by a cancel ends quietly, with no message.
      return cancelled_ ? false : Fail(Fill(move ? kFileOpCannotMove : kFileOpCannotCopy, {source, target}));
    }
    if (move && ::unlink(source.c_str()) != 0) return Fail(Fill(kFileOpCannotMove, {source, target}));
    return true;
  }

  // A file's bytes in chunks, written as every save of the program writes (beside the target and put in
  // its place when complete; a link to the target stays a link); the copy keeps the file's modification
  // time and permissions.
  bool CopyOne(const std::string& source, const std::string& target) {
    QFile in(QString::fromStdString(source));
    if (!in.open(QIODevice::ReadOnly)) return false;
    platform::SaveOutput out;
    if (!out.Open(target)) return false;
    // The copy uses 64 KiB chunks.
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const qint64 got = in.read(buffer.data(), qint64(buffer.size()));
      if (got < 0) return false;
      if (got == 0) break;
      for (qint64 at = 0; at < got;) {
        const ssize_t put = ::write(out.Descriptor(), buffer.data() + at, size_t(got - at));
        // An interrupted write is retried at the same offset.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;  // the output abandons what it made
        at += put;
      }
      // Progress is counted per chunk, and a cancel is checked between chunks.
      Progress(got);
      if (!Going()) return false;
    }
    const bool inPlace = out.InPlace();
    const std::string written = out.Target();
    if (!out.Commit()) return false;
    if (inPlace) return true;  // a device or a pipe keeps its own
    QFile copy(QString::fromStdString(written));
    // The permissions are set first, and then the modification time is set through a read-write
    // open.
    copy.setPermissions(in.permissions());
    if (copy.open(QIODevice::ReadWrite))
      copy.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    return true;
  }

  // "Копия name", then "Копия (2) name", ... in the target's folder: the first that is free.
  static std::string CollisionName(const std::string& target) {
    const std::string folder = FolderOf(target), name = NameOf(target);
    // The loop ends at the first free name, with n counting up from 1.
    for (int n = 1;; ++n) {
      const std::string candidate =
          Join(folder, n == 1 ? Fill(kFileOpCopyOf, {name}) : Fill(kFileOpCopyNOf, {std::to_string(n), name}));
      if (!Exists(candidate)) return candidate;
    }
  }

  TZxFileOperator& op_;
  TFileOperFlags flags_;
  std::unique_ptr<ProgressDialog> dialog_;
  bool cancelled_ = false;
  bool yesToAll_ = false;
  int kept_ = 0;  // files the user kept from being replaced
  int64_t done_ = 0, total_ = 0;
};

namespace {

// The sources with their wildcards expanded (sorted matches; flFilesOnly keeps files only). Empty with a
// failure shown when a source is missing.
bool Expand(TFileOperatorRun& run, const std::vector<std::string>& names, TFileOperFlags flags,
            std::vector<std::string>& out) {
  for (const std::string& name : names) {
    if (!HasWildcard(name)) {
      // The first missing plain name stops the expansion with a failure shown.
      if (!Exists(name)) return run.Fail(Fill(kFileOpNotFound, {name}));
      out.push_back(RemoveBackSlash(name));
      continue;
    }
    // A pattern without a folder is searched in the current folder, and its matches stay bare
    // names.
    const std::string folder = name.find('/') == std::string::npos ? "." : FolderOf(name);
    const std::string pattern = NameOf(name);
    for (const std::string& n : Entries(folder)) {
      // FNM_PERIOD needs a leading dot to be matched explicitly, so "*" skips hidden entries.
      if (fnmatch(pattern.c_str(), n.c_str(), FNM_PERIOD) != 0) continue;
      const std::string full = name.find('/') == std::string::npos ? n : Join(folder, n);
      if ((flags & flFilesOnly) && IsFolder(full)) continue;
      out.push_back(full);
    }
  }
  return true;
}

// The info file of an item in a trash: "<trash>/info/<name>.trashinfo" beside "<trash>/files/<name>";
// empty when the item lies in no trash's "files".
std::string TrashInfoFile(const std::string& pathInTrash) {
  // Example: ".../Trash/files/a.txt" gives ".../Trash/info/a.txt.trashinfo".
  const std::string files = FolderOf(pathInTrash);
  if (NameOf(files) != "files") return std::string();
  return Join(Join(FolderOf(files), "info"), NameOf(pathInTrash) + ".trashinfo");
}

// The info file's original name is a URL path: every byte but the unreserved ones and "/" escaped. Some Qt
// versions write the name as it is, which a "%" in it would corrupt for every reader; the line is written
// again, escaped, from the name that was trashed.
void WriteTrashInfoPath(const QString& inTrash, const QString& original) {
  const QString info = QString::fromStdString(TrashInfoFile(inTrash.toStdString()));
  QFile file(info);
  // An unreadable info file is left as it is, and the save's result is not checked.
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray text;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    // Every Path= line is replaced, and all other lines are copied byte for byte.
    text += line.startsWith("Path=") ? "Path=" + QUrl::toPercentEncoding(original, "/") + "\n" : line;
  }
  file.close();
  platform::SaveFailure failure;
  (void)platform::SaveBytes(info.toStdString(), text.constData(), size_t(text.size()), failure);
}

// Decodes the "%XX" escapes of a URL path; a "%" that starts no escape stays as it is.
QString DecodeTrashPath(const QByteArray& text) {
  QByteArray out;
  // The helper returns -1 for anything that is not a hex digit.
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Example: "a%20b%zz" gives "a b%zz", and a "%2" at the very end stays as it is.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return QString::fromUtf8(out);
}

}  // namespace

bool TZxFileOperator::Execute(QWidget* parent) {
  // aborted_ is reset on each call, and the run's destructor hides the dialog on every return.
  aborted_ = false;
  TFileOperatorRun run(*this, parent);
  const std::vector<std::string> sourceNames = SplitFileList(Source);
  const std::vector<std::string> targets = SplitFileList(Destination);
  std::vector<std::string> sources;
  // A failed expansion ends the call before anything is changed.
  if (!Expand(run, sourceNames, Options, sources)) return false;

  if (Operation == foDelete) {
    // Each delete clears the record, so UndoDelete covers only the latest delete.
    trashed_.clear();
    if (sources.empty()) return true;
    const bool trash = Options & flAllowUndo;
    bool all = false;
    const std::string text =
        sources.size() == 1
            ? Fill(trash ? kFileOpConfirmTrashOne : kFileOpConfirmDeleteOne, {sources[0]})
            : Fill(trash ? kFileOpConfirmTrashMany : kFileOpConfirmDeleteMany, {std::to_string(sources.size())});
    // One confirmation covers the whole list. No ends with true and nothing deleted, while Cancel
    // returns false.
    const Answer a = run.Confirm(kFileOpConfirmDeleteCaption.Shown(), text, false, all);
    if (a == Answer::No) return true;
    if (a == Answer::Cancel) return false;
    // Delete progress counts items, not bytes.
    run.SetTotal(int64_t(sources.size()));
    for (const std::string& s : sources) {
      run.Item(s, std::string());
      if (!run.Going()) return false;
      const QString path = QString::fromStdString(s);
      if (trash) {
        QString inTrash;
        // The absolute path is taken before the move, while the source still exists.
        const QString original = QFileInfo(path).absoluteFilePath();
        if (!QFile::moveToTrash(path, &inTrash)) return run.Fail(Fill(kFileOpCannotTrash, {s}));
        WriteTrashInfoPath(inTrash, original);
        trashed_.push_back({original.toStdString(), inTrash.toStdString()});
      } else {
        const bool gone = IsFolder(s) ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!gone) return run.Fail(Fill(kFileOpCannotDelete, {s}));
      }
      run.Progress(1);
    }
    // The final Going reports a cancel made during the last item.
    return run.Going();
  }

  if (sources.empty()) return true;
  if (targets.empty()) return run.Fail(kFileOpNoDestination.Shown());
  // In pairs mode the i-th target goes with the i-th source, and extra targets are ignored.
  const bool pairs = (Options & flMultiDest) || Operation == foRename;
  std::vector<std::string> to;
  if (pairs) {
    if (targets.size() < sources.size()) return run.Fail(kFileOpNoDestination.Shown());
    for (size_t i = 0; i < sources.size(); ++i) {
      std::string t = targets[i];
      // A rename to a bare name stays in the source's folder.
      if (Operation == foRename && t.find('/') == std::string::npos) t = Join(FolderOf(sources[i]), t);
      to.push_back(t);
    }
  } else {
    const std::string dest = RemoveBackSlash(targets[0]);
    const bool single = sourceNames.size() == 1 && !HasWildcard(sourceNames[0]);
    // A single plain source with a destination that is not a folder takes the destination as its
    // new name, and the destination's folder is made.
    if (single && !IsFolder(dest)) {
      ForceDirectories(FolderOf(dest));
      to.push_back(dest);
    } else {
      // Otherwise the destination is a folder, made after a confirmation unless flNoConfirmMkDir
      // is set.
      if (!IsFolder(dest)) {
        bool all = false;
        if (!(Options & flNoConfirmMkDir) &&
            run.Confirm(kFileOpConfirmMkDirCaption.Shown(), Fill(kFileOpConfirmMkDir.Shown(), {dest}), false, all) != Answer::Yes)
          return false;
        if (!QDir().mkpath(QString::fromStdString(dest)))
          return run.Fail(Fill(Operation == foMove ? kFileOpCannotMove : kFileOpCannotCopy, {sources[0], dest}));
      }
      for (const std::string& s : sources) to.push_back(Join(dest, NameOf(s)));
    }
  }

  if (Operation == foRename) {
    run.SetTotal(int64_t(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
      run.Item(sources[i], to[i]);
      if (!run.Going()) return false;
      // An existing target is refused rather than overwritten.
      if (Exists(to[i]) || ::rename(sources[i].c_str(), to[i].c_str()) != 0)
        return run.Fail(Fill(kFileOpCannotRename, {sources[i], to[i]}));
      run.Progress(1);
    }
    return true;
  }

  // The total bytes are summed first, so the bar advances by bytes copied.
  int64_t total = 0;
  for (const std::string& s : sources) total += BytesUnder(s);
  run.SetTotal(total);
  for (size_t i = 0; i < sources.size(); ++i)
    if (!run.Transfer(sources[i], to[i], Operation == foMove)) return false;
  return run.Going();
}

bool TZxFileOperator::UndoDelete() {
  bool all = true;
  // Items are restored newest first. The call comes before "&& all", so every item is tried even
  // after a failure.
  for (auto it = trashed_.rbegin(); it != trashed_.rend(); ++it) all = RestoreFromTrash(it->inTrash) && all;
  trashed_.clear();
  return all;
}

void ShellCopyOrMove(const std::string& fileName, const std::string& destName, bool move, bool confirmOverwrite) {
  TZxFileOperator op;
  op.Source = fileName;
  op.Destination = destName;
  if (!move)
    op.Operation = foCopy;
  else
    op.Operation = FolderOf(fileName) == FolderOf(destName) ? foRename : foMove;
  op.Options &= ~flAllowUndo;
  if (!confirmOverwrite) op.Options |= flNoConfirmation;
  // Any failure, or any No answer that marked the operation aborted, raises EAbort.
  if (!op.Execute() || op.Aborted()) throw forms::EAbort("Operation aborted");
}

bool RestoreFromTrash(const std::string& pathInTrash) {
  const std::string info = TrashInfoFile(pathInTrash);
  if (info.empty()) return false;
  // The trash root lies two levels above the item, above its "files" folder.
  const std::string trash = FolderOf(FolderOf(pathInTrash));
  QFile file(QString::fromStdString(info));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QString original;
  bool inSection = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    // Only a Path= line inside the [Trash Info] section counts, and the last one wins.
    if (line.startsWith('['))
      inSection = line == QStringLiteral("[Trash Info]");
    else if (inSection && line.startsWith(QStringLiteral("Path=")))
      original = DecodeTrashPath(line.mid(5).toUtf8());
  }
  file.close();
  if (original.isEmpty()) return false;
  if (!original.startsWith('/')) {
    // A trash at the top of a mounted volume ("$top/.Trash-$uid" or "$top/.Trash/$uid") keeps names
    // relative to that top.
    std::string top = FolderOf(trash);
    if (NameOf(top) == ".Trash") top = FolderOf(top);
    original = QString::fromStdString(Join(top, original.toStdString()));
  }
  const std::string back = original.toStdString();
  // An item already at the original place is never overwritten.
  if (Exists(back)) return false;
  ForceDirectories(FolderOf(back));
  if (::rename(pathInTrash.c_str(), back.c_str()) != 0) return false;
  // The info file is removed only after the item is back in place.
  QFile::remove(QString::fromStdString(info));
  return true;
}

}  // namespace controls
