// The recognition driver: one offline recognition of an audio or GS document, run as a long task behind
// the progress dialog, and the result documents built on the very data its stage slots hold.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/TPtr.h"
#include "core/iLongOperation.h"
#include "recognition/Stages.h"
#include "platform/base/Translation.h"

class TWinData;
class TGSData;
class TMidData;
class wGenData;

inline constexpr platform::TText kRecognitionCaption = RZ_TEXT("recognition", "Обработка...");
inline constexpr platform::TText kGSWindowErrorCaption = RZ_TEXT("recognition", "GS Ошибка окна");
inline constexpr platform::TText kMidiWindowErrorCaption = RZ_TEXT("recognition", "Ошибка окна MIDI");

// Opens the window of a new result document. The shell installs its window opener at start; until then
// (tools, tests) results get no window and only the caller of ProcessDocument receives them.
class IResultWindowOpener {
public:
  virtual void OpenGSWindow(const TPtr<TGSData>& document) = 0;
  virtual void OpenMidiWindow(const TPtr<TMidData>& document) = 0;

protected:
  ~IResultWindowOpener() = default;
};
// Null: no windows.
void SetResultWindowOpener(IResultWindowOpener* opener);

// What one recognition made. Its members are made, copied and released where the documents' classes are
// complete (TProcessorPlugin.cpp), so that a holder that only declares them releases them whole.
struct TRecognitionResult {
  TPtr<TGSData> gs;     // a new GS document, or the transcribed GS document itself; null for other kinds
  TPtr<TMidData> midi;  // null when the options ask for the GS alone

  TRecognitionResult();
  TRecognitionResult(const TRecognitionResult& other);
  TRecognitionResult(TRecognitionResult&& other) noexcept;
  TRecognitionResult& operator=(const TRecognitionResult& other);
  TRecognitionResult& operator=(TRecognitionResult&& other) noexcept;
  ~TRecognitionResult();
};

class TProcessorIface {
public:
  virtual void RunStages() = 0;
  virtual void FreeStages() = 0;
  virtual TRecognitionResult ProcessDocument(const TPtr<TWinData>& document, wGenData* options) = 0;

protected:
  ~TProcessorIface() = default;
};

// One recognition with settings of its own: the process-wide settings but for these, for the run alone (they
// are put back when it ends, however it ends, so the stored settings stay as the user left them), and
// whether the MIDI document's window opens.
struct TRecognitionRun {
  std::vector<std::pair<int, int>> settings;  // (TAlgParam id, value), each checked against its range
  bool midiWindow = true;
};

class TProcessorPlugin : public TProcessorIface {
public:
  uint8_t mode = 0;  // 0 source to MIDI slot; 1 source to GS slot; 2 source to GS slot, then GS slot to MIDI
  hhand source;
  hhand gsSlot;
  hhand midiSlot;

  // Points the analysis' cancel hook at the long task's cancel check.
  TProcessorPlugin();
  virtual ~TProcessorPlugin() = default;

  // GUI thread: recognises an audio document (its selection) or a GS document with the process-wide
  // settings, behind the progress dialog, and returns the result documents after opening their windows
  // (the GS window only with options->MakeGS, the MIDI window always). Documents of other kinds only
  // have the plugin states collected. Raises the run's error text (the cancel text among them); no
  // document is made then.
  TRecognitionResult ProcessDocument(const TPtr<TWinData>& document, wGenData* options) override;
  TRecognitionResult ProcessDocument(const TPtr<TWinData>& document, wGenData* options, const TRecognitionRun& run);
  // Worker thread: the router calls of the mode.
  void RunStages() override;
  // Clears the three slots.
  void FreeStages() override;

  // Open a result window through the installed opener; a failure is shown under the window's caption and
  // not passed on.
  void ShowGSWindow(const TPtr<TGSData>& document);
  void ShowMidiWindow(const TPtr<TMidData>& document);
};

// The one driver, built on the first call.
TProcessorPlugin* GetProcessorPlugin();
// At exit: lets the slots' data go when the driver was built.
void DestroyProcessorPlugin();

class TConversionTask final : public TLongTask {
public:
  void Run() override;
  // After a failure the slots are freed.
  void Finish() override;
  int GetMax() override;
  int GetPosition() override;
  bool HasProgress() override { return true; }
};
