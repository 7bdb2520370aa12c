/*
 * One object stands in for three lower-layer interfaces: it answers the document model's message
 * box and source-file prompt with the shell's dialogs, hands out the four plugin entries, and
 * opens result documents as windows. InstallShellServices points every slot at it and also
 * installs the progress host, the audio probe and the help routing. RemoveShellServices undoes the
 * help routing, progress host, window opener and shell services, in the reverse of that order.
 */
#include "app/ShellHost.h"

#include "app/HelpRouting.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "app/iLongOperationForm.h"
#include "app/iRealTimeForm.h"
#include "app/iRecordWave.h"
#include "app/iequaliz.h"
#include "audio/AudioFileProbe.h"
#include "core/ShellServices.h"
#include "core/TAllPluginData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "recognition/TProcessorPlugin.h"

namespace {

class TShellHost final : public IShellServices, public IPluginGetters, public IResultWindowOpener {
public:
  void ShowErrorText(const std::string& caption, const std::string& text) override { ShowErrorBox(caption, text); }
  std::string AskSourceFileName(const std::string& path) override { return AskSourceFileNameDialog(path); }

  // Each getter dereferences the pointer the global getter returns, so that plugin must exist
  // whenever it is asked for.
  TPluginEntry GetWaveRecPlugin() override { return PluginEntry(*::GetWaveRecPlugin()); }
  TPluginEntry GetRealTimePlugin() override { return PluginEntry(*::GetRealTimePlugin()); }
  TPluginEntry GetEqualizerPlugin() override { return PluginEntry(*::GetEqualizerPlugin()); }
  TPluginEntry GetNEPlugin() override { return PluginEntry(*::GetNEPlugin()); }

  void OpenGSWindow(const TPtr<TGSData>& document) override { OpenDocumentWindow(TPtr<TWinData>(document)); }
  void OpenMidiWindow(const TPtr<TMidData>& document) override { OpenDocumentWindow(TPtr<TWinData>(document)); }
};

// Built on first use; the same object fills all three slots.
TShellHost& Host() {
  static TShellHost host;
  return host;
}

}  // namespace

void InstallShellServices(TiLongOperationForm* progressWindow) {
  SetShellServices(&Host());
  SetPluginGetters(&Host());
  SetResultWindowOpener(&Host());
  SetLongOperationHost(progressWindow);
  InstallAudioFileProbe();
  InstallHelpRouting();
}

void RemoveShellServices() {
  RemoveHelpRouting();
  SetLongOperationHost(nullptr);
  SetResultWindowOpener(nullptr);
  SetShellServices(nullptr);
}
