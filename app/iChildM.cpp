#include "app/iChildM.h"

#include "app/DocumentWindowSupport.h"
#include "core/wGenData.h"

TMIDIChild::TMIDIChild(const TPtr<TWinData>& document) : TMDIChild(document) {
  SetHelpContext(10660);
  SaveDlg.DefaultExt = "mid";
  SaveDlg.FileName = "*.mid";
  SaveDlg.Filter = "Midi файлы (*.mid)|*.mid|Все файлы (*.*)|*.*";
  SaveDlg.Title = "Сохранение MIDI файлов";
  AddTitleView(this);
  resize(369, 134);
}

bool TMIDIChild::WriteTo(const std::string& path) {
  return WriteDocumentReported(this, path, kMidiWriteErrorCaption,
                               [this](const std::string& p) { return TMDIChild::WriteTo(p); });
}

bool TMIDIChild::AskToSave() { return GetGenData()->AskMIDI; }

TMIDIChild* OpenMidiWindow(const TPtr<TWinData>& document) { return MakeDocumentWindow<TMIDIChild>(document); }
