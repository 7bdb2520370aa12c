// The program's entry: the application object, the forms in their order of creation, the shell's services,
// the message loop, and the end of the run.
#pragma once

// Returns the program's exit code (0).
int RunProgram(int argc, char** argv);
