#include "app/iChildW.h"

#include <sys/stat.h>

#include "app/DocumentWindowSupport.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "core/hfile.h"
#include "core/wGenData.h"
#include "documents/TWavData.h"

namespace {

TWavData* AudioOf(TMDIChild* window) { return static_cast<TWavData*>(window->Document().Get()); }

// The file the samples are read from (the audio file, or its temporary expansion).
TPtr<hfile> SampleFile(TWavData* document) {
  if (!document || !document->samples) return TPtr<hfile>();
  return document->samples->File();
}

// One file under two names (links and other spellings included).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TWaveChild::TWaveChild(const TPtr<TWinData>& document) : TMDIChild(document) {
  SetHelpContext(10650);
  SaveDlg.DefaultExt = "wav";
  SaveDlg.FileName = "*.wav";
  SaveDlg.Filter = "Аудио-файлы (*.wav)|*.wav|All Files (*.*)|*.*";
  SaveDlg.Title = "Сохранить Аудио-файл (16 bit mono 22050Hz)";
  AddTitleView(this);
  resize(600, 200);
}

std::string TWaveChild::GetDefaultFileName() {
  const TPtr<hfile> file = SampleFile(AudioOf(this));
  const std::string source = file ? file->GetName() : Document()->path;
  std::string drive, dir, name, ext, out;
  SplitPath(source, drive, dir, name, ext);
  MakePath(out, drive, dir, name, ".wav");
  return out;
}

bool TWaveChild::AskToSave() { return GetGenData()->AskWave; }

bool TWaveChild::WriteTo(const std::string& path) {
  return RunReported(kAudioWriteErrorCaption, [&] {
    TWavData* audio = AudioOf(this);
    const TPtr<hfile> file = SampleFile(audio);
    if (file && SameFile(path, file->GetName())) {
      // Saving onto the file under the samples keeps a temporary file on disk.
      if (file->IsTemporary()) file->SetTemporary(false);
      TMDIChild::WriteTo(path);
      return;
    }
    const int32_t selBegin = audio->selBegin;
    const int32_t selEnd = audio->selEnd;
    SaveDocumentAs(Document(), path);
    TPtr<TWavData> fresh;
    LoadWavData(MakeFilePtr(path), fresh);
    fresh->SetSelBegin(selBegin);
    fresh->SetSelEnd(selEnd);
    // The window's own document takes over the new one, so that everyone who holds it sees the new file.
    audio->path = fresh->path;
    audio->baseName = fresh->baseName;
    audio->saved = fresh->saved;
    audio->untitledNumber = fresh->untitledNumber;
    audio->settings = fresh->settings;
    audio->samples = fresh->samples;
    audio->selBegin = fresh->selBegin;
    audio->selEnd = fresh->selEnd;
    audio->length = fresh->length;
    audio->savedLength = fresh->savedLength;
    audio->window = this;
    TMDIChild::WriteTo(path);
  });
}

TWaveChild* OpenWaveWindow(const TPtr<TWinData>& document) { return MakeDocumentWindow<TWaveChild>(document); }
