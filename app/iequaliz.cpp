/*
 * The equalizer window, its two drawing surfaces and the plugin object that ties them to the
 * settings. Mouse input on the bar surface or the piano keyboard goes from TEquaSurface to
 * TEquaForm, which passes it to the shared eq::TEqualizerModel and redraws only the bands the
 * model reports as changed. Each band is one pixel column in a large bar image and in a small copy
 * shown in an outside label. TEqualizerPlugin loads the settings' gains and the stay-on-top flag
 * into the model and window (ApplyState) and writes them back (CollectState). It can lend the
 * window to a dialog (ShowFrom) and give it back (ReturnFrom).
 */
#include "app/iequaliz.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/QtText.h"
#include "appmodel/ColorRamp.h"
#include "appmodel/PlaceBeside.h"
#include "audio/ZuziMidiOut.h"
#include "core/TBaseStream.h"
#include "core/halgdat.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// Colours of the ramp are 0x00BBGGRR.
QColor FromColorRef(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Every button and check-box handler of the form runs through forms::Guarded with an empty name.
template <typename F>
void Run(F&& f) {
  forms::Guarded("", std::forward<F>(f));
}

}  // namespace

// Load checks the same id and version 0 in the same order before reading the flag, so the two
// methods must change together.
void TEqualizerState::Save(TBaseStream& s) {
  WriteSerialId(s, "TEqualizerState");
  WriteSerialVersion(s, 0);
  s.WriteBool(stayOnTop);
}

void TEqualizerState::Load(TBaseStream& s) {
  CheckSerialId(s, "TEqualizerState");
  CheckSerialVersion(s, 0);
  s.ReadBool(stayOnTop);
}

TEquaSurface::TEquaSurface(TEquaForm* form, bool piano) : QWidget(form), form_(form), piano_(piano) {
  setMouseTracking(true);
}

void TEquaSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!piano_) {
    p.drawImage(rect(), form_->Bars());
    return;
  }
  // The keyboard, drawn from the same 672 x 40 plan that PianoBandAt reads.
  const double sx = width() / 672.0, sy = height() / 40.0;
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::gray);
  // White key edges and black key spans are plan units within one octave; black spans are
  // inclusive, so the key from 8 to 15 is 8 units wide, and it covers the top 22 of the 40 rows.
  static const int kWhiteEdges[7] = {0, 13, 27, 40, 53, 68, 83};
  static const int kBlackFrom[5] = {8, 24, 48, 64, 80}, kBlackTo[5] = {15, 32, 55, 71, 87};
  for (int octave = 0; octave < 7; ++octave) {
    for (int e : kWhiteEdges) p.drawLine(QPointF((octave * 96 + e) * sx, 0), QPointF((octave * 96 + e) * sx, height()));
    for (int k = 0; k < 5; ++k)
      p.fillRect(QRectF((octave * 96 + kBlackFrom[k]) * sx, 0, (kBlackTo[k] - kBlackFrom[k] + 1) * sx, 22 * sy),
                 Qt::black);
  }
  // ShowBand stores -1 for a band out of range, and then no marker is drawn.
  const int band = form_->Model().CurrentBand();
  if (band >= 0) {
    const eq::MarkerPlace m = eq::MarkerAt(band, width(), height());
    p.setBrush(Qt::red);
    p.setPen(Qt::darkRed);
    p.drawEllipse(QRect(m.left, m.top, 6, 6));
  }
}

// The piano gets the held buttons and Shift, so a Shift-left press can sound a tone; the bars
// react only to a left-button press.
void TEquaSurface::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (piano_)
    form_->PianoImageMouseDown(at.x(), at.y(), e->buttons() & Qt::LeftButton, e->modifiers() & Qt::ShiftModifier);
  else if (e->button() == Qt::LeftButton)
    form_->EQAreaMouseDown(at.x(), at.y());
}

void TEquaSurface::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const bool left = e->buttons() & Qt::LeftButton;
  if (piano_)
    form_->PianoImageMouseMove(at.x(), at.y(), left);
  else
    form_->EQAreaMouseMove(at.x(), at.y(), left);
}

// On the bars a double click counts as one more press, so the second click still sets a gain.
void TEquaSurface::mouseDoubleClickEvent(QMouseEvent* e) {
  if (piano_) form_->PianoImageDblClick();
  else mousePressEvent(e);
}

