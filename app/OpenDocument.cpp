#include "app/OpenDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QMdiSubWindow>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "app/DocumentShell.h"
#include "app/Ierrors.h"
#include "app/iChildG.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "core/DocumentTempoMap.h"
#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "core/hFileInfo.h"
#include "core/hfile.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "platform/forms/MessageBox.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

TNoteEditorOpener gNoteEditorOpener = nullptr;

TMDIChild* SourceWaveWindow() {
  TQUILState* list = GetQUILState();
  return list ? list->GetSourceWaveWindow() : nullptr;
}

// "a/./b/../c" -> "a/c" on an absolute path, without touching the file system.
std::string Normalize(const std::string& absolute) {
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// A file that is there but cannot be read (no permission, a folder on the way that may not be entered), or
// a folder, is refused as such, before its type is guessed from contents that could not be read.
void RequireReadableFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
    throw std::runtime_error(FileDoesNotExistText(path));
  // Without waiting: a named pipe would hold the open until a writer came; what is no file is refused later.
  if (const int reason = InputRefusal(path)) throw std::runtime_error(WithSystemReason(CannotOpenForReadingText(path), reason));
}

// A reader's refusal in its own words, with the file on a second line unless the words name it already.
[[noreturn]] void ThrowNamingFile(const std::string& text, const std::string& path) {
  if (text.find(path) != std::string::npos) throw std::runtime_error(text);
  throw std::runtime_error(text + "\n" + path);
}

// The window of a document whose file is the one at path, whatever name either was given by.
TMDIChild* FindWindowShowingFile(const std::string& path) {
  TQUILState* list = GetQUILState();
  if (!list) return nullptr;
  if (TMDIChild* window = list->FindWindowByFileName(path)) return window;
  const std::string file = CanonicalPath(path);
  for (const TPtr<TWinData>& document : list->Documents())
    if (document->window && !document->path.empty() && CanonicalPath(document->path) == file) return document->window;
  return nullptr;
}

}  // namespace

std::string FileDoesNotExistText(const std::string& path) {
  return platform::Fill(Tr("app", "Файл не существует\n%1"), {path});
}

std::string UnknownFileTypeText(const std::string& path) {
  return platform::Fill(Tr("app", "Неизвестный тип файла <%1>"), {path});
}

std::string CannotOpenForReadingText(const std::string& path) {
  return platform::Fill(Tr("app", "Не удается открыть файл <%1> для чтения."), {path});
}

void SetNoteEditorOpener(TNoteEditorOpener opener) { gNoteEditorOpener = opener; }

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  if (path[0] == '/') return Normalize(path);
  std::string cwd(PATH_MAX, '\0');
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return Normalize(cwd + "/" + path);
}

std::string CanonicalPath(const std::string& path) {
  const std::string full = FullPath(path);
  // The long form of a path here is the one with its links resolved, so that one file has one name.
  if (char* real = realpath(full.c_str(), nullptr)) {
    std::string resolved(real);
    free(real);
    return resolved;
  }
  return full;
}

void ActivateDocumentWindow(QWidget* form) {
  if (!form) return;
  if (auto* child = dynamic_cast<TMDIChild*>(form)) {
    DocumentShell().ActivateDocumentWindow(child);
    return;
  }
  form->show();
  form->activateWindow();
}

