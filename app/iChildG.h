// The GS window: a semitone analysis shown as a 450 x 84 picture stretched over the window, with its
// length and time step; it starts the note search over the analysis and saves it as a ".gs" file.
#pragma once

#include <QImage>

#include "app/iMDIchld.h"
#include "core/TPtr.h"
#include "platform/base/Translation.h"

class QAction;
class QLabel;
class QMenu;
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

  // The picture as it shows on screen (RGB32), null until drawn.
  const QImage& Picture() const { return picture_; }
  int MaxLevel() const { return maxLevel_; }

  QWidget* GSView;  // the picture, stretched; a double click transcribes
  QToolButton* GoBtn;
  QLabel* TimeTickL;
  QMenu* Transcribe1;
  QAction* doTranscribe;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  TPtr<hfguess> spectrum_;
  TPtr<TGSData> data_;
  QImage picture_;
  int maxLevel_ = 0;
};

TGSChild* OpenGsWindow(const TPtr<TWinData>& document);
