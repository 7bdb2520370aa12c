#include "noteeditor/Ichildne.h"

#include "app/DocumentWindowSupport.h"
#include "app/OpenDocument.h"

TNoteEditor::TNoteEditor(const TPtr<TWinData>& document) : TMDIChild(document) {
  SetHelpContext(20000);
  SaveDlg.DefaultExt = "wne";
  SaveDlg.FileName = "*.wne";
  SaveDlg.Filter = "Редактор Radedeza файлы (*.wne)|*.wne|Все файлы (*.*)|*.*";
  SaveDlg.Title = "Сохранить файлы Редактор Radedeza";
  setMinimumSize(250, 120);
  AddTitleView(this);
  resize(369, 134);
}

bool TNoteEditor::WriteTo(const std::string& path) {
  return WriteDocumentReported(this, path, kNoteEditorWriteErrorCaption,
                               [this](const std::string& p) { return TMDIChild::WriteTo(p); });
}

TNoteEditor* OpenNoteEditorWindow(const TPtr<TWinData>& document) {
  return MakeDocumentWindow<TNoteEditor>(document);
}

void InstallNoteEditor() {
  SetNoteEditorOpener([](const TPtr<TWinData>& document) { OpenNoteEditorWindow(document); });
}
