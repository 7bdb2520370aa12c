#include "app/iChildG.h"

#include "app/DocumentWindowSupport.h"
#include "core/wGenData.h"

TGSChild::TGSChild(const TPtr<TWinData>& document) : TMDIChild(document) {
  SetHelpContext(10673);
  SaveDlg.DefaultExt = "gs";
  SaveDlg.FileName = "*.gs";
  SaveDlg.Filter = "GS файлы (*.gs)|*.gs|Все файлы (*.*)|*.*";
  SaveDlg.Title = "Сохранение GS файлов";
  AddTitleView(this);
  resize(369, 134);
}

bool TGSChild::WriteTo(const std::string& path) {
  return WriteDocumentReported(this, path, kGSWriteErrorCaption,
                               [this](const std::string& p) { return TMDIChild::WriteTo(p); });
}

bool TGSChild::AskToSave() { return GetGenData()->AskGS; }

TGSChild* OpenGsWindow(const TPtr<TWinData>& document) { return MakeDocumentWindow<TGSChild>(document); }
