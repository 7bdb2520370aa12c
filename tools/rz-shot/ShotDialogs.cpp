// The general options dialog (each of its pages), the sound-recording and the real-time dialogs.
#include "app/iGenOptions.h"
#include "app/iMain1.h"
#include "tools/rz-shot/ShotRegistry.h"

namespace rzshot {
namespace {

QImage DrawOptionsPage(TShotContext& c, int page) {
  return DrawModal(c, [page] { OptionsForm()->ExecuteOnPage(page); });
}

const TShotRegistration kOptions("options", "the general options dialog, page \"Основные\"",
                                 [](TShotContext& c) { return DrawOptionsPage(c, 0); });
const TShotRegistration kOptionsProcessing("options-processing", "the general options dialog, page \"Обработка\"",
                                           [](TShotContext& c) { return DrawOptionsPage(c, 1); });
const TShotRegistration kOptionsDevices("options-devices", "the general options dialog, page \"Устройства\"",
                                        [](TShotContext& c) { return DrawOptionsPage(c, 2); });

const TShotRegistration kRealTime("realtime", "the real-time recognition dialog (on the virtual input)",
                                  [](TShotContext& c) { return DrawModal(c, [&] { c.main->StartRealTime(); }); });

const TShotRegistration kRecorder("recorder", "the sound-recording dialog (monitoring the virtual input)",
                                  [](TShotContext& c) { return DrawModal(c, [&] { c.main->RecordWave(); }); });

}  // namespace
}  // namespace rzshot
