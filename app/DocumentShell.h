// What the document windows and the dialogs ask of the main window that holds them: a place in its frame,
// the open windows and the active one, the recent files, its two open dialogs, the look the options give
// its tool bars, and the window that owns the dialogs. The main window implements it and installs itself
// while it exists; until then and afterwards (and in tests without one) a headless stand-in answers: a
// window shows itself on its own, no window is listed, nothing is remembered, the dialogs are cancelled
// and have no owner.
#pragma once

#include <string>
#include <vector>

class QWidget;
class TMDIChild;

class IDocumentShell {
public:
  // The window that owns the dialogs (their parent).
  virtual QWidget* DialogOwner() = 0;

  // Puts a document window into the frame and makes it the active one.
  virtual void AddDocumentWindow(TMDIChild* window) = 0;
  // From the front-most window (the active one) to the back-most.
  virtual std::vector<TMDIChild*> DocumentWindows() const = 0;
  virtual TMDIChild* ActiveDocumentWindow() const = 0;
  // Brings the window to the front, restoring it when minimized.
  virtual void ActivateDocumentWindow(TMDIChild* window) = 0;

  // Puts a path at the top of the recent files.
  virtual void AddRecentFile(const std::string& path) = 0;
  // The open dialog of every document kind, and the source-file dialog preset to prefill when it is not
  // empty (the chosen file's full path): "" when the user cancels.
  virtual std::string ChooseDocumentFile() = 0;
  virtual std::string ChooseSourceFile(const std::string& prefill) = 0;

  // The options' look of the frame: the animated or the still logo, the big or the small tool bar.
  virtual void ApplyToolBarOptions(bool animatedLogo, bool bigIcons) = 0;

protected:
  ~IDocumentShell() = default;
};

// Null returns to the headless stand-in.
void SetDocumentShell(IDocumentShell* shell);
IDocumentShell& DocumentShell();

// Puts the path into the shell's recent files; nothing while there is no main window.
void AddToRecentFiles(const std::string& path);
