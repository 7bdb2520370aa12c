// The base of every document window: it holds the window's document, enters it in the list of open
// documents, gives the window its caption, and carries the save, save-as and close protocol through a fixed
// set of virtual operations that each window answers.
#pragma once

#include <QWidget>
#include <string>

#include "core/TPtr.h"
#include "documents/TWinData.h"
#include "platform/forms/FileDialog.h"
#include "platform/base/Translation.h"

class QMdiSubWindow;

// The question before an unsaved document's window closes: "Сохранить <caption> ?". The caption is the
// first argument; the document's file (its path, or "<base name>.<ext>" for an untitled one) is the second,
// for a language that names the file rather than the window.
std::string SaveQuestionText(const std::string& caption, const std::string& fileName);
inline constexpr platform::TText kWindowAlreadyOpenText = RZ_TEXT("app", "Окно с этими данными уже открыто.");

class TMDIChild : public QWidget {
public:
  // The document's window becomes this one, the caption its title; a document with a path enters the
  // recent files; the document enters the list of open documents.
  explicit TMDIChild(const TPtr<TWinData>& document);
  ~TMDIChild() override;

  virtual bool Save();
  virtual bool SaveAs();
  virtual bool CanSave() { return true; }
  virtual bool CanSaveInPlace() { return true; }
  virtual bool CanTranscribe() { return false; }
  virtual std::string GetDefaultFileName();
  // Base: the document takes the path, the caption follows, the path enters the recent files.
  virtual bool WriteTo(const std::string& path);
  // A save to a file of another kind than the document's (sheet music) writes that file alone: the document
  // keeps its own file, name and state. handled false (the base) leaves the path to WriteTo.
  virtual bool ExportTo(const std::string& path, bool& handled) {
    (void)path;
    handled = false;
    return false;
  }
  virtual bool AskToSave() { return false; }
  // The least size of the window (not its frame) that the arrangement leaves it; empty for none.
  virtual QSize LeastArrangedSize() const { return {}; }

  // The close protocol: true when the window may close (after the save question, when it asks one).
  bool QueryClose();
  // The form's close query: the document leaves the list of open documents as soon as the close is allowed.
  void FormCloseQuery(bool& canClose);

  // Asks the window to close (its close query decides); true when it closed.
  bool Close();
  // The program's exit already asked this window: it closes with the main window without asking again.
  void MarkCloseConfirmed() { closeConfirmed_ = true; }

  bool IsInited() const { return inited_; }
  TPtr<TWinData>& Document() { return document_; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int HelpContext() const { return helpContext_; }
  QMdiSubWindow* SubWindow() const;

  forms::TSaveDialog SaveDlg;

protected:
  void closeEvent(QCloseEvent* event) override;
  // The window's help topic: its save question's Help button and F1 anywhere in the window show it.
  void SetHelpContext(int context) {
    helpContext_ = context;
    setProperty("helpContext", context);
  }

private:
  TPtr<TWinData> document_;
  bool inited_ = false;
  bool closeConfirmed_ = false;
  int helpContext_ = 0;
};

// The TDocKind of the form's document; 0 for a form that is no inited document window.
int GetDocumentKind(const QWidget* form);
// The window's document reference; an empty reference while the window is not inited.
TPtr<TWinData>& GetWindowData(QWidget* window);

// Whether "No to all" was answered in this run (then no close asks again).
bool NoToAllAnswered();
// Tests of the protocol start every case afresh.
void ResetNoToAll();