void OpenFile(const std::string& path) {
  // The name the user gave decides the file's kind, for a symbolic link as for a plain file ("link.wav"
  // to "data.bin" is a WAV file), and names the document; the file itself, under any of its names, is
  // shown by one window.
  const std::string p = FullPath(path);
  RunReported(kOpenFileErrorCaption.Shown(), [&] {
    if (TMDIChild* window = FindWindowShowingFile(p)) {
      ActivateDocumentWindow(window);
      return;
    }
    TPtr<hfile> file = MakeFilePtr(p);
    RequireReadableFile(p);
    const hFileInfo info(*file);
    // The file's name goes with the refusal, as the readers' own failures name it.
    const std::string unknownType = UnknownFileTypeText(p);
    TPtr<TWinData> document;
    bool damagedAddition = false;
    bool tempoOutsideMusic = false;
    switch (info.kind) {
      case hFileInfo::fkMidi: {
        TPtr<TMidData> midi;
        LoadMidiFile(p, midi);
        tempoOutsideMusic = midi->tempoOutsideMusic;
        document = midi;
        break;
      }
      case hFileInfo::fkGS: {
        TPtr<TGSData> gs;
        LoadGSFile(p, gs);
        document = gs;
        break;
      }
      case hFileInfo::fkNoteEditor: {
        TPtr<hNEData> editor = LoadNoteEditorFile(p);
        damagedAddition = editor->additionDamaged;
        tempoOutsideMusic = editor->tempoOutsideMusic;
        document = editor;
        break;
      }
      case hFileInfo::fkAudio:
      case hFileInfo::fkMpeg:
      case hFileInfo::fkCdTrack: {
        // The open source window goes only once the new one is open: a file that fails keeps it.
        TMDIChild* old = nullptr;
        if (!AgreeToReplaceSource(old)) return;
        TPtr<TWavData> audio;
        try {
          LoadWavData(file, audio);
        } catch (const std::exception& e) {
          ThrowNamingFile(e.what(), p);
        }
        OpenWaveWindow(TPtr<TWinData>(audio));
        CloseReplacedSource(old);
        // The window holds the file's first 2^31 - 1 samples; the user is told where it stops.
        if (audio->samples && audio->samples->IsCut())
          ShowErrorBox(kOpenFileErrorCaption.Shown(), audio->samples->CutText());
        return;
      }
      case hFileInfo::fkUnknown:
        // An audio file that the reader refuses gets the reader's own verdict, as in every tool.
        if (!info.refusal.empty()) ThrowNamingFile(info.refusal, p);
        throw std::runtime_error(unknownType);
      case hFileInfo::fkMap:
      case hFileInfo::fkSce: throw std::runtime_error(unknownType);
    }
    if (!document) throw std::runtime_error(unknownType);
    OpenDocumentWindow(document);
    // The notes are open; what the damaged addition held is not, and the user is told so.
    if (damagedAddition) ShowErrorBox(kOpenFileErrorCaption.Shown(), DamagedAdditionText(p));
    // Likewise what a file's tempo outside music held: its bars and beats.
    if (tempoOutsideMusic)
      ShowErrorBox(kOpenFileErrorCaption.Shown(), platform::Fill(kTempoOutsideMusicText.Shown(), {p}));
  });
}

void OpenDocumentWindow(const TPtr<TWinData>& document) {
  if (!document) throw std::runtime_error(kNoDataText);
  switch (document->GetKind()) {
    case dkWave:
      OpenSourceWaveWindow(document);
      return;
    case dkMidi:
      OpenMidiWindow(document);
      return;
    case dkGS:
      OpenGsWindow(document);
      return;
    case dkNoteEditor:
      if (gNoteEditorOpener) {
        gNoteEditorOpener(document);
        return;
      }
      break;
    case dkMap:
      break;
  }
  throw std::runtime_error(kUnknownDataText);
}

void OpenSourceWaveWindow(const TPtr<TWinData>& document) {
  if (!document || document->window) return;
  TPtr<TWavData> audio = document.DynamicCast<TWavData>();
  if (!audio) throw std::runtime_error(kUnknownDataText);
  audio->OpenSource();
  if (audio->samples) OpenWaveWindowChecked(document);
}

void OpenWaveWindowChecked(const TPtr<TWinData>& document) {
  TMDIChild* old = nullptr;
  if (!AgreeToReplaceSource(old)) return;
  OpenWaveWindow(document);
  CloseReplacedSource(old);
}

bool AgreeToReplaceSource(TMDIChild*& old) {
  old = SourceWaveWindow();
  if (!old) return true;
  if (GetGenData()->AskCloseWave) {
    const forms::TModalResult answer =
        forms::MessageDlg(kSingleSourceText.Shown(), forms::TMsgDlgType::mtConfirmation,
                          forms::mbYes | forms::mbNo | forms::mbHelp, 10650);
    if (answer != forms::mrYes) return false;
  }
  // The window's own save question; a refusal keeps it and opens nothing.
  return old->QueryClose();
}

void CloseReplacedSource(TMDIChild* old) {
  if (!old) return;
  old->MarkCloseConfirmed();
  old->Close();
}

std::string AskOpenFileName() { return DocumentShell().ChooseDocumentFile(); }

std::string AskSourceFileNameDialog(const std::string& prefill) { return DocumentShell().ChooseSourceFile(prefill); }

TWaveChild* FindSourceWaveWindow(const TPtr<TGSData>& gs) {
  auto* open = static_cast<TWaveChild*>(SourceWaveWindow());
  if (!gs || !gs->source) return open;
  const TPtr<TWavData>& source = gs->source;
  if (open && open->Document() && open->Document()->path == source->path) return open;
  IDocumentShell& shell = DocumentShell();
  TMDIChild* active = shell.ActiveDocumentWindow();
  OpenDocumentWindow(TPtr<TWinData>(source));
  if (active) shell.ActivateDocumentWindow(active);
  return static_cast<TWaveChild*>(source->window);
}

void SaveDocumentAs(TPtr<TWinData>& document, const std::string& path) {
  TQUILState* list = GetQUILState();
  TMDIChild* other = list ? list->FindWindowByFileName(path) : nullptr;
  if (other && other != document->window) throw std::runtime_error(kOtherWindowHasFileText);
  document->WriteFile(path);
}
