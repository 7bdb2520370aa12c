#include "app/Program.h"

#include <string>
#include <vector>

#include "app/ProgramSettings.h"
#include "app/ShellHost.h"
#include "app/iAbout.h"
#include "app/iLongOperationForm.h"
#include "app/iMain1.h"
#include "app/iplay.h"
#include "controls/ControlLibrary.h"
#include "core/iLongOperation.h"
#include "platform/forms/Application.h"
#include "translations/Language.h"

translations::TLanguage StoredLanguage() { return translations::LanguageOf(StoredLanguageChoice()); }

int RunProgram(int argc, char** argv) {
  // The language comes first: every text shown from here on, Qt's own dialogs included, speaks it.
  translations::UseLanguage(StoredLanguage());
  forms::TApplication& application = forms::Application();
  application.Initialize(argc, argv);
  application.SetTitle("RO-ZARU");
  application.SetTitle(application.Title() + " Pro");
  application.SetHelpFile("");
  // The control library's start-up: its cursors, the icon and GIF clipboard formats, the GIF picture format.
  controls::InitializeControlLibrary();
  // The shell's services come first: the main window's start-up may already report through them.
  InstallShellServices(nullptr);

  // Qt has taken its own options out of the command line; what is left are the files to open.
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);

  // The forms in their order of creation: the main window, the splash, the play ticker, the progress dialog.
  auto* mainForm = new TMainForm();
  mainForm->setAttribute(Qt::WA_DeleteOnClose);
  mainForm->SetCommandLine(std::move(files));
  application.SetMainForm(mainForm);
  new TLogoForm(mainForm);  // shows itself and frees itself when it closes
  TZuziPlay ticker;
  SetZuziPlay(&ticker);
  TiLongOperationForm progress;
  SetLongOperationHost(&progress);

  mainForm->show();
  application.Run();

  RemoveShellServices();
  SetZuziPlay(nullptr);
  return 0;
}
