// Form placement storage. A form that holds a TFormStorage remembers between runs where its window was,
// how it was shown, and the values of a chosen list of published properties of its components
// ("OpenDialog.FileName"). The form calls the storage's three hooks from its own events: FormShow before
// its own show work (the stored data is read back and applied, and OnRestorePlacement fired), FormCloseQuery
// after its own close query (the data is written when closing is allowed) and FormDestroy first thing when
// it is destroyed (the data is written when no permitted close has done so since the last show).
//
// The store is the registry of the current user handled as an INI-like file (TRegIniFile, the default of
// the program's storages) or an INI file (TIniFile). A save writes into the storage's section, in order:
// "FormVersion"; with fpState or fpPosition in Options "Flags", "ShowCmd", "PixelsPerInch",
// "MinMaxPos(<w>x<h>)", "MinMaxPos", "NormPos(<w>x<h>)", "NormPos" and "Visible"; with fpActiveControl
// "ActiveControl"; then the stored properties (ZxPropStorage.h) and the stored values. A restore applies
// nothing when the stored "FormVersion" is missing or below Version.
//
// The window itself is reached through IPlacementForm, so that the placement logic does not depend on
// one windowing system; TQtPlacementForm serves a QWidget.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ShowCommands.h"
#include "controls/ZxIniStore.h"
#include "controls/Zxstrutils.h"
#include "controls/ZxPropStorage.h"

class QWidget;