// The window starts with the stay-on-top hint, which matches the Ontop box being checked below.
TEquaForm::TEquaForm(QWidget* parent, eq::TEqualizerModel& model)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      model_(model),
      bars_(eq::kBands, eq::kBarHeight, QImage::Format_RGB32),
      smallImage_(eq::kBands, eq::kSmallHeight, QImage::Format_RGB32),
      formWindow_([](const platform::Message&) {}) {
  setObjectName("EquaForm");
  setWindowTitle(Q(Tr("app", "Эквалайзер")));
  setProperty("helpContext", kEqualizerHelpContext);  // F1 anywhere in the window shows its topic
  setModal(false);
  bars_.fill(Qt::white);
  smallImage_.fill(palette().color(QPalette::Button));
  // colors_ is the gradient that BandColor indexes through eq::ColorIndex.
  MakeGradient(colors_, eq::kColorLow, eq::kColorHigh, eq::kColorCount);

  auto* top = new QVBoxLayout(this);
  auto* labels = new QHBoxLayout;
  auto label = [&](const char* text, const char* name) {
    auto* l = new QLabel(Q(text), this);
    l->setObjectName(name);
    labels->addWidget(l);
    return l;
  };
  label(Tr("app", "Нота :"), "Label2");
  NoteNameLbl = label("", "NoteNameLbl");
  label("-", "NoteDefisLbl");
  NoteOctaveLbl = label("", "NoteOctaveLbl");
  NoteFreqLbl = label("", "NoteFreqLbl");
  label(Tr("app", "Гц"), "NoteHzLbl");
  NotePercentLbl = label("", "NotePercentLbl");
  label("%", "NotePersSymbolLbl");
  labels->addStretch();
  Ontop = new QCheckBox(Q(Tr("app", "Поверх всех окон")), this);
  Ontop->setObjectName("Ontop");
  Ontop->setChecked(true);
  labels->addWidget(Ontop);
  top->addLayout(labels);

  EQArea = new TEquaSurface(this, false);
  EQArea->setObjectName("EQArea");
  // The bar image has one pixel column per band, and paintEvent stretches it into this area six
  // times wider and twice taller.
  EQArea->setFixedSize(eq::kBands * 6, eq::kBarHeight * 2);
  top->addWidget(EQArea);
  PianoImage = new TEquaSurface(this, true);
  PianoImage->setObjectName("PianoImage");
  PianoImage->setFixedSize(eq::kBands * 6, 40);
  top->addWidget(PianoImage);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* text, const char* name, void (TEquaForm::*handler)()) {
    auto* b = new QPushButton(Q(text), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    // The member handler is captured by pointer, so a single lambda shape serves every button.
    connect(b, &QPushButton::clicked, this, [this, handler] { Run([this, handler] { (this->*handler)(); }); });
    return b;
  };
  AllToMax = button(Tr("app", "На максимум"), "AllToMax", &TEquaForm::AllToMaxClick);
  AllToZero = button(Tr("app", "Обнулить"), "AllToZero", &TEquaForm::AllToZeroClick);
  AllToHalf = button(Tr("app", "На середину"), "AllToHalf", &TEquaForm::AllToHalfClick);
  buttons->addStretch();
  Help = button(Tr("app", "Помощь"), "Help", &TEquaForm::HelpClick);
  HideBtn = button(Tr("app", "Готово"), "HideBtn", &TEquaForm::HideBtnClick);
  HideBtn->setDefault(true);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);
  connect(Ontop, &QCheckBox::clicked, this, [this] { Run([this] { OntopClick(); }); });

  // The model's Tick runs every 100 ms for as long as the form exists; the timer never stops.
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Band 0 is made current first, so DrawAll, which shows the model's current band, finds the
  // labels filled.
  ShowBand(0);
  DrawAll();
  Timer1->start();
}

TEquaForm::~TEquaForm() = default;

QColor TEquaForm::BandColor(int gain) const { return FromColorRef(colors_[eq::ColorIndex(gain)]); }

void TEquaForm::SetSmallPicture(QLabel* picture) {
  small_ = picture;
  UpdateSmall();
}

void TEquaForm::UpdateSmall() {
  if (small_) small_->setPixmap(QPixmap::fromImage(smallImage_));
}

