// The program's entry: the application object, the forms in their order of creation, the shell's services,
// the message loop, and the end of the run.
#pragma once

#include "translations/Language.h"

// The language of this run: the user's choice stored with the options, "as the system" when none is stored.
translations::TLanguage StoredLanguage();

// Returns the program's exit code (0).
int RunProgram(int argc, char** argv);
