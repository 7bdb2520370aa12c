/*
 * Saves a window's position, size and show state to an INI file or registry store, and restores
 * them; TFormStorage adds named properties and values on top. ReadFormPlacement and
 * WriteFormPlacement work only through the IPlacementForm interface and a TCustomIniStore;
 * TQtPlacementForm implements that interface over a QWidget. TFormPlacement opens one store per
 * save or restore in IniNeeded and handles the form placement. It then lets registered TIniLink
 * objects use the same open store, and TFormStorage adds its properties and values there too,
 * before IniFree closes it. The flags restored_, saved_ and destroying_ order these steps, and
 * CheckToggleHook pushes size limits from TWinMinMaxInfo or PreventResize to the widget.
 */
#include "controls/ZxPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "controls/Zxapputils.h"
#include "platform/base/Exception.h"
#include "platform/forms/Guard.h"

namespace controls {

namespace {

// Produces the comma-separated layout that the MinMaxPos and NormPos keys use; for example 10, 20,
// 810, 620 gives "10,20,810,620".
std::string Format4(int a, int b, int c, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", a, b, c, d);
  return buf;
}

// Stored positions are words separated by commas and blanks.
std::string ExtractWord(int n, const std::string& text) { return controls::ExtractWord(n, text, MakeCharSet(", ")); }

}  // namespace

// Appends the screen size to a key name, so "NormPos" on a 1920x1080 screen becomes
// "NormPos(1920x1080)", and each screen size keeps its own stored rectangle.
std::string ScreenSizeName(const std::string& name, QSize screen) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "(%dx%d)", screen.width(), screen.height());
  return name + buf;
}

// --- placement values ---

void WriteFormPlacement(IPlacementForm& form, TCustomIniStore& store, const std::string& section) {
  // Each rectangle is written twice, under the screen-sized key and the plain key, so
  // ReadFormPlacement still finds a plain value on a screen size it has never seen.
  TWindowPlacement p = form.GetPlacement();
  // While the application is iconic, the main form is stored as minimized whatever its own show
  // command says.
  if (form.IsMainForm() && form.ApplicationIconic()) p.showCmd = SW_SHOWMINIMIZED;
  if (form.FormStyle() == TFormStyle::fsMDIChild && form.WindowState() == TWindowState::wsMinimized)
    p.flags |= WPF_SETMINPOSITION;
  store.WriteInteger(section, "Flags", static_cast<int>(p.flags));
  store.WriteInteger(section, "ShowCmd", p.showCmd);
  store.WriteInteger(section, "PixelsPerInch", form.ScreenPixelsPerInch());
  const QSize screen = form.ScreenSize();
  const std::string minMax = Format4(p.ptMinPosition.x(), p.ptMinPosition.y(), p.ptMaxPosition.x(), p.ptMaxPosition.y());
  store.WriteString(section, ScreenSizeName("MinMaxPos", screen), minMax);
  store.WriteString(section, "MinMaxPos", minMax);
  const std::string norm = Format4(p.left, p.top, p.right, p.bottom);
  store.WriteString(section, ScreenSizeName("NormPos", screen), norm);
  store.WriteString(section, "NormPos", norm);
}