void TEquaForm::DrawBand(int band) {
  if (band < 0 || band >= eq::kBands) return;
  const int gain = model_.Gain(band);
  const QRgb colour = BandColor(gain).rgb();
  // The coloured part from the bottom up to the bar's top, white above it.
  const int top = eq::BarTop(gain);
  // The large bar colours the rows strictly below BarTop, while the small one below colours from
  // SmallBarTop down inclusive; row 0 is the image's top.
  for (int y = 0; y < eq::kBarHeight; ++y) bars_.setPixel(band, y, y > top ? colour : qRgb(255, 255, 255));
  const int smallTop = eq::SmallBarTop(gain);
  const QRgb face = palette().color(QPalette::Button).rgb();
  for (int y = 0; y < eq::kSmallHeight; ++y) smallImage_.setPixel(band, y, y >= smallTop ? colour : face);
}

void TEquaForm::DrawAll() {
  for (int band = 0; band < eq::kBands; ++band) DrawBand(band);
  ShowBand(model_.CurrentBand());
  EQArea->update();
  UpdateSmall();
}

void TEquaForm::Redraw(const std::vector<int>& bands) {
  for (int band : bands) DrawBand(band);
  if (!bands.empty()) {
    EQArea->update();
    UpdateSmall();
  }
}

void TEquaForm::ShowBand(int band) {
  if (band >= 0 && band < eq::kBands) {
    NoteNameLbl->setText(Q(eq::NoteName(band)));
    NoteOctaveLbl->setText(QString::number(band / 12));
    NoteFreqLbl->setText(Q(eq::FrequencyText(band).c_str()));
    // The gain is divided by 10 for the percent label, so a gain of 1000 shows as 100.
    NotePercentLbl->setText(QString::number(model_.Gain(band) / 10));
  } else {
    // An out-of-range band leaves the labels as they were and clears the model's current band.
    band = -1;
  }
  model_.SetCurrentBand(band);
  PianoImage->update();
}

void TEquaForm::SetStayOnTop(bool on) {
  // Changing the hint hides a visible window, so it is shown again; the check box is set either
  // way to follow calls from the plugin.
  if (StayOnTop() != on) {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();
  }
  Ontop->setChecked(on);
}

bool TEquaForm::StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void TEquaForm::EQAreaMouseDown(int x, int y) {
  int shown = model_.CurrentBand();
  // MouseDown may change shown through the reference and returns the bands it altered, which are
  // the ones redrawn.
  Redraw(model_.MouseDown(x, y, EQArea->width(), EQArea->height(), shown));
  ShowBand(shown);
}

void TEquaForm::EQAreaMouseMove(int x, int y, bool leftHeld) {
  int shown = model_.CurrentBand();
  Redraw(model_.MouseMove(x, y, leftHeld, EQArea->width(), EQArea->height(), shown));
  // Plain hover changes no labels; only a drag does.
  if (leftHeld) ShowBand(shown);
}

void TEquaForm::Timer1Timer() { model_.Tick(); }

void TEquaForm::PianoImageMouseMove(int x, int y, bool leftHeld) {
  if (leftHeld) ShowBand(eq::PianoBandAt(x, y, PianoImage->width(), PianoImage->height()));
}

void TEquaForm::PianoImageMouseDown(int x, int y, bool leftHeld, bool shift) {
  PianoImageMouseMove(x, y, leftHeld);
  const int band = model_.CurrentBand();
  // A tone that cannot sound is no error.
  if (shift && leftHeld && band >= 0) (void)GetZuziMidiOut().PlayTone(Handle(), band, 3.0f);
}

void TEquaForm::PianoImageDblClick() {
  // A false result means nothing changed, so nothing is redrawn.
  if (!model_.ToggleCurrent()) return;
  Redraw({model_.CurrentBand()});
  ShowBand(model_.CurrentBand());
}

void TEquaForm::SetAllClick(int gain) {
  model_.SetAll(gain);
  DrawAll();
}

void TEquaForm::OntopClick() { SetStayOnTop(Ontop->isChecked()); }

void TEquaForm::HelpClick() { forms::Application().HelpContext(kEqualizerHelpContext); }

void TEquaForm::closeEvent(QCloseEvent* event) {
  // A close and a hide both stop any tone this window started.
  GetZuziMidiOut().Stop(Handle());
  QDialog::closeEvent(event);
}

void TEquaForm::hideEvent(QHideEvent* event) {
  // "Готово" and Escape hide the window without a close event: the tone ends either way.
  GetZuziMidiOut().Stop(Handle());
  QDialog::hideEvent(event);
}