namespace controls {

// --- the window ---

struct TWindowPlacement {
  unsigned flags = 0;
  int showCmd = 1;  // 0 hidden, 1 normal, 2 minimized, 3 maximized (and the others of the show commands)
  QPoint ptMinPosition{-1, -1};
  QPoint ptMaxPosition{-1, -1};
  // left, top, right, bottom
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr unsigned WPF_SETMINPOSITION = 1;

enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// What the storage needs of a form and of the screen.
class IPlacementForm {
public:
  virtual ~IPlacementForm() = default;
  // The form as the owner of its components.
  virtual QObject* Component() const = 0;
  virtual bool HasWindow() const = 0;
  virtual bool IsWindowVisible() const = 0;
  virtual TWindowPlacement GetPlacement() const = 0;
  virtual void SetPlacement(const TWindowPlacement& placement) = 0;
  virtual bool IsMainForm() const = 0;
  virtual bool MainFormExists() const = 0;
  virtual bool ApplicationIconic() const = 0;
  // Posts the system command that minimizes the application.
  virtual void PostApplicationMinimize() = 0;
  virtual TFormStyle FormStyle() const = 0;
  virtual TFormBorderStyle BorderStyle() const = 0;
  virtual TPosition Position() const = 0;
  virtual void SetPosition(TPosition position) = 0;
  virtual bool HasMaximizeButton() const = 0;
  virtual void SetMaximizeButton(bool on) = 0;
  // Left, top, width, height.
  virtual QRect Bounds() const = 0;
  virtual TWindowState WindowState() const = 0;
  // The state field alone (it takes effect when the window is shown).
  virtual void SetWindowStateField(TWindowState state) = 0;
  virtual void SetWindowState(TWindowState state) = 0;
  virtual void Update() = 0;
  virtual QObject* ActiveControl() const = 0;
  // Makes the control the active one when it is a windowed control that can take the focus.
  virtual bool SetActiveControl(QObject* control) = 0;
  // The limits of WM_GETMINMAXINFO: fixed track size when preventing resize, else the limits set.
  virtual void ApplySizeLimits(QSize minTrack, QSize maxTrack) = 0;
  virtual int ScreenPixelsPerInch() const = 0;
  virtual QSize ScreenSize() const = 0;
  // The window frame's size for a border style (thin border, sizing frame, dialog frame, none).
  virtual QSize FrameSize(TFormBorderStyle style) const = 0;
};

// A QWidget as a form. Qt keeps no minimized or maximized positions: those of the last SetPlacement are
// kept here and given back (-1, -1 before).
class TQtPlacementForm : public IPlacementForm {
public:
  TQtPlacementForm(QWidget* widget, bool isMainForm, TFormStyle style = TFormStyle::fsNormal,
                   TFormBorderStyle border = TFormBorderStyle::bsSizeable);
  QObject* Component() const override;
  bool HasWindow() const override;
  bool IsWindowVisible() const override;
  TWindowPlacement GetPlacement() const override;
  void SetPlacement(const TWindowPlacement& placement) override;
  bool IsMainForm() const override { return isMainForm_; }
  bool MainFormExists() const override { return true; }
  bool ApplicationIconic() const override;
  void PostApplicationMinimize() override;
  TFormStyle FormStyle() const override { return style_; }
  TFormBorderStyle BorderStyle() const override { return border_; }
  TPosition Position() const override { return position_; }
  void SetPosition(TPosition position) override { position_ = position; }
  bool HasMaximizeButton() const override;
  void SetMaximizeButton(bool on) override;
  QRect Bounds() const override;
  TWindowState WindowState() const override;
  void SetWindowStateField(TWindowState state) override;
  void SetWindowState(TWindowState state) override;
  void Update() override;
  QObject* ActiveControl() const override;
  bool SetActiveControl(QObject* control) override;
  void ApplySizeLimits(QSize minTrack, QSize maxTrack) override;
  int ScreenPixelsPerInch() const override;
  QSize ScreenSize() const override;
  QSize FrameSize(TFormBorderStyle style) const override;

private:
  QPointer<QWidget> widget_;
  bool isMainForm_;
  TFormStyle style_;
  TFormBorderStyle border_;
  TPosition position_ = TPosition::poDesigned;
  QPoint minPos_{-1, -1}, maxPos_{-1, -1};
};

// Writes "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos(<w>x<h>)", "MinMaxPos", "NormPos(<w>x<h>)" and
// "NormPos" of the form into the section of an open store.
void WriteFormPlacement(IPlacementForm& form, TCustomIniStore& store, const std::string& section);
// Reads them back and applies what LoadState and LoadPosition ask for.
void ReadFormPlacement(IPlacementForm& form, TCustomIniStore& store, const std::string& section, bool loadState,
                       bool loadPosition);

// One form's placement in a store of its own: the store is opened on the name (the registry with full
// access, or an INI file), the form's class name is the section, state and position are written or read
// (both), and the store is closed. storePath: the registry file (empty: the current user's).
void SaveFormPlacement(IPlacementForm& form, const std::string& storeName, bool useRegistry,
                       const std::string& storePath = {});
void RestoreFormPlacement(IPlacementForm& form, const std::string& storeName, bool useRegistry,
                          const std::string& storePath = {});

// "MinMaxPos(1024x768)": the name with the screen-size suffix.
std::string ScreenSizeName(const std::string& name, QSize screen);


// --- the components ---

class TFormPlacement;

// The size limits of a form's window; 0 means that the limit is not set.
class TWinMinMaxInfo : public TPersistent {
  Q_OBJECT
  Q_PROPERTY(int MaxPosLeft READ MaxPosLeft WRITE SetMaxPosLeft)
  Q_PROPERTY(int MaxPosTop READ MaxPosTop WRITE SetMaxPosTop)
  Q_PROPERTY(int MaxSizeHeight READ MaxSizeHeight WRITE SetMaxSizeHeight)
  Q_PROPERTY(int MaxSizeWidth READ MaxSizeWidth WRITE SetMaxSizeWidth)
  Q_PROPERTY(int MaxTrackHeight READ MaxTrackHeight WRITE SetMaxTrackHeight)
  Q_PROPERTY(int MaxTrackWidth READ MaxTrackWidth WRITE SetMaxTrackWidth)
  Q_PROPERTY(int MinTrackHeight READ MinTrackHeight WRITE SetMinTrackHeight)
  Q_PROPERTY(int MinTrackWidth READ MinTrackWidth WRITE SetMinTrackWidth)
public:
  explicit TWinMinMaxInfo(TFormPlacement* owner);
  int Get(int index) const { return fields_[index]; }
  void Set(int index, int value);
  int MaxPosLeft() const { return fields_[0]; }
  int MaxPosTop() const { return fields_[1]; }
  int MaxSizeHeight() const { return fields_[2]; }
  int MaxSizeWidth() const { return fields_[3]; }
  int MaxTrackHeight() const { return fields_[4]; }
  int MaxTrackWidth() const { return fields_[5]; }
  int MinTrackHeight() const { return fields_[6]; }
  int MinTrackWidth() const { return fields_[7]; }
  void SetMaxPosLeft(int v) { Set(0, v); }
  void SetMaxPosTop(int v) { Set(1, v); }
  void SetMaxSizeHeight(int v) { Set(2, v); }
  void SetMaxSizeWidth(int v) { Set(3, v); }
  void SetMaxTrackHeight(int v) { Set(4, v); }
  void SetMaxTrackWidth(int v) { Set(5, v); }
  void SetMinTrackHeight(int v) { Set(6, v); }
  void SetMinTrackWidth(int v) { Set(7, v); }
  // Copies all eight and tells the owner once.
  void Assign(const TWinMinMaxInfo& source);
  bool DefaultMinMaxInfo() const;

private:
  TFormPlacement* owner_;
  int fields_[8] = {};
};

// Takes part in the saves and restores of a storage.
class TIniLink {
public:
  TIniLink() = default;
  virtual ~TIniLink();
  TIniLink(const TIniLink&) = delete;
  TIniLink& operator=(const TIniLink&) = delete;

