/*
 * Keeps the one shell pointer that every caller reaches through DocumentShell(). It starts at a
 * file-local headless shell, and SetDocumentShell swaps it, with null falling back to that shell,
 * so DocumentShell() never yields a null reference.
 */
#include "app/DocumentShell.h"

#include "app/iMDIchld.h"

namespace {

class THeadlessShell final : public IDocumentShell {
public:
  QWidget* DialogOwner() override { return nullptr; }
  // Without a frame the window only shows itself and is listed nowhere, so DocumentWindows stays
  // empty.
  void AddDocumentWindow(TMDIChild* window) override { window->show(); }
  std::vector<TMDIChild*> DocumentWindows() const override { return {}; }
  TMDIChild* ActiveDocumentWindow() const override { return nullptr; }
  void ActivateDocumentWindow(TMDIChild* window) override {
    window->show();
    window->activateWindow();
  }
  void AddRecentFile(const std::string&) override {}
  std::string ChooseDocumentFile() override { return std::string(); }
  std::string ChooseSourceFile(const std::string&) override { return std::string(); }
  void ApplyToolBarOptions(bool, bool) override {}
};

// A static object, so gShell points somewhere valid before any main window installs itself.
THeadlessShell gHeadless;
IDocumentShell* gShell = &gHeadless;

}  // namespace

void SetDocumentShell(IDocumentShell* shell) { gShell = shell ? shell : &gHeadless; }

IDocumentShell& DocumentShell() { return *gShell; }

void AddToRecentFiles(const std::string& path) { DocumentShell().AddRecentFile(path); }
