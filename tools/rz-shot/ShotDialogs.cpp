// The general options dialog (each of its pages), the sound-recording and the real-time dialogs.
#include <QListWidget>
#include <QToolButton>

#include "app/iGenOptions.h"
#include "app/iMain1.h"
#include "app/iRealTimeForm.h"
#include "app/iequaliz.h"
#include "tools/rz-shot/ShotRegistry.h"

namespace rzshot {
namespace {

// Registers rz-shot pictures of modal dialogs: three pages of the general options dialog, the
// real-time dialog as it first opens, with the note network chosen, and with its equalizer open,
// and the sound-recording dialog. DrawOptionsPage, DrawModal and DrawWhileModal each run an action
// that opens a dialog and draw the dialog while it is open. The main window's StartRealTime and
// RecordWave are reached through the context's main field.
QImage DrawOptionsPage(TShotContext& c, int page) {
  return DrawModal(c, [page] { OptionsForm()->ExecuteOnPage(page); });
}

// Pages are counted from 0: 0 is general, 1 is processing and 2 is devices.
const TShotRegistration kOptions("options", "the general options dialog, its first page (general)",
                                 [](TShotContext& c) { return DrawOptionsPage(c, 0); });
const TShotRegistration kOptionsProcessing("options-processing",
                                           "the general options dialog, its second page (processing)",
                                           [](TShotContext& c) { return DrawOptionsPage(c, 1); });
const TShotRegistration kOptionsDevices("options-devices", "the general options dialog, its third page (devices)",
                                        [](TShotContext& c) { return DrawOptionsPage(c, 2); });

// The lambda captures the context by reference. That works because DrawModal runs it before the
// registration's function returns.
const TShotRegistration kRealTime("realtime", "the real-time recognition dialog (on the virtual input)",
                                  [](TShotContext& c) { return DrawModal(c, [&] { c.main->StartRealTime(); }); });

// The note network chosen in the list: its delay bar in place of the gates.
const TShotRegistration kRealTimeNetwork(
    "realtime-network", "the real-time dialog with the note network chosen", [](TShotContext& c) {
      return DrawWhileModal([&] { c.main->StartRealTime(); },
                            [](QWidget* modal) {
                              // The modal may not be the real-time form; if it is not, an empty
                              // image is returned.
                              auto* dialog = dynamic_cast<TFormRealTime*>(modal);
                              if (!dialog) return QImage();
                              // Row 4 is the note network, as the comment above the registration
                              // says. Pump lets the dialog swap in its delay bar before the screen
                              // is drawn.
                              dialog->AlgorithmListBox->setCurrentRow(4);
                              Pump();
                              return DrawScreen({dialog});
                            });
    });

// The equalizer as the dialog's "Экв." shows it: beside the dialog, clear of its buttons.
const TShotRegistration kRealTimeEqualizer(
    "realtime-equalizer", "the real-time dialog with its equalizer shown, both as the screen shows them",
    [](TShotContext& c) {
      return DrawWhileModal([&] { c.main->StartRealTime(); },
                            [](QWidget* modal) {
                              auto* dialog = dynamic_cast<TFormRealTime*>(modal);
                              if (!dialog) return QImage();  // drawn as nothing, which the tool reports
                              // Clicking the button opens the equalizer just as a user's click
                              // would. Both windows are then drawn together in their places on the
                              // screen.
                              dialog->BitBtnEqualizer->click();
                              Pump();
                              QImage screen = DrawScreen({dialog, GetEqualizerPlugin()->Form()});
                              // The equalizer is hidden after the picture is taken, so it does not
                              // stay open into later shots.
                              GetEqualizerPlugin()->Hide();
                              return screen;
                            });
    });

const TShotRegistration kRecorder("recorder", "the sound-recording dialog (monitoring the virtual input)",
                                  [](TShotContext& c) { return DrawModal(c, [&] { c.main->RecordWave(); }); });

}  // namespace
}  // namespace rzshot
