// The GS window: a semitone analysis shown as a 450 x 84 picture stretched over the window, with its
// length and time step; it starts the note search over the analysis and saves it as a ".gs" file.
#pragma once

#include <QImage>
#include <optional>

#include "app/iMDIchld.h"
#include "core/TPtr.h"
#include "core/TempoMap.h"
#include "platform/base/Translation.h"

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QRect;
class QToolButton;
class TGSData;
class hfguess;

inline constexpr platform::TText kGSWriteErrorCaption = RZ_TEXT("app", "Ошибка записи файла GS");

class TGSChild : public TMDIChild {
public:
  explicit TGSChild(const TPtr<TWinData>& document);
  ~TGSChild() override;

  bool CanTranscribe() override { return true; }
  bool WriteTo(const std::string& path) override;
  bool AskToSave() override;

  // The line of length and step, the picture and the maximum level; shows the "Распознать" menu.
  void DrawAnalysis();
  // Recognition from the window's analysis with the general options; a failure (a cancel among them) is
  // shown under "Ошибка при распознавании".
  void doTranscribeExecute();

  // The bars and beats over the picture (the View menu's "Такты и доли"): the map of the notes recognised
  // from this analysis when an open MIDI or note editor document holds a found or corrected one, else a
  // steady grid of the recognition settings' tempo and time signature. Shown from the start when such a map
  // exists as the window opens.
  // The map is a document's own, not a copy, valid while that document's map stays.
  const TempoMap& GridMap() const;
  bool GridShown() const { return gridShown_; }
  void SetGridShown(bool on);
  // Draws the lines and the bar numbers over the picture stretched to `area`.
  void PaintGrid(QPainter& painter, const QRect& area) const;

  // The picture as it shows on screen (RGB32), null until drawn.
  const QImage& Picture() const { return picture_; }
  int MaxLevel() const { return maxLevel_; }

  QWidget* GSView;  // the picture, stretched; a double click transcribes
  QToolButton* GoBtn;
  QLabel* TimeTickL;
  QMenu* Transcribe1;
  QAction* doTranscribe;
  QMenu* ViewMenu;
  QAction* doShowGrid;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  TPtr<hfguess> spectrum_;
  TPtr<TGSData> data_;
  QImage picture_;
  int maxLevel_ = 0;
  bool gridShown_ = false;
  mutable TempoMap steadyGrid_;  // GridMap's steady grid of the settings when no notes hold a map
};

TGSChild* OpenGsWindow(const TPtr<TWinData>& document);

// The map of the notes recognised from the analysis: the newest open MIDI or note editor document over it
// that holds a found or corrected one; nothing when none does.
const TempoMap* FoundGridMap(const TPtr<TGSData>& analysis);