  std::function<void(TIniLink&)> OnSave;
  std::function<void(TIniLink&)> OnLoad;
  virtual void SaveToIni() { if (OnSave) OnSave(*this); }
  virtual void LoadFromIni() { if (OnLoad) OnLoad(*this); }

  TFormPlacement* Storage() const { return storage_; }
  void SetStorage(TFormPlacement* storage);
  // The storage's open store, or null.
  TCustomIniStore* GetIniObject() const;
  // The storage's IniSection as set followed by "\", or empty.
  std::string GetRootSection() const;

private:
  friend class TFormPlacement;
  TFormPlacement* storage_ = nullptr;
};

class TFormPlacement : public QObject {
  Q_OBJECT
public:
  enum TPlacementOption { fpState = 1, fpPosition = 2, fpActiveControl = 4 };
  Q_DECLARE_FLAGS(TPlacementOptions, TPlacementOption)
  Q_FLAG(TPlacementOptions)
  enum TPlacementRegRoot { prCurrentUser, prLocalMachine, prCurrentConfig, prClassesRoot, prUsers, prDynData };
  Q_ENUM(TPlacementRegRoot)
  enum TPlacementOperation { poSave, poRestore };

private:
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(QString IniFileName READ IniFileNameQ WRITE SetIniFileNameQ)
  Q_PROPERTY(QString IniSection READ IniSectionQ WRITE SetIniSectionQ)
  Q_PROPERTY(controls::TWinMinMaxInfo* MinMaxInfo READ MinMaxInfo)
  Q_PROPERTY(TPlacementOptions Options READ Options WRITE SetOptions)
  Q_PROPERTY(bool PreventResize READ PreventResize WRITE SetPreventResize)
  Q_PROPERTY(TPlacementRegRoot RegistryRoot READ RegistryRoot WRITE SetRegistryRoot)
  Q_PROPERTY(bool UseRegistry READ UseRegistry WRITE SetUseRegistry)
  Q_PROPERTY(int Version READ Version WRITE SetVersion)

public:
  // form: the owner form (null for a storage owned by something else: Options then start empty).
  explicit TFormPlacement(IPlacementForm* form, QObject* parent = nullptr);
  ~TFormPlacement() override;

  bool Active() const { return active_; }
  void SetActive(bool v) { active_ = v; }
  std::string IniFileName;
  std::string IniSection;
  QString IniFileNameQ() const { return QString::fromStdString(IniFileName); }
  void SetIniFileNameQ(const QString& v) { IniFileName = v.toStdString(); }
  QString IniSectionQ() const { return QString::fromStdString(IniSection); }
  void SetIniSectionQ(const QString& v) { IniSection = v.toStdString(); }
  TWinMinMaxInfo* MinMaxInfo() const { return minMaxInfo_; }
  TPlacementOptions Options() const { return options_; }
  void SetOptions(TPlacementOptions v) { options_ = v; }
  bool PreventResize() const { return preventResize_; }
  void SetPreventResize(bool v);
  TPlacementRegRoot RegistryRoot() const { return regRoot_; }
  void SetRegistryRoot(TPlacementRegRoot v) { regRoot_ = v; }
  bool UseRegistry() const { return useRegistry_; }
  void SetUseRegistry(bool v) { useRegistry_ = v; }
  int Version() const { return version_; }
  void SetVersion(int v) { version_ = v; }

  // The registry store file (empty: the current user's registry).
  std::string RegistryStorePath;

  std::function<void(TFormPlacement&)> OnSavePlacement;
  std::function<void(TFormPlacement&)> OnRestorePlacement;
  // The form's hooks (see the top of this file). FormCloseQuery is given the form's own answer. An exception
  // inside a hook goes to the application's handler (forms::Guarded, which shows it) and the hook returns.
  void FormShow();
  void FormCloseQuery(bool canClose);
  void FormDestroy();
  // The hooks are installed (the storage was loaded with its form); a storage made at run time is not.
  virtual void Loaded();

  void SaveFormPlacement();
  void RestoreFormPlacement();
  std::string ReadString(const std::string& name, const std::string& def);
  void WriteString(const std::string& name, const std::string& value);
  int ReadInteger(const std::string& name, int def);
  void WriteInteger(const std::string& name, int value);
  virtual std::string DoReadString(const std::string& section, const std::string& name, const std::string& def);
  virtual void DoWriteString(const std::string& section, const std::string& name, const std::string& value);
  // Erases the section and every section named after it with "." or "\" and more.
  void EraseSections();

