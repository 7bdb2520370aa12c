// The shell's side of the services that the lower layers call: the message box and the source-file
// prompt of the document model, the four plugin getters of the plugin-state registry, the window opener of
// the recognition driver, the progress dialog's window, and the audio reader as the file-kind probe.
#pragma once

class TiLongOperationForm;

// Installs every service; the progress window is the program's one TiLongOperationForm (null: the
// headless host stays).
void InstallShellServices(TiLongOperationForm* progressWindow);
// Puts the headless stand-ins back (before the windows they point at are gone).
void RemoveShellServices();
