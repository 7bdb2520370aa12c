// Routines for the application as a whole: the default names of a component's store and section, one value
// read or written in either kind of store, forms found, made and shown by class, line breaks coded for
// INI files, the open MDI children and a grid's column widths saved and restored, a unique file name in a
// folder, and a message to every form.
//
// Components are QObjects: a form is a top-level widget, a control a widget inside one, a component's name
// its object name and its class its meta-object's class name. Form classes are made through a
// TFormClass, and classes are found by name in the registry of form classes (RegisterFormClass), the
// counterpart of the platform's class registry.
#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "controls/ZxIniStore.h"

class QWidget;
class QTableView;

namespace controls {

// --- default names ---

extern std::function<std::string()> OnGetDefaultIniName;
extern std::string DefCompanyName;
extern bool RegUseAppTitle;

std::string GetDefaultSection(const QObject* component);
std::string GetDefaultIniName();
std::string GetDefaultIniRegKey();
// The store and section of a control: the store name of the first form placement among the components of
// its form, else the default key or INI name by the registry flag; the section is its default section.
void GetDefaultIniData(const QObject* control, std::string& iniFileName, std::string& section, bool useRegistry);

// --- one value in either store (anything that is neither reads as the default and ignores writes) ---

std::string IniReadString(TCustomIniStore* ini, const std::string& section, const std::string& ident,
                          const std::string& def);
void IniWriteString(TCustomIniStore* ini, const std::string& section, const std::string& ident,
                    const std::string& value);
int IniReadInteger(TCustomIniStore* ini, const std::string& section, const std::string& ident, int def);
void IniWriteInteger(TCustomIniStore* ini, const std::string& section, const std::string& ident, int value);
bool IniReadBool(TCustomIniStore* ini, const std::string& section, const std::string& ident, bool def);
void IniWriteBool(TCustomIniStore* ini, const std::string& section, const std::string& ident, bool value);
void IniEraseSection(TCustomIniStore* ini, const std::string& section);
void IniDeleteKey(TCustomIniStore* ini, const std::string& section, const std::string& ident);
void IniReadSections(TCustomIniStore* ini, std::vector<std::string>& strings);

// --- forms ---

// A form class: its meta-object and how the application makes one.
struct TFormClass {
  const QMetaObject* meta = nullptr;
  std::function<QWidget*()> create;
};
// Enters a form class under its class name, so that stored MDI children can be made again by name.
void RegisterFormClass(const TFormClass& formClass);
const TFormClass* FindFormClass(const std::string& className);

QWidget* FindForm(const QMetaObject* formClass);
QWidget* FindShowForm(const TFormClass& formClass, const std::string& caption);
// Makes the form, shows it modally, frees it; true when it was accepted (OK or Yes).
bool ShowDialog(const TFormClass& formClass);
// A form that is no QDialog keeps its modal result in this property; setting a result on a form shown
// modally closes it.
inline constexpr const char* kModalResultProperty = "ModalResult";
int FormModalResult(const QWidget* form);
void SetFormModalResult(QWidget* form, int result);
// Shows the form modally and waits until it is closed: its modal result (a QDialog's exec result; for
// another form the result set on it, or mrCancel when it was closed without one).
int ShowModalForm(QWidget* form);
QWidget* InstantiateForm(const TFormClass& formClass, QWidget*& reference);

// --- texts for INI files ---

// Line breaks (CR LF, LF CR, CR, LF) as "\n"; the way back gives CR LF. Texts longer than 4096 characters
// raise "Line too long".
std::string StrToIniStr(const std::string& str);
std::string IniStrToStr(const std::string& str);

// --- MDI children and grids ---

// The form must hold an MDI area (EInvalidOperation "Cannot create form. No MDI forms are currently
// active" otherwise). Saving writes the children's class names into "MDI Children"; restoring makes or
// shows them again, the last stored first.
void SaveMDIChildren(QWidget* mainForm, TCustomIniStore& ini);
void RestoreMDIChildren(QWidget* mainForm, TCustomIniStore& ini);
inline void SaveMDIChildrenReg(QWidget* mainForm, TCustomIniStore& ini) { SaveMDIChildren(mainForm, ini); }
inline void RestoreMDIChildrenReg(QWidget* mainForm, TCustomIniStore& ini) { RestoreMDIChildren(mainForm, ini); }
void SaveGridLayout(QTableView* grid, TCustomIniStore& ini);
void RestoreGridLayout(QTableView* grid, TCustomIniStore& ini);
inline void SaveGridLayoutReg(QTableView* grid, TCustomIniStore& ini) { SaveGridLayout(grid, ini); }
inline void RestoreGridLayoutReg(QTableView* grid, TCustomIniStore& ini) { RestoreGridLayout(grid, ini); }

// An operation the form does not support.
class EInvalidOperation : public platform::Exception {
public:
  using Exception::Exception;
};

// --- other ---

// The first name of the pattern ("w_%d.wav") with 0, 1, 2 ... that is no file in the folder; empty when
// every number is taken.
std::string GetUniqueFileNameInDir(const std::string& path, const std::string& fileNameMask);

// The message a form receives from AppBroadcast, as a Qt event sent to it.
class TBroadcastEvent : public QEvent {
public:
  TBroadcastEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  static QEvent::Type EventType();
  uint32_t Msg;
  uintptr_t WParam;
  intptr_t LParam;
};
// Sends the message to every form, in the order of the application's top-level windows.
void AppBroadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam);

}  // namespace controls