  TCustomIniStore* GetIniFile() const { return ini_.get(); }
  std::string GetIniFileName() const;
  std::string GetIniSection() const;
  IPlacementForm* GetForm() const { return form_; }

  void AddLink(TIniLink* link);
  void RemoveLink(TIniLink* link);
  void NotifyLinks(TPlacementOperation operation);
  void MinMaxInfoModified();
  // Sets the maximized position to minus the frame size (when no limits and no resize prevention).
  void UpdatePlacement();

  bool IsRestored() const { return restored_; }
  bool IsSaved() const { return saved_; }
  bool HooksInstalled() const { return hooked_; }

protected:
  virtual void SavePlacement();
  virtual void RestorePlacement();
  virtual void Save() { if (OnSavePlacement) OnSavePlacement(*this); }
  virtual void Restore() { if (OnRestorePlacement) OnRestorePlacement(*this); }
  void IniNeeded(bool readOnly);
  void IniFree();
  void SetRestoredFlag() { restored_ = true; }

private:
  void UpdatePreventResize();
  void CheckToggleHook();
  void Guard(const std::function<void()>& work);

  IPlacementForm* form_;
  bool active_ = true;
  std::unique_ptr<TCustomIniStore> ini_;
  bool useRegistry_ = false;
  TPlacementRegRoot regRoot_ = prCurrentUser;
  std::vector<TIniLink*> links_;
  TPlacementOptions options_;
  int version_ = 0;
  bool saved_ = false;
  bool restored_ = false;
  bool destroying_ = false;
  bool preventResize_ = false;
  TWinMinMaxInfo* minMaxInfo_;
  bool defMaximize_ = true;
  bool hooked_ = false;
  bool hookAttached_ = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFormPlacement::TPlacementOptions)

class TFormStorage;

// A named free value of a storage, stored as text under its name (scrambled with KeyString when set).
class TStoredValue {
public:
  std::string Name() const { return name_; }
  // Raises platform::Exception "String list does not allow duplicates" when another value has the name.
  void SetName(const std::string& name);
  std::string DisplayName() const { return name_.empty() ? "TStoredValue" : name_; }
  QVariant Value;
  std::string KeyString;
  std::function<void(TStoredValue&, QVariant&)> OnSave;
  std::function<void(TStoredValue&, QVariant&)> OnRestore;
  void Clear() { Value = QVariant(); }
  bool IsValueStored() const { return Value.isValid(); }
  void Assign(const TStoredValue& source);
  virtual void Save();
  virtual void Restore();
  virtual ~TStoredValue() = default;

private:
  friend class TStoredValues;
  explicit TStoredValue(class TStoredValues* owner) : owner_(owner) {}
  TStoredValues* owner_;
  std::string name_;
};

class TStoredValues {
public:
  explicit TStoredValues(TFormPlacement* storage) : storage_(storage) {}
  TFormPlacement* Storage() const { return storage_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TStoredValue& Items(int i) { return *items_[static_cast<size_t>(i)]; }
  TStoredValue& Add();
  // Without regard to case; -1 when no item has the name.
  int IndexOf(const std::string& name) const;
  TStoredValue* GetValue(const std::string& name);
  void SetValue(const std::string& name, const TStoredValue& value);
  // Null (an invalid variant) when there is no such item.
  QVariant GetStoredValue(const std::string& name) const;
  void SetStoredValue(const std::string& name, const QVariant& value);
  virtual void SaveValues();
  virtual void RestoreValues();
  virtual ~TStoredValues() = default;

private:
  TFormPlacement* storage_;
  std::vector<std::unique_ptr<TStoredValue>> items_;
};

class TFormStorage : public TFormPlacement {
  Q_OBJECT
public:
  explicit TFormStorage(IPlacementForm* form, QObject* parent = nullptr);
  ~TFormStorage() override;

  // "Component.Property" entries; bound to the form's components by Loaded (or SetStoredProps after it).
  const TStoredList& StoredProps() const { return storedProps_; }
  void SetStoredProps(const std::vector<std::string>& entries);
  TStoredValues& StoredValues() { return storedValues_; }
  QVariant GetStoredValue(const std::string& name) const { return storedValues_.GetStoredValue(name); }
  void SetStoredValue(const std::string& name, const QVariant& v) { storedValues_.SetStoredValue(name, v); }

  void Loaded() override;

protected:
  void SavePlacement() override;
  void RestorePlacement() override;
  virtual void SaveProperties();
  virtual void RestoreProperties();

private:
  void Bind();
  TStoredList storedProps_;
  TStoredValues storedValues_;
  std::vector<QMetaObject::Connection> watches_;
  bool loaded_ = false;
};

}  // namespace controls
