// Program entry: the note editor joins the shell, then the program runs.
#include "app/Program.h"
#include "noteeditor/Ichildne.h"
#include "platform/base/LargeBlocks.h"

int main(int argc, char** argv) {
  platform::KeepLargeBlocksMapped();
  InstallNoteEditor();
  return RunProgram(argc, argv);
}