void TEqualizerPlugin::Init(halgdat* settings, QLabel* smallPicture, QWidget* parent) {
  settings_ = settings;
  // The form is made only once, on the plugin's model; later Init calls only rebind the settings
  // and the small picture.
  if (!form_) form_ = new TEquaForm(parent, model_);
  if (smallPicture) form_->SetSmallPicture(smallPicture);
  ApplyState();
}

void TEqualizerPlugin::ApplyState() {
  if (settings_) {
    int gains[eq::kBands];
    // GetEqualizer fills kBands gains, which the model loads before the form redraws every band.
    settings_->GetEqualizer(gains);
    model_.Load(gains);
  }
  if (form_) {
    form_->DrawAll();
    form_->SetStayOnTop(StateRecord().stayOnTop);
  }
}

void TEqualizerPlugin::CollectState() {
  // SetEqualizer gets the model's gains; without settings only the stay-on-top flag is collected.
  if (settings_) settings_->SetEqualizer(model_.Gains());
  if (form_) StateRecord().stayOnTop = form_->StayOnTop();
}

void TEqualizerPlugin::Show() {
  if (!form_) return;
  form_->show();
  form_->raise();
}

namespace {

// A window given to another owner is hidden and may become a new native window, whose first position Qt
// takes as its frame's or its own area's depending on what it knew of the old one: the window's own area is
// put back where it was, which holds either way.
void ChangeOwner(QWidget* window, QWidget* owner) {
  const bool visible = window->isVisible();
  const QRect area = window->geometry();
  window->setParent(owner, window->windowFlags());
  window->setGeometry(area);
  if (visible) window->show();
}

// The frame the window manager has put around a window, as it says now (the widget's own frame geometry
// is what Qt last heard, and may still lack the frame of a dialog shown a moment ago); none before the
// window was first framed.
QMargins FrameMargins(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

}  // namespace

void TEqualizerPlugin::ShowFrom(QWidget* dialog, const std::vector<QWidget*>& keepReachable) {
  if (!form_ || !dialog) return;
  // home_ is saved only when the owner actually changes, so calling this again for the same dialog
  // keeps the first owner to return to.
  if (form_->parentWidget() != dialog) {
    home_ = form_->parentWidget();
    ChangeOwner(form_, dialog);
  }
  // Placement is done only for a hidden window, so a window already on screen stays where the user
  // put it.
  if (!form_->isVisible()) {
    // The frame the window manager gives the window: the one it gave it before, else the dialog's (one
    // window manager draws both; a dialog that may be resized has the deeper lower edge).
    QMargins frame = FrameMargins(form_);
    // isNull holds when all four margins are zero, which is what FrameMargins gives before the
    // window was ever framed.
    if (frame.isNull()) frame = FrameMargins(dialog);
    form_->adjustSize();
    const QSize size = form_->size();
    const int width = size.width() + frame.left() + frame.right();
    const int height = size.height() + frame.top() + frame.bottom();
    QRect buttons;
    for (QWidget* w : keepReachable)
      if (w) buttons |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QRect owner = dialog->geometry().marginsAdded(FrameMargins(dialog));
    const QScreen* screen = dialog->screen();
    // Without a screen, the dialog and the buttons bound the area to place in.
    const QRect area = screen ? screen->availableGeometry() : owner.united(buttons);
    auto rect = [](const QRect& r) { return TWindowRect{r.left(), r.top(), r.width(), r.height()}; };
    // PlaceBeside returns the frame's rectangle: with place.left 100 and frame.left 4, the
    // window's own area starts at 104.
    const TWindowRect place = PlaceBeside(rect(owner), rect(buttons), width, height, rect(area));
    // The window's own area is placed inside the frame: a frame position given to a hidden window is taken
    // as its own area's by Qt when the window had been shown before.
    form_->setGeometry(place.left + frame.left(), place.top + frame.top(), size.width(), size.height());
  }
  form_->show();
  form_->raise();
  form_->activateWindow();
}

void TEqualizerPlugin::ReturnFrom(QWidget* dialog) {
  // Only a window still owned by this dialog is given back; otherwise a later ShowFrom on another
  // dialog would be undone.
  if (!form_ || !dialog || form_->parentWidget() != dialog) return;
  ChangeOwner(form_, home_);
  home_ = nullptr;
}

void TEqualizerPlugin::Hide() {
  if (form_) form_->hide();
}

// One plugin per process, made at the first call.
TEqualizerPlugin* GetEqualizerPlugin() {
  static TEqualizerPlugin plugin;
  return &plugin;
}
