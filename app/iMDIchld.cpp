#include "app/iMDIchld.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

#include "app/DocumentShell.h"
#include "core/hfile.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "documents/hNEData.h"
#include "platform/forms/MessageBox.h"

namespace {

bool gNoToAll = false;

TPtr<TWinData>& EmptyWindowData() {
  static TPtr<TWinData> empty;
  return empty;
}

// The file extension with its dot ("" when there is none); a leading dot belongs to the name.
std::string ExtensionOf(const std::string& path) {
  std::string drive, dir, name, ext;
  SplitPath(path, drive, dir, name, ext);
  return ext;
}

// The folder (with its separator) of the audio file a document comes from through its GS source; empty
// when it has none.
std::string SourceAudioFolder(TWinData& document) {
  TGSData* gs = dynamic_cast<TGSData*>(&document);
  if (auto* midi = dynamic_cast<TMidData*>(&document)) gs = midi->source.Get();
  if (auto* editor = dynamic_cast<hNEData*>(&document)) gs = editor->source.Get();
  if (!gs || !gs->source || gs->source->path.empty()) return std::string();
  std::string drive, dir, name, ext;
  SplitPath(gs->source->path, drive, dir, name, ext);
  return drive + dir;
}

// The document's file as a question names it: its path, or the name it will be offered under.
std::string DocumentFileName(const TWinData& document) {
  if (!document.path.empty()) return document.path;
  return document.baseName + '.' + document.GetDefaultExt();
}

}  // namespace

std::string SaveQuestionText(const std::string& caption, const std::string& fileName) {
  return platform::Fill(platform::Tr("app", "Сохранить %1 ?"), {caption, fileName});
}

bool NoToAllAnswered() { return gNoToAll; }
void ResetNoToAll() { gNoToAll = false; }

TMDIChild::TMDIChild(const TPtr<TWinData>& document) : document_(document) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QStringLiteral("Generic MDI Child"));
  SaveDlg.FileName = "*.*";
  SaveDlg.OverwritePrompt = true;
  if (document_) {
    document_->window = this;
    SetCaption(document_->GetTitle());
    if (!document_->path.empty()) AddToRecentFiles(document_->path);
  }
  inited_ = true;
  if (TQUILState* list = GetQUILState()) list->Add(document_);
}

TMDIChild::~TMDIChild() {
  if (TQUILState* list = GetQUILState()) list->Remove(document_.Get());
  inited_ = false;
  if (document_ && document_->window == this) document_->window = nullptr;
  document_.Reset();
}

std::string TMDIChild::Caption() const { return windowTitle().toStdString(); }

void TMDIChild::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

QMdiSubWindow* TMDIChild::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

std::string TMDIChild::GetDefaultFileName() {
  if (!document_) return std::string();
  if (!document_->path.empty()) return document_->path;
  // An untitled document proposes its short name, the one its title shows, beside the audio it was
  // recognised from when that audio is a file.
  return SourceAudioFolder(*document_) + document_->baseName + "." + document_->GetDefaultExt();
}

bool TMDIChild::Save() {
  if (!CanSave()) return true;
  if (CanSaveInPlace() && document_ && !document_->path.empty()) return WriteTo(document_->path);
  return SaveAs();
}

bool TMDIChild::SaveAs() {
  if (!CanSave() || !document_) return true;
  if (CanSaveInPlace() && !document_->path.empty()) {
    SaveDlg.FileName = document_->path;
  } else {
    std::string name = GetDefaultFileName();
    if (ExtensionOf(name) != "." + SaveDlg.DefaultExt) name += "." + SaveDlg.DefaultExt;
    SaveDlg.FileName = name;
  }
  if (!SaveDlg.Execute(this)) return false;
  bool exported = false;
  const bool exportWritten = ExportTo(SaveDlg.FileName, exported);
  if (exported) return exportWritten;

  // The written record carries the new path and name; a failed write puts the old ones back, so that a
  // document whose changes were not written still counts as unsaved.
  const std::string oldPath = document_->path;
  const std::string oldBaseName = document_->baseName;
  const bool oldSaved = document_->saved;
  const uint32_t oldNumber = document_->untitledNumber;
  document_->SetFileName(SaveDlg.FileName);
  const bool written = WriteTo(document_->path);
  if (!written && document_) {
    document_->path = oldPath;
    document_->baseName = oldBaseName;
    document_->saved = oldSaved;
    document_->untitledNumber = oldNumber;
  }
  return written;
}

bool TMDIChild::WriteTo(const std::string& path) {
  document_->SetFileName(path);
  SetCaption(document_->GetTitle());
  AddToRecentFiles(path);
  return true;
}

bool TMDIChild::QueryClose() {
  if (closeConfirmed_) return true;
  if (!document_ || !CanSave() || document_->saved || !AskToSave()) return true;
  while (!gNoToAll) {
    const forms::TModalResult answer = forms::MessageDlg(
        SaveQuestionText(Caption(), DocumentFileName(*document_)), forms::TMsgDlgType::mtConfirmation,
        forms::mbYes | forms::mbNo | forms::mbCancel | forms::mbNoToAll, helpContext_);
    switch (answer) {
      case forms::mrYes:
        if (Save()) return true;
        break;  // cancelled or failed: ask again
      case forms::mrNo:
        return true;
      case forms::mrNoToAll:
        gNoToAll = true;
        return true;
      default:  // Cancel, or the box closed
        return false;
    }
  }
  return true;
}

void TMDIChild::FormCloseQuery(bool& canClose) {
  canClose = QueryClose();
  if (canClose) {
    if (TQUILState* list = GetQUILState()) list->Remove(document_.Get());
  }
}

bool TMDIChild::Close() {
  if (QMdiSubWindow* sub = SubWindow()) return sub->close();
  return QWidget::close();
}

void TMDIChild::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (canClose) {
    event->accept();
    // A window outside the frame (none in the program) is freed here; inside the frame its sub-window
    // frees it.
    if (!SubWindow()) deleteLater();
  } else {
    event->ignore();
  }
}

int GetDocumentKind(const QWidget* form) {
  auto* child = dynamic_cast<const TMDIChild*>(form);
  if (!child || !child->IsInited()) return 0;
  TMDIChild* mutableChild = const_cast<TMDIChild*>(child);
  return mutableChild->Document() ? mutableChild->Document()->GetKind() : 0;
}

TPtr<TWinData>& GetWindowData(QWidget* window) {
  auto* child = dynamic_cast<TMDIChild*>(window);
  if (!child || !child->IsInited()) return EmptyWindowData();
  return child->Document();
}
