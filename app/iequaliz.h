// The equalizer: the window "Эквалайзер" that edits the 84 semitone gains of the recognition settings with
// the mouse (bars drawn over the bands, a piano keyboard that selects, toggles and sounds single bands),
// the small copy of the bars in the main window, and the plugin "Equalizer" that connects the window to
// the settings and to listeners and keeps its persistent state (whether the window stays on top). The
// gains live in the plugin's model between collections; the arithmetic is in app/EqualizerModel.h.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <vector>

#include "appmodel/EqualizerModel.h"
#include "core/TPlugin.h"
#include "platform/forms/FormWindow.h"

class halgdat;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

using eq::TEqualizerListener;

class TEqualizerState : public TSerial {
public:
  bool stayOnTop = true;

  // "TEqualizerState", version 0, one byte (any non-zero byte reads as true).
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

class TEquaForm;

// A widget that hands its mouse to the form (the bar area and the keyboard).
class TEquaSurface : public QWidget {
public:
  TEquaSurface(TEquaForm* form, bool piano);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  TEquaForm* form_;
  bool piano_;
};

class TEquaForm : public QDialog {
public:
  TEquaForm(QWidget* parent, eq::TEqualizerModel& model);
  ~TEquaForm() override;

  void SetSmallPicture(QLabel* picture);
  QLabel* SmallPicture() const { return small_; }
  void DrawBand(int band);
  void DrawAll();
  void ShowBand(int band);
  void SetStayOnTop(bool on);
  bool StayOnTop() const;
  const QImage& Bars() const { return bars_; }
  const QImage& Small() const { return smallImage_; }
  QColor BandColor(int gain) const;
  platform::WindowHandle Handle() const { return formWindow_.Handle(); }
  eq::TEqualizerModel& Model() { return model_; }

  // The handlers (sizes are the widgets' own).
  void EQAreaMouseDown(int x, int y);
  void EQAreaMouseMove(int x, int y, bool leftHeld);
  void Timer1Timer();
  void PianoImageMouseDown(int x, int y, bool leftHeld, bool shift);
  void PianoImageMouseMove(int x, int y, bool leftHeld);
  void PianoImageDblClick();
  void AllToMaxClick() { SetAllClick(eq::kMaxGain); }
  void AllToZeroClick() { SetAllClick(0); }
  void AllToHalfClick() { SetAllClick(500); }
  void OntopClick();
  void HelpClick();
  void HideBtnClick() { hide(); }

  QLabel* NoteNameLbl;
  QLabel* NoteOctaveLbl;
  QLabel* NoteFreqLbl;
  QLabel* NotePercentLbl;
  QCheckBox* Ontop;
  TEquaSurface* EQArea;
  TEquaSurface* PianoImage;
  QPushButton* AllToMax;
  QPushButton* AllToZero;
  QPushButton* AllToHalf;
  QPushButton* Help;
  QPushButton* HideBtn;
  QTimer* Timer1;

protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  friend class TEquaSurface;
  void SetAllClick(int gain);
  void Redraw(const std::vector<int>& bands);
  void UpdateSmall();

  eq::TEqualizerModel& model_;
  QImage bars_;
  QImage smallImage_;
  QPointer<QLabel> small_;
  int colors_[eq::kColorCount];
  forms::TFormWindow formWindow_;
};

inline constexpr int kEqualizerHelpContext = 10670;

// The interface of the equalizer's plugin; its window's own operations are the plugin's.
using TEqualizerIface = TGenPlugin<TEqualizerState>;

class TEqualizerPlugin final : public TEqualizerIface {
public:
  TEqualizerPlugin() : TEqualizerIface("Equalizer") {}
  // The window's gains := the settings' gains (listeners are not told); the window's style from the state.
  void ApplyState() override;
  // The settings' gains := the window's gains; the state's stay on top := the window's style.
  void CollectState() override;
  // Remembers the settings, makes the window (over the given parent) when there is none and gives it the
  // small picture, then ApplyState.
  void Init(halgdat* settings, QLabel* smallPicture = nullptr, QWidget* parent = nullptr);
  halgdat* Settings() const { return settings_; }
  void Show();
  void Hide();
  // Shows the window from a modal dialog, which blocks every window but its own: the window becomes the
  // dialog's own until ReturnFrom, so that it takes the mouse while the dialog runs, and a hidden window
  // opens beside the dialog, never over the controls in keepReachable (the dialog's buttons).
  void ShowFrom(QWidget* dialog, const std::vector<QWidget*>& keepReachable);
  // The window goes back to the owner it had before ShowFrom, staying where it is, shown or hidden.
  void ReturnFrom(QWidget* dialog);
  void AddListener(TEqualizerListener* listener) { model_.AddListener(listener); }
  void RemoveListener(TEqualizerListener* listener) { model_.RemoveListener(listener); }
  TEquaForm* Form() const { return form_; }
  eq::TEqualizerModel& Model() { return model_; }

private:
  halgdat* settings_ = nullptr;
  eq::TEqualizerModel model_;
  QPointer<TEquaForm> form_;
  QPointer<QWidget> home_;  // the window's owner while a dialog holds it
};

TEqualizerPlugin* GetEqualizerPlugin();
