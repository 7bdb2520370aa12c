// Program entry: the note editor joins the shell, then the program runs.
#include "app/Program.h"
#include "noteeditor/Ichildne.h"

int main(int argc, char** argv) {
  InstallNoteEditor();
  return RunProgram(argc, argv);
}
