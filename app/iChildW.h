// The audio window: the source audio of recognition. It shows a waveform overview of the whole file,
// selects a stretch with the mouse or with two fields in seconds, plays the selection or the whole file
// through a wave player of its own, hands the document to the recognition driver, and saves the audio as
// a WAV file. The MIDI window and the note editor drive it for playing in step with their notes (Stop,
// Pause, SelectAndCue, PlaySelection).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "app/iMDIchld.h"
#include "appmodel/WaveView.h"
#include "audio/WavePlayer.h"
#include "audio/hwav.h"
#include "core/hfile.h"
#include "platform/forms/FormWindow.h"
#include "platform/base/Translation.h"

class QAction;
namespace controls {
class TZxSpinEdit;
}
class QFrame;
class QTimer;
class QToolButton;
class QWidget;
class TWavData;

inline constexpr platform::TText kAudioWriteErrorCaption = RZ_TEXT("app", "Ошибка записи аудио-файла");
inline constexpr platform::TText kPlaybackErrorCaption = RZ_TEXT("app", "Ошибка проигрывания файла");
inline constexpr platform::TText kTranscribeErrorCaption = RZ_TEXT("app", "Ошибка при распознавании");
inline constexpr platform::TText kNoSuchAudioDeviceText = RZ_TEXT("app", "Указанное аудио-устройство не существует");
inline constexpr platform::TText kOverviewCaption = RZ_TEXT("app", "Подготовка изображения...");

class TWaveChild : public TMDIChild {
public:
  // Takes the document; the player notifies this window of a natural end; the player's device is the
  // general options' wave output (a device that does not exist raises).
  explicit TWaveChild(const TPtr<TWinData>& document);
  ~TWaveChild() override;

  bool CanSave() override { return true; }
  bool CanSaveInPlace() override { return false; }
  bool CanTranscribe() override { return true; }
  // The sample file's directory and name with ".wav".
  std::string GetDefaultFileName() override;
  bool WriteTo(const std::string& path) override;
  bool AskToSave() override;

  // Takes the samples, refuses audio shorter than 4000 samples, computes the overview under the progress
  // dialog (a cancel keeps the columns done so far) and shows the selection.
  void Prepare();

  void PlaySelection(bool cue);
  void PlayAll();
  void Pause();
  void Stop();
  // Ignored unless 0 <= begin < end.
  void SetSelection(int begin, int end);
  void SelectAndCue(int begin, int end);
  void SetWaveOutDevice(const std::string& name);
  void OnPlaybackEnded();
  void UpdateButtons();
  // The recognition of the selection (the "Запуск!" action and the GoBtn).
  void doTranscribeExecute();
  // "Ноты и партитура": the selection through the note network and the beat tracker into a note editor
  // showing bars (app/ScoreCommand.h).
  void doScoreExecute();

  int SampleToX(int64_t sample) const;
  TWavData* Audio() const;
  const waveview::TOverview& Overview() const { return *overview_; }
  const waveview::TPlayFlags& PlayFlags() const { return flags_; }
  TWavePlayer& Player() { return player_; }
  const TPtr<hfile>& PlayerFile() const { return playerFile_; }
  platform::WindowHandle Handle() const { return formWindow_.Handle(); }
  // The columns of the paint box that the rubber band has inverted (for the painting and for tests).
  const std::vector<bool>& BandColumns() const { return band_; }

  // Controls, named as the user sees them.
  QToolButton* PlayAllButton;
  QToolButton* PlayButton;
  QToolButton* PauseButton;
  QToolButton* StopButton;
  QToolButton* GoBtn;
  QToolButton* ScoreBtn;
  QToolButton* SelStartBtn;
  QToolButton* SelEndBtn;
  QToolButton* LengthLabel;
  controls::TZxSpinEdit* BegPosSpin;
  controls::TZxSpinEdit* EndPosSpin;
  QWidget* PaintBox1;
  QWidget* TimeLine;
  QFrame* PlayShape;
  QFrame* SelBegShape;
  QFrame* SelEndShape;
  QTimer* Timer1;
  QAction* doTranscribe;
  QAction* doScore;
  QImage SelectionImage;

  // Handlers the controls call; public so that tests act as the user.
  void PaintBox1MouseDown(Qt::MouseButton button, int x);
  void PaintBox1MouseMove(Qt::MouseButtons buttons, int x);
  void PaintBox1MouseUp(Qt::MouseButton button, int x);
  void BegEndPositionChange();
  void BegEndPosSpinExit();
  void SelStartBtnClick();
  void SelEndBtnClick();
  void LengthLabelClick();
  void ShowPlayPos();
  void ShowSelection(bool repaint);
  void UpdateSpinEdits(bool repaint);

  // Painting, called by the paint box and the time line.
  void PaintWave(class QPainter& painter, const class QRect& clip);
  void DrawTimeLine(class QPainter& painter);

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void Dispatch(const platform::Message& message);
  void OpenPlayerFile();
  bool PlayerHoldsSampleFile() const;
  void ClosePlayer();
  void InvertBand(int x1, int x2);
  void PlaceShapes();

  forms::TFormWindow formWindow_;
  TPtr<hwav> samples_;
  TPtr<hfile> playerFile_;
  std::unique_ptr<waveview::TOverview> overview_;
  waveview::TPlayFlags flags_;
  waveview::TRubberBand rubberBand_;
  std::vector<bool> band_;
  bool updatingFields_ = false;
  bool prepared_ = false;
  bool overviewBusy_ = false;  // the overview task is writing the columns
  // Last: destroyed first, so that its thread has ended before anything it posts to goes.
  TWavePlayer player_;
};

TWaveChild* OpenWaveWindow(const TPtr<TWinData>& document);