// Position (flags and rectangles) and window state are two independent parts chosen by
// loadPosition and loadState; with neither flag set, the form is not touched at all.
void ReadFormPlacement(IPlacementForm& form, TCustomIniStore& store, const std::string& section, bool loadState,
                       bool loadPosition) {
  if (!loadState && !loadPosition) return;
  TWindowPlacement p = form.GetPlacement();
  // A hidden window gets SW_HIDE, which TQtPlacementForm::SetPlacement treats as "keep the current
  // show state".
  if (!form.IsWindowVisible()) p.showCmd = SW_HIDE;
  if (loadPosition) {
    bool dataFound = false;
    const QSize screen = form.ScreenSize();
    p.flags = static_cast<unsigned>(store.ReadInteger(section, "Flags", static_cast<int>(p.flags)));
    // Prefers the key for the current screen size and falls back to the plain key; an empty result
    // means neither key exists.
    auto readSized = [&](const std::string& name) {
      std::string text = store.ReadString(section, ScreenSizeName(name, screen), "");
      if (text.empty()) text = store.ReadString(section, name, "");
      return text;
    };
    std::string text = readSized("MinMaxPos");
    if (!text.empty()) {
      // Missing or unparsable words become 0 here, while the NormPos words below fall back to the
      // current bounds.
      p.ptMinPosition = QPoint(StrToIntDef(ExtractWord(1, text), 0), StrToIntDef(ExtractWord(2, text), 0));
      p.ptMaxPosition = QPoint(StrToIntDef(ExtractWord(3, text), 0), StrToIntDef(ExtractWord(4, text), 0));
      dataFound = true;
    }
    text = readSized("NormPos");
    if (!text.empty()) {
      const QRect b = form.Bounds();
      p.left = StrToIntDef(ExtractWord(1, text), b.left());
      p.top = StrToIntDef(ExtractWord(2, text), b.top());
      // For example, bounds at (100,50) with size 800x600 give a default right of 900 and a
      // default bottom of 650.
      p.right = StrToIntDef(ExtractWord(3, text), b.left() + b.width());
      p.bottom = StrToIntDef(ExtractWord(4, text), b.top() + b.height());
      dataFound = true;
    }
    // Rectangles only apply when they were saved at the current screen DPI; a missing key defaults
    // to the current DPI and so matches. A value saved at 144 is ignored on a 96 DPI screen.
    const int ppi = store.ReadInteger(section, "PixelsPerInch", form.ScreenPixelsPerInch());
    if (dataFound && ppi == form.ScreenPixelsPerInch()) {
      const TFormBorderStyle border = form.BorderStyle();
      // Widened to int64_t so that left plus width cannot overflow before the fit check below.
      int64_t right = p.right, bottom = p.bottom;
      // Forms that cannot be resized restore only their position; their size comes from the
      // current bounds.
      if (border != TFormBorderStyle::bsSizeable && border != TFormBorderStyle::bsSizeToolWin) {
        const QRect b = form.Bounds();
        right = int64_t(p.left) + b.width();
        bottom = int64_t(p.top) + b.height();
      }
      // A stored rectangle whose edges or size do not fit the window's numbers is damaged: not applied.
      auto fits = [](int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
      // Example: left at INT_MAX - 10 with width 100 gives a right edge past INT_MAX, so the whole
      // rectangle is dropped.
      if (fits(right) && fits(bottom) && fits(right - p.left) && fits(bottom - p.top)) {
        p.right = int(right);
        p.bottom = int(bottom);
      } else {
        dataFound = false;
      }
      // An empty or reversed rectangle (right not past left) is never applied.
      if (dataFound && p.right > p.left) {
        // Centred positioning is switched to poDesigned so the restored position is not replaced
        // by centring.
        if (form.Position() == TPosition::poScreenCenter || form.Position() == TPosition::poDesktopCenter)
          form.SetPosition(TPosition::poDesigned);
        form.SetPlacement(p);
      }
    }
  }
  if (loadState) {
    TWindowState state = TWindowState::wsNormal;
    // Default state when the stored ShowCmd matches no case: maximized for a main or sole form
    // that is an MDI frame or a normal form with poDefault position, otherwise normal.
    if ((form.IsMainForm() || !form.MainFormExists()) &&
        (form.FormStyle() == TFormStyle::fsMDIForm ||
         (form.FormStyle() == TFormStyle::fsNormal && form.Position() == TPosition::poDefault)))
      state = TWindowState::wsMaximized;
    // Stored show commands are mapped in groups to normal, minimized or maximized; a missing key
    // reads SW_HIDE, and any value outside these cases keeps the default chosen above.
    switch (store.ReadInteger(section, "ShowCmd", SW_HIDE)) {
      case 1: case 5: case 9: state = TWindowState::wsNormal; break;
      case 2: case 6: case 7: state = TWindowState::wsMinimized; break;
      case 3: state = TWindowState::wsMaximized; break;
      default: break;
    }
    // A main or sole form restored as minimized is first put into the normal state and then
    // minimized by a posted call; the return skips Update.
    if (state == TWindowState::wsMinimized && (form.IsMainForm() || !form.MainFormExists())) {
      form.SetWindowStateField(TWindowState::wsNormal);
      form.PostApplicationMinimize();
      return;
    }
    // MDI styles set the state field directly; the others go through SetWindowState, which in
    // TQtPlacementForm re-shows a window that the state change hid.
    if (form.FormStyle() == TFormStyle::fsMDIChild || form.FormStyle() == TFormStyle::fsMDIForm)
      form.SetWindowStateField(state);
    else
      form.SetWindowState(state);
  }
  form.Update();
}

namespace {

// Only the registry store receives readOnly and storePath; the INI store is opened by name alone.
std::unique_ptr<TCustomIniStore> OpenStore(const std::string& name, bool useRegistry, bool readOnly,
                                           const std::string& storePath) {
  if (useRegistry) return std::make_unique<TRegIniFile>(name, readOnly, storePath);
  return std::make_unique<TIniFile>(name);
}

// The section is the class name of the form's component, or empty text when there is no component.
std::string FormSection(const IPlacementForm& form) {
  return form.Component() ? form.Component()->metaObject()->className() : std::string();
}

}  // namespace

// Opens a writable store, writes the placement and closes it; if WriteFormPlacement throws, Close
// is skipped and the unique_ptr destroys the store.
void SaveFormPlacement(IPlacementForm& form, const std::string& storeName, bool useRegistry,
                       const std::string& storePath) {
  std::unique_ptr<TCustomIniStore> store = OpenStore(storeName, useRegistry, false, storePath);
  WriteFormPlacement(form, *store, FormSection(form));
  store->Close();
}

// Opens the store read-only and restores both state and position.
void RestoreFormPlacement(IPlacementForm& form, const std::string& storeName, bool useRegistry,
                          const std::string& storePath) {
  std::unique_ptr<TCustomIniStore> store = OpenStore(storeName, useRegistry, true, storePath);
  ReadFormPlacement(form, *store, FormSection(form), true, true);
  store->Close();
}

// --- a QWidget as a form ---

TQtPlacementForm::TQtPlacementForm(QWidget* widget, bool isMainForm, TFormStyle style, TFormBorderStyle border)
    : widget_(widget), isMainForm_(isMainForm), style_(style), border_(border) {}

QObject* TQtPlacementForm::Component() const { return widget_.data(); }
bool TQtPlacementForm::HasWindow() const { return widget_ != nullptr; }
bool TQtPlacementForm::IsWindowVisible() const { return widget_ && widget_->isVisible(); }

// While the window is maximized or minimized, its normal geometry is used so the stored rectangle
// restores to the normal size; an invalid result falls back to the current geometry. The min and
// max points are the values last given to SetPlacement, not read from the window.
TWindowPlacement TQtPlacementForm::GetPlacement() const {
  TWindowPlacement p;
  if (!widget_) return p;
  const QRect r = widget_->isMaximized() || widget_->isMinimized() ? widget_->normalGeometry() : widget_->geometry();
  const QRect g = r.isValid() ? r : widget_->geometry();
  p.left = g.x();
  p.top = g.y();
  p.right = g.x() + g.width();
  p.bottom = g.y() + g.height();
  p.showCmd = widget_->isMinimized() ? SW_SHOWMINIMIZED : widget_->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  p.ptMinPosition = minPos_;
  p.ptMaxPosition = maxPos_;
  return p;
}

// Builds the rectangle from the edges, computes the target Qt state from showCmd, applies the
// geometry, then applies the state only if it changed.
void TQtPlacementForm::SetPlacement(const TWindowPlacement& p) {
  if (!widget_) return;
  minPos_ = p.ptMinPosition;
  maxPos_ = p.ptMaxPosition;
  const QRect rect(p.left, p.top, p.right - p.left, p.bottom - p.top);
  const bool visible = widget_->isVisible();
  Qt::WindowStates state = widget_->windowState();
  switch (p.showCmd) {
    case SW_SHOWNORMAL: state &= ~(Qt::WindowMinimized | Qt::WindowMaximized); break;
    case SW_SHOWMINIMIZED: state |= Qt::WindowMinimized; break;
    case SW_SHOWMAXIMIZED: state = (state & ~Qt::WindowMinimized) | Qt::WindowMaximized; break;
    default: break;
  }
  // A zero or negative width or height leaves the geometry alone; only the state is applied.
  if (rect.width() > 0 && rect.height() > 0) {
    if (widget_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
      // The normal rectangle of a maximized or minimized window: set it in the normal state.
      const Qt::WindowStates old = widget_->windowState();
      widget_->setWindowState(Qt::WindowNoState);
      widget_->setGeometry(rect);
      // SW_HIDE puts back the state the window had before the temporary normal state.
      if (p.showCmd == SW_HIDE) state = old;
    } else {
      widget_->setGeometry(rect);
    }
  }
  // setWindowState can hide a visible window, so the window is shown again when it was visible
  // before.
  if (state != widget_->windowState()) {
    widget_->setWindowState(state);
    if (visible && !widget_->isVisible()) widget_->show();
  }
}

bool TQtPlacementForm::ApplicationIconic() const { return isMainForm_ && widget_ && widget_->isMinimized(); }

// The zero-delay timer defers minimizing to the event loop; both the QPointer check and the widget
// as timer context drop the call if the widget is deleted in the meantime.
void TQtPlacementForm::PostApplicationMinimize() {
  if (!widget_) return;
  QPointer<QWidget> w = widget_;
  QTimer::singleShot(0, widget_, [w] {
    if (w) w->setWindowState(w->windowState() | Qt::WindowMinimized);
  });
}

bool TQtPlacementForm::HasMaximizeButton() const {
  return widget_ && (widget_->windowFlags() & Qt::WindowMaximizeButtonHint);
}

void TQtPlacementForm::SetMaximizeButton(bool on) {
  // Returns early when the flag already matches, so the window is not hidden and shown again for
  // nothing.
  if (!widget_ || HasMaximizeButton() == on) return;
  const bool visible = widget_->isVisible();
  widget_->setWindowFlag(Qt::WindowMaximizeButtonHint, on);
  if (visible) widget_->show();  // changing the flags hides the window
}

QRect TQtPlacementForm::Bounds() const { return widget_ ? widget_->geometry() : QRect(); }

TWindowState TQtPlacementForm::WindowState() const {
  if (!widget_) return TWindowState::wsNormal;
  // Minimized is tested first, so a window with both flags reports wsMinimized.
  if (widget_->windowState() & Qt::WindowMinimized) return TWindowState::wsMinimized;
  if (widget_->windowState() & Qt::WindowMaximized) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

void TQtPlacementForm::SetWindowStateField(TWindowState state) {
  if (!widget_) return;
  // Clears both bits and then sets at most one of them, keeping every other window state bit.
  Qt::WindowStates s = widget_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == TWindowState::wsMinimized) s |= Qt::WindowMinimized;
  if (state == TWindowState::wsMaximized) s |= Qt::WindowMaximized;
  widget_->setWindowState(s);
}

// Same as SetWindowStateField, but re-shows a window that the state change hid.
void TQtPlacementForm::SetWindowState(TWindowState state) {
  const bool visible = widget_ && widget_->isVisible();
  SetWindowStateField(state);
  if (visible && !widget_->isVisible()) widget_->show();
}

void TQtPlacementForm::Update() {
  if (widget_) widget_->update();
}

QObject* TQtPlacementForm::ActiveControl() const { return widget_ ? widget_->focusWidget() : nullptr; }

bool TQtPlacementForm::SetActiveControl(QObject* control) {
  auto* w = qobject_cast<QWidget*>(control);
  // Rejects non-widgets, widgets with no focus policy and disabled widgets by returning false,
  // with no other change.
  if (!w || !widget_ || w->focusPolicy() == Qt::NoFocus || !w->isEnabled()) return false;
  w->setFocus(Qt::OtherFocusReason);
  return true;
}

void TQtPlacementForm::ApplySizeLimits(QSize minTrack, QSize maxTrack) {
  if (!widget_) return;
  // A non-positive part means no limit: the minimum becomes 0 and the maximum QWIDGETSIZE_MAX, so
  // ApplySizeLimits({0,0},{0,0}) removes all limits.
  widget_->setMinimumSize(minTrack.width() > 0 ? minTrack.width() : 0, minTrack.height() > 0 ? minTrack.height() : 0);
  widget_->setMaximumSize(maxTrack.width() > 0 ? maxTrack.width() : QWIDGETSIZE_MAX,
                          maxTrack.height() > 0 ? maxTrack.height() : QWIDGETSIZE_MAX);
}

int TQtPlacementForm::ScreenPixelsPerInch() const {
  // Uses the primary screen, not the screen the window is on, and returns 96 when there is none;
  // ScreenSize does the same and gives 0x0.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

QSize TQtPlacementForm::ScreenSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(0, 0);
}

// Fixed frame widths per border style; UpdatePlacement negates them for the maximized position.
QSize TQtPlacementForm::FrameSize(TFormBorderStyle style) const {
  switch (style) {
    case TFormBorderStyle::bsSingle: case TFormBorderStyle::bsToolWindow: return {1, 1};
    case TFormBorderStyle::bsSizeable: case TFormBorderStyle::bsSizeToolWin: return {4, 4};
    case TFormBorderStyle::bsDialog: return {3, 3};
    default: return {0, 0};
  }
}

// --- TWinMinMaxInfo ---

TWinMinMaxInfo::TWinMinMaxInfo(TFormPlacement* owner) : TPersistent(owner), owner_(owner) {}

void TWinMinMaxInfo::Set(int index, int value) {
  // Only a real change notifies the owner, which then recomputes the placement and size limits.
  if (fields_[index] == value) return;
  fields_[index] = value;
  if (owner_) owner_->MinMaxInfoModified();
}

void TWinMinMaxInfo::Assign(const TWinMinMaxInfo& source) {
  // Copies every field and always notifies the owner, even when the values are equal.
  std::copy(std::begin(source.fields_), std::end(source.fields_), std::begin(fields_));
  if (owner_) owner_->MinMaxInfoModified();
}

bool TWinMinMaxInfo::DefaultMinMaxInfo() const {
  // All fields zero means no limits are set; this decides whether UpdatePlacement runs and whether
  // CheckToggleHook applies limits.
  return std::all_of(std::begin(fields_), std::end(fields_), [](int v) { return v == 0; });
}

// --- TIniLink ---

TIniLink::~TIniLink() {
  // The callbacks are cleared before detaching, so none of them runs during teardown.
  OnSave = nullptr;
  OnLoad = nullptr;
  SetStorage(nullptr);
}

void TIniLink::SetStorage(TFormPlacement* storage) {
  // storage_ itself is set by AddLink or RemoveLink; passing the current storage does nothing.
  if (storage_ == storage) return;
  if (storage_) storage_->RemoveLink(this);
  if (storage) storage->AddLink(this);
}

TCustomIniStore* TIniLink::GetIniObject() const { return storage_ ? storage_->GetIniFile() : nullptr; }

std::string TIniLink::GetRootSection() const {
  // Empty when there is no storage or its IniSection is empty; otherwise "Form1" gives "Form1\".
  if (!storage_ || storage_->IniSection.empty()) return {};
  return storage_->IniSection + "\\";
}

// --- TFormPlacement ---

TFormPlacement::TFormPlacement(IPlacementForm* form, QObject* parent)
    : QObject(parent), form_(form), minMaxInfo_(new TWinMinMaxInfo(this)) {
  // With a form, both state and position are saved by default.
  if (form_) options_ = TPlacementOptions(fpState | fpPosition);
}

TFormPlacement::~TFormPlacement() {
  // The store is dropped without Close. Links are detached by nulling their pointer, so their own
  // destructors do not call RemoveLink here, and size limits are cleared if they were applied.
  ini_.reset();
  for (TIniLink* link : links_) link->storage_ = nullptr;
  links_.clear();
  if (hookAttached_ && form_) form_->ApplySizeLimits({0, 0}, {0, 0});
}

void TFormPlacement::Guard(const std::function<void()>& work) { forms::Guarded("", work); }

void TFormPlacement::Loaded() {
  if (!form_) return;
  hooked_ = true;
  // Records whether the form had a maximize button, so UpdatePreventResize can give it back later.
  defMaximize_ = form_->HasMaximizeButton();
  if (preventResize_) UpdatePreventResize();
  CheckToggleHook();
}

void TFormPlacement::FormShow() {
  // Restores only after Loaded has run and only while active.
  if (hooked_ && active_) Guard([this] { RestoreFormPlacement(); });
}

void TFormPlacement::FormCloseQuery(bool canClose) {
  // Saves only when closing is allowed and the window still exists.
  if (hooked_ && canClose && active_ && form_ && form_->HasWindow()) Guard([this] { SaveFormPlacement(); });
}

void TFormPlacement::FormDestroy() {
  // Skips the save when one already happened since the last restore. destroying_ stays set only
  // during this save, so its "Visible" value is written as true.
  if (!hooked_ || !active_ || saved_) return;
  destroying_ = true;
  Guard([this] { SaveFormPlacement(); });
  destroying_ = false;
}

std::string TFormPlacement::GetIniFileName() const {
  // An explicit IniFileName wins.
  if (!IniFileName.empty()) return IniFileName;
  // The application's default names: its company and title settings and its own INI name event.
  return useRegistry_ ? GetDefaultIniRegKey() : GetDefaultIniName();
}

std::string TFormPlacement::GetIniSection() const {
  // Order of choice: IniSection, then the form component's class name, then the owner window's
  // class name, a dot and objectName (for example "MainWindow.placement"), then objectName alone.
  if (!IniSection.empty()) return IniSection;
  if (form_ && form_->Component()) return form_->Component()->metaObject()->className();
  const QObject* owner = parent();
  const std::string name = objectName().toStdString();
  if (owner && owner->isWidgetType() && static_cast<const QWidget*>(owner)->isWindow())
    return std::string(owner->metaObject()->className()) + "." + name;
  return name;
}

void TFormPlacement::IniNeeded(bool readOnly) {
  // Creates a store only when none is open; an open store is reused by every read and write until
  // IniFree.
  if (ini_) return;
  // This system keeps one registry, the current user's: every root reaches it.
  if (useRegistry_)
    ini_ = std::make_unique<TRegIniFile>(GetIniFileName(), readOnly, RegistryStorePath);
  else
    ini_ = std::make_unique<TIniFile>(GetIniFileName());
}

void TFormPlacement::IniFree() {
  if (!ini_) return;
  // ini_ is emptied before Close, so even a throwing Close leaves no open store behind.
  std::unique_ptr<TCustomIniStore> ini = std::move(ini_);
  ini->Close();
}

std::string TFormPlacement::DoReadString(const std::string& section, const std::string& name, const std::string& def) {
  // During a save or restore, the open store is used. Otherwise a read-only store is opened for
  // this one read and closed after it; on a throw, the store is dropped without Close and the
  // exception passes on.
  if (ini_) return ini_->ReadString(section, name, def);
  IniNeeded(true);
  std::string text;
  try {
    text = ini_->ReadString(section, name, def);
  } catch (...) {
    ini_.reset();
    throw;
  }
  IniFree();
  return text;
}

void TFormPlacement::DoWriteString(const std::string& section, const std::string& name, const std::string& value) {
  // Same pattern as DoReadString, but with a writable store.
  if (ini_) {
    ini_->WriteString(section, name, value);
    return;
  }
  IniNeeded(false);
  try {
    ini_->WriteString(section, name, value);
  } catch (...) {
    ini_.reset();
    throw;
  }
  IniFree();
}

std::string TFormPlacement::ReadString(const std::string& name, const std::string& def) {
  return DoReadString(GetIniSection(), name, def);
}

void TFormPlacement::WriteString(const std::string& name, const std::string& value) {
  DoWriteString(GetIniSection(), name, value);
}

// A missing value reads as empty text, so StrToIntDef falls back to def.
int TFormPlacement::ReadInteger(const std::string& name, int def) { return StrToIntDef(ReadString(name, ""), def); }

void TFormPlacement::WriteInteger(const std::string& name, int value) { WriteString(name, std::to_string(value)); }

void TFormPlacement::EraseSections() {
  // Returns at once while a store is open. Otherwise it erases the section and every section that
  // continues with '.' or '\', so "Form1" erases "Form1", "Form1.Grid" and "Form1\Cols" but not
  // "Form12".
  if (ini_) return;
  IniNeeded(false);
  try {
    const std::string section = GetIniSection();
    for (const std::string& name : ini_->ReadSections()) {
      const bool under = name.size() > section.size() && name.compare(0, section.size(), section) == 0 &&
                         (name[section.size()] == '.' || name[section.size()] == '\\');
      if (name == section || under) ini_->EraseSection(name);
    }
  } catch (...) {
    ini_.reset();
    throw;
  }
  IniFree();
}

void TFormPlacement::AddLink(TIniLink* link) {
  // A link is never listed twice; storage_ is set either way.
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
  link->storage_ = this;
}

void TFormPlacement::RemoveLink(TIniLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->storage_ = nullptr;
}

void TFormPlacement::NotifyLinks(TPlacementOperation operation) {
  // Works on a copy, so a link may add or remove links during its own save or load.
  const std::vector<TIniLink*> links = links_;
  for (TIniLink* link : links)
    operation == poSave ? link->SaveToIni() : link->LoadFromIni();
}

void TFormPlacement::SaveFormPlacement() {
  // While active, saving waits until a restore has happened, so stored values are not overwritten
  // before they have been read.
  if (!restored_ && active_) return;
  IniNeeded(false);
  try {
    // RestoreFormPlacement compares this version with version_ before applying anything.
    ini_->WriteInteger(GetIniSection(), "FormVersion", version_);
    SavePlacement();
    Save();
    // saved_ stops FormDestroy from saving a second time.
    saved_ = true;
  } catch (...) {
    // What was written so far still reaches the store.
    try {
      IniFree();
    } catch (...) {
    }
    throw;
  }
  IniFree();
}

void TFormPlacement::SavePlacement() {
  const std::string section = GetIniSection();
  if (form_ && (options_ & (fpState | fpPosition))) {
    WriteFormPlacement(*form_, *ini_, section);
    // Only the save made from FormDestroy writes true here.
    ini_->WriteBool(section, "Visible", destroying_);
  }
  if ((options_ & fpActiveControl) && form_ && form_->ActiveControl())
    ini_->WriteString(section, "ActiveControl", form_->ActiveControl()->objectName().toStdString());
  // Links save after the form values, into the same open store.
  NotifyLinks(poSave);
}

void TFormPlacement::RestoreFormPlacement() {
  // Clearing saved_ lets FormDestroy save again after this restore.
  saved_ = false;
  IniNeeded(true);
  try {
    const std::string section = GetIniSection();
    // A stored version below version_ skips all restoring; a missing key reads 0. restored_ is
    // still set below, so later saves are allowed.
    if (ini_->ReadInteger(section, "FormVersion", 0) >= version_) {
      RestorePlacement();
      restored_ = true;
      Restore();
      if ((options_ & fpActiveControl) && form_) {
        const std::string name = ini_ ? ini_->ReadString(section, "ActiveControl", "") : std::string();
        // When no control matches the stored name, the focus stays as it is.
        if (QObject* control = FindComponent(form_->Component(), name)) form_->SetActiveControl(control);
      }
    }
    restored_ = true;
  } catch (...) {
    ini_.reset();
    throw;
  }
  IniFree();
  // Runs after the store is closed, and re-applies the maximized position from the frame size.
  UpdatePlacement();
}

void TFormPlacement::RestorePlacement() {
  if (form_)
    ReadFormPlacement(*form_, *ini_, GetIniSection(), options_.testFlag(fpState), options_.testFlag(fpPosition));
  NotifyLinks(poRestore);
}

void TFormPlacement::UpdatePlacement() {
  // Does nothing while resizing is prevented or min/max limits are set.
  if (!form_ || !form_->HasWindow() || preventResize_ || !minMaxInfo_->DefaultMinMaxInfo()) return;
  TWindowPlacement p = form_->GetPlacement();
  if (!form_->IsWindowVisible()) p.showCmd = SW_HIDE;
  const QSize frame = form_->FrameSize(form_->BorderStyle());
  // For example, a sizeable border with frame (4,4) gives a maximized position of (-4,-4).
  p.ptMaxPosition = QPoint(-frame.width(), -frame.height());
  form_->SetPlacement(p);
}

void TFormPlacement::MinMaxInfoModified() {
  UpdatePlacement();
  CheckToggleHook();
}

void TFormPlacement::SetPreventResize(bool value) {
  // Does nothing without a form or when the value does not change.
  if (!form_ || value == preventResize_) return;
  preventResize_ = value;
  UpdatePlacement();
  UpdatePreventResize();
}

void TFormPlacement::UpdatePreventResize() {
  if (!form_) return;
  // While preventing resizing, the current maximize button is remembered so it can come back when
  // prevention ends.
  if (preventResize_) defMaximize_ = form_->HasMaximizeButton();
  const bool active = active_;
  // FormShow, FormCloseQuery and FormDestroy check active_, so while the button is toggled none of
  // them saves or restores.
  active_ = false;
  // The button is off when resizing is prevented, when the form had none, or for a dialog border.
  const bool off = preventResize_ || !defMaximize_ || form_->BorderStyle() == TFormBorderStyle::bsDialog;
  form_->SetMaximizeButton(!off);
  active_ = active;
  CheckToggleHook();
}

void TFormPlacement::CheckToggleHook() {
  if (!form_) return;
  // Preventing resizing fixes both limits to the current size; otherwise non-default min/max info
  // sets the limits, and with neither, limits applied earlier are removed.
  const bool attach = preventResize_ || !minMaxInfo_->DefaultMinMaxInfo();
  if (attach) {
    if (preventResize_) {
      const QSize size = form_->Bounds().size();
      form_->ApplySizeLimits(size, size);
    } else {
      form_->ApplySizeLimits({minMaxInfo_->MinTrackWidth(), minMaxInfo_->MinTrackHeight()},
                             {minMaxInfo_->MaxTrackWidth(), minMaxInfo_->MaxTrackHeight()});
    }
  } else if (hookAttached_) {
    form_->ApplySizeLimits({0, 0}, {0, 0});
  }
  // hookAttached_ remembers whether limits are applied, so a later call or the destructor can
  // clear them.
  hookAttached_ = attach;
}

// --- stored values ---

void TStoredValue::SetName(const std::string& name) {
  // IndexOf compares without case, so "Width" clashes with "width"; renaming an item to its own
  // name is allowed, and on a throw the name stays unchanged.
  const int i = owner_->IndexOf(name);
  if (i >= 0 && &owner_->Items(i) != this) throw platform::Exception("String list does not allow duplicates");
  name_ = name;
}

void TStoredValue::Assign(const TStoredValue& source) {
  // An invalid source value clears this value instead of being copied.
  if (source.Value.isValid()) Value = source.Value;
  else Clear();
  name_ = source.name_;
  KeyString = source.KeyString;
}

void TStoredValue::Save() {
  // OnSave gets a copy, so it can change what is written without touching Value.
  QVariant value = Value;
  if (OnSave) OnSave(*this, value);
  std::string text = value.toString().toStdString();
  if (!KeyString.empty()) text = XorEncode(KeyString, text);
  owner_->Storage()->WriteString(name_, text);
}

void TStoredValue::Restore() {
  std::string def = Value.toString().toStdString();
  // The default is put in the same encoded form as stored text, because the result goes through
  // XorDecode either way.
  if (!KeyString.empty()) def = XorEncode(KeyString, def);
  std::string text = owner_->Storage()->ReadString(name_, def);
  if (!KeyString.empty()) text = XorDecode(KeyString, text);
  // The restored value is always a string QVariant until OnRestore changes it.
  QVariant value(QString::fromStdString(text));
  if (OnRestore) OnRestore(*this, value);
  Value = value;
}

TStoredValue& TStoredValues::Add() {
  // Items are held by unique_ptr, so an item's address stays the same when the vector grows.
  items_.push_back(std::unique_ptr<TStoredValue>(new TStoredValue(this)));
  return *items_.back();
}

int TStoredValues::IndexOf(const std::string& name) const {
  // Linear search without case; returns the first match, or -1 if there is none.
  const QString wanted = QString::fromStdString(name);
  for (size_t i = 0; i < items_.size(); ++i)
    if (QString::fromStdString(items_[i]->name_).compare(wanted, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

TStoredValue* TStoredValues::GetValue(const std::string& name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

void TStoredValues::SetValue(const std::string& name, const TStoredValue& value) {
  // An absent name is ignored, and no item is created, unlike in SetStoredValue.
  if (TStoredValue* item = GetValue(name)) item->Assign(value);
}

QVariant TStoredValues::GetStoredValue(const std::string& name) const {
  const int i = IndexOf(name);
  // Returns an invalid QVariant when the name is absent.
  return i < 0 ? QVariant() : items_[static_cast<size_t>(i)]->Value;
}

void TStoredValues::SetStoredValue(const std::string& name, const QVariant& value) {
  TStoredValue* item = GetValue(name);
  if (!item) {
    item = &Add();
    // name_ is set directly, with no duplicate check, because the name was just found to be
    // absent.
    item->name_ = name;
  }
  item->Value = value;
}

void TStoredValues::SaveValues() {
  for (auto& item : items_) item->Save();
}

void TStoredValues::RestoreValues() {
  for (auto& item : items_) item->Restore();
}

// --- TFormStorage ---

TFormStorage::TFormStorage(IPlacementForm* form, QObject* parent) : TFormPlacement(form, parent), storedValues_(this) {}

TFormStorage::~TFormStorage() {
  // Disconnected so that a later destroyed signal cannot reach this object's list.
  for (const auto& c : watches_) QObject::disconnect(c);
}

void TFormStorage::SetStoredProps(const std::vector<std::string>& entries) {
  storedProps_.clear();
  // Entries start without objects; Bind links them now if Loaded has run, otherwise Loaded does
  // it.
  for (const std::string& e : entries) storedProps_.push_back({e, nullptr});
  if (loaded_) Bind();
}

void TFormStorage::Loaded() {
  TFormPlacement::Loaded();
  loaded_ = true;
  Bind();
}

void TFormStorage::Bind() {
  // The owner is the form's component, or the parent when there is no form.
  QObject* owner = GetForm() ? GetForm()->Component() : parent();
  UpdateStoredList(owner, &storedProps_, true);
  // Old connections are removed first, so rebinding does not stack duplicate handlers.
  for (const auto& c : watches_) QObject::disconnect(c);
  watches_.clear();
  // A component that goes takes its entries with it.
  for (const TStoredItem& item : storedProps_)
    watches_.push_back(QObject::connect(item.object, &QObject::destroyed, this, [this](QObject* gone) {
      // Removes every entry bound to the destroyed object.
      storedProps_.erase(std::remove_if(storedProps_.begin(), storedProps_.end(),
                                        [gone](const TStoredItem& i) { return i.object == gone; }),
                         storedProps_.end());
    }));
}

void TFormStorage::SavePlacement() {
  // The base placement, active control and links come first, then properties, then values, all in
  // the store SaveFormPlacement opened.
  TFormPlacement::SavePlacement();
  SaveProperties();
  storedValues_.SaveValues();
}

void TFormStorage::RestorePlacement() {
  TFormPlacement::RestorePlacement();
  SetRestoredFlag();
  try {
    RestoreProperties();
  } catch (...) {
    // A damaged store leaves the properties as they were.
  }
  // Stored values are restored even when restoring the properties failed.
  storedValues_.RestoreValues();
}

void TFormStorage::SaveProperties() {
  TPropsStorage storage;
  storage.Section = GetIniSection();
  storage.OnWriteString = [this](const std::string& s, const std::string& n, const std::string& v) {
    // Goes through DoWriteString, so it reuses the open store.
    DoWriteString(s, n, v);
  };
  storage.OnEraseSection = [this](const std::string& s) {
    // Erases a section only while a store is open.
    if (GetIniFile()) GetIniFile()->EraseSection(s);
  };
  QObject* owner = GetForm() ? GetForm()->Component() : parent();
  storage.StoreObjectsProps(owner, storedProps_);
}

void TFormStorage::RestoreProperties() {
  TPropsStorage storage;
  storage.Section = GetIniSection();
  storage.OnReadString = [this](const std::string& s, const std::string& n, const std::string& d) {
    // Goes through DoReadString, so it reuses the store RestoreFormPlacement opened.
    return DoReadString(s, n, d);
  };
  QObject* owner = GetForm() ? GetForm()->Component() : parent();
  storage.LoadObjectsProps(owner, storedProps_);
}

}  // namespace controls
