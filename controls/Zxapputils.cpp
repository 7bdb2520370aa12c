/*
 * Gathers helpers for a forms application. They name the default INI file, registry key and
 * sections, forward single values to an INI store that may be null, keep a registry of form
 * classes by class name, and find, show or run forms modally. INI texts are escaped and restored,
 * and the set of MDI children and grid column widths are saved to and restored from a store. Forms
 * are searched through the top-level widgets and the sub-windows of their MDI areas. Event-sending
 * and unique-file-name helpers complete the file.
 */
#include "controls/Zxapputils.h"

#include <sys/stat.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>

#include "controls/FormUtils.h"
#include "controls/ZxFileUtil.h"
#include "controls/ZxPlacement.h"
#include "platform/forms/Application.h"
#include "platform/forms/ModalResult.h"

namespace controls {

// Replaces the default INI name when set.
std::function<std::string()> OnGetDefaultIniName;
// When set, this name is placed between "Software" and the program name in the registry key.
std::string DefCompanyName;
// Uses the application title instead of the program name in the registry key, when the title is
// not empty.
bool RegUseAppTitle = false;

namespace {

// Texts longer than this many bytes are refused by the INI text conversions.
constexpr size_t kMaxIniLine = 4096;
const char* const kMDIChildren = "MDI Children";

std::string ClassNameOf(const QObject* o) { return o->metaObject()->className(); }
std::string NameOf(const QObject* o) { return o->objectName().toStdString(); }

bool IsForm(const QObject* o) {
  // A form is any widget that is a window.
  const auto* w = qobject_cast<const QWidget*>(o);
  return w && w->isWindow();
}

std::string ExeFileName() {
  // Without an application object, the program's path is taken from /proc/self/exe.
  QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QFileInfo(path).fileName().toStdString();
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes, and a leading dot is kept: "app.bin" gives "app" and ".hidden"
  // stays.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::map<std::string, TFormClass>& FormClasses() {
  // Function-local static, so the registry exists before any class is registered.
  static std::map<std::string, TFormClass> classes;
  return classes;
}

QMdiArea* MdiAreaOf(QWidget* form) {
  if (!form) return nullptr;
  // The form may be the MDI area itself, or hold one anywhere among its children.
  if (auto* area = qobject_cast<QMdiArea*>(form)) return area;
  return form->findChild<QMdiArea*>();
}

QMdiArea* RequireMdi(QWidget* form) {
  QMdiArea* area = MdiAreaOf(form);
  // Saving or restoring MDI children requires an MDI area.
  if (!area) throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
  return area;
}

// The window a sub-window of the MDI area holds.
QWidget* ChildForm(QMdiSubWindow* sub) { return sub->widget() ? sub->widget() : sub; }

std::string ItemName(int i) {
  char buf[32];
  // 32 bytes hold "Item" followed by any int.
  std::snprintf(buf, sizeof buf, "Item%d", i);
  return buf;
}

}  // namespace

// --- default names ---

std::string GetDefaultSection(const QObject* component) {
  if (!component) return {};
  // A form's section is its class name. A control on a form is named after the form's class and
  // its own name, so a control "OkBtn" on a form of class "TMainForm" gives "TMainFormOkBtn".
  if (IsForm(component)) return ClassNameOf(component);
  if (const auto* control = qobject_cast<const QWidget*>(component)) {
    const QWidget* form = control->window();
    if (form && form != control) return ClassNameOf(form) + NameOf(control);
    return (control->parent() ? NameOf(control->parent()) : std::string()) + NameOf(control);
  }
  const QObject* owner = component->parent();
  // An object owned by a form gets "Class.name"; any other object gets its name alone.
  if (owner && IsForm(owner)) return ClassNameOf(owner) + "." + NameOf(component);
  return NameOf(component);
}

std::string GetDefaultIniName() {
  if (OnGetDefaultIniName) return OnGetDefaultIniName();
  return WithoutExtension(ExeFileName()) + ".INI";
}

std::string GetDefaultIniRegKey() {
  std::string result = RegUseAppTitle && !forms::Application().Title().empty() ? forms::Application().Title()
                                                                                : WithoutExtension(ExeFileName());
  // Example: company "X" and program "tool" give "Software\X\tool".
  if (!DefCompanyName.empty()) result = DefCompanyName + "\\" + result;
  return "Software\\" + result;
}

void GetDefaultIniData(const QObject* control, std::string& iniFileName, std::string& section, bool useRegistry) {
  iniFileName.clear();
  if (control) {
    const QObject* owner = control->parent();
    // A widget is looked up under its window; any other object is looked up under its parent.
    if (const auto* w = qobject_cast<const QWidget*>(control)) owner = w->window();
    if (owner && IsForm(owner)) {
      for (const QObject* child : owner->children()) {
        // The first form placement found among the form's direct children gives the file name.
        if (const auto* placement = qobject_cast<const TFormPlacement*>(child)) {
          iniFileName = placement->GetIniFileName();
          break;
        }
      }
    }
  }
  section = GetDefaultSection(control);
  // Without a placement, the default registry key or INI name is used.
  if (iniFileName.empty()) iniFileName = useRegistry ? GetDefaultIniRegKey() : GetDefaultIniName();
}

// --- one value ---

std::string IniReadString(TCustomIniStore* ini, const std::string& section, const std::string& ident,
                          const std::string& def) {
  // Each of these forwards to the store; with a null store, reads return the default and writes do
  // nothing.
  return ini ? ini->ReadString(section, ident, def) : def;
}

void IniWriteString(TCustomIniStore* ini, const std::string& section, const std::string& ident,
                    const std::string& value) {
  // An INI file wraps a quoted text in one more pair of double quotes itself (it drops a pair on reading).
  if (ini) ini->WriteString(section, ident, value);
}

int IniReadInteger(TCustomIniStore* ini, const std::string& section, const std::string& ident, int def) {
  return ini ? ini->ReadInteger(section, ident, def) : def;
}

void IniWriteInteger(TCustomIniStore* ini, const std::string& section, const std::string& ident, int value) {
  if (ini) ini->WriteInteger(section, ident, value);
}

bool IniReadBool(TCustomIniStore* ini, const std::string& section, const std::string& ident, bool def) {
  return ini ? ini->ReadBool(section, ident, def) : def;
}

void IniWriteBool(TCustomIniStore* ini, const std::string& section, const std::string& ident, bool value) {
  if (ini) ini->WriteBool(section, ident, value);
}

void IniEraseSection(TCustomIniStore* ini, const std::string& section) {
  if (ini) ini->EraseSection(section);
}

void IniDeleteKey(TCustomIniStore* ini, const std::string& section, const std::string& ident) {
  if (ini) ini->DeleteKey(section, ident);
}

void IniReadSections(TCustomIniStore* ini, std::vector<std::string>& strings) {
  if (ini) strings = ini->ReadSections();
}

// --- forms ---

void RegisterFormClass(const TFormClass& formClass) { FormClasses()[formClass.meta->className()] = formClass; }

const TFormClass* FindFormClass(const std::string& className) {
  auto it = FormClasses().find(className);
  return it == FormClasses().end() ? nullptr : &it->second;
}

namespace {

// The application's forms: its top-level windows and the windows of its MDI areas, in creation order.
std::vector<QWidget*> ScreenForms() {
  std::vector<QWidget*> forms;
  // Without a widget application there are no forms to list.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return forms;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    forms.push_back(w);
    for (QMdiArea* area : w->findChildren<QMdiArea*>())
      for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) forms.push_back(ChildForm(sub));
  }
  return forms;
}

}  // namespace

QWidget* FindForm(const QMetaObject* formClass) {
  for (QWidget* w : ScreenForms())
    if (w->metaObject()->inherits(formClass)) return w;
  return nullptr;
}

QWidget* FindShowForm(const TFormClass& formClass, const std::string& caption) {
  QWidget* found = nullptr;
  for (QWidget* w : ScreenForms()) {
    if (!w->metaObject()->inherits(formClass.meta)) continue;
    // An empty caption matches any form of the class; otherwise the window title must match
    // exactly.
    if (caption.empty() || w->windowTitle().toStdString() == caption) {
      found = w;
      break;
    }
  }
  if (!found) {
    // A new form is created only when none matched, and gets the caption when one was given.
    found = formClass.create();
    if (!caption.empty()) found->setWindowTitle(QString::fromStdString(caption));
  }
  // A minimized form is restored before being shown.
  if (found->isMinimized()) found->showNormal();
  found->show();
  return found;
}

namespace {

// Ends the modal loop of a plain form when the form is hidden or goes.
class TModalLoopEnd : public QObject {
public:
  explicit TModalLoopEnd(QEventLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Either event ends the loop; the event itself is never filtered out.
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close) loop_.quit();
    return QObject::eventFilter(watched, event);
  }

private:
  QEventLoop& loop_;
};

}  // namespace

int FormModalResult(const QWidget* form) { return form ? form->property(kModalResultProperty).toInt() : 0; }

void SetFormModalResult(QWidget* form, int result) {
  if (!form) return;
  form->setProperty(kModalResultProperty, result);
  // A result other than mrNone closes a shown modal form, which ends ShowModalForm's loop through
  // its Close event.
  if (result != forms::mrNone && form->isModal() && form->isVisible()) form->close();
}

int ShowModalForm(QWidget* form) {
  // A dialog runs its own exec and returns its result.
  if (auto* dialog = qobject_cast<QDialog*>(form)) return dialog->exec();
  QPointer<QWidget> guard(form);
  // The result starts as mrNone so that a close without a result reads as cancelled.
  form->setProperty(kModalResultProperty, forms::mrNone);
  form->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  TModalLoopEnd end(loop);
  form->installEventFilter(&end);
  // A form destroyed during the loop also ends it; the guard then reports mrCancel.
  QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
  form->show();
  // The loop runs only when showing really made the form visible.
  if (form->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (!guard) return forms::mrCancel;
  form->removeEventFilter(&end);
  form->setWindowModality(Qt::NonModal);
  const int result = FormModalResult(form);
  // A form closed from its window's close box (or hidden) without a result was cancelled.
  return result == forms::mrNone ? forms::mrCancel : result;
}

bool ShowDialog(const TFormClass& formClass) {
  std::unique_ptr<QWidget> form(formClass.create());
  const int result = ShowModalForm(form.get());
  // Only OK and Yes count as success; the form is deleted on return.
  return result == forms::mrOk || result == forms::mrYes;
}

QWidget* InstantiateForm(const TFormClass& formClass, QWidget*& reference) {
  // The form is created once and kept in reference; later calls return it.
  if (!reference) reference = formClass.create();
  return reference;
}

// --- texts for INI files ---

std::string StrToIniStr(const std::string& str) {
  if (str.size() > kMaxIniLine) throw platform::Exception("Line too long");
  std::string out;
  for (size_t i = 0; i < str.size(); ++i) {
    const char c = str[i];
    if (c == '\r' || c == '\n') {
      out += "\\n";
      const char next = i + 1 < str.size() ? str[i + 1] : 0;
      // A CR LF or LF CR pair becomes one "\n", while two equal breaks make two: "a\r\nb" gives
      // "a\nb" with a literal backslash.
      if ((next == '\r' || next == '\n') && next != c) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string IniStrToStr(const std::string& str) {
  if (str.size() > kMaxIniLine) throw platform::Exception("Line too long");
  std::string out;
  for (size_t i = 0; i < str.size(); ++i) {
    if (str[i] == '\\' && i + 1 < str.size() && str[i + 1] == 'n') {
      // Each "\n" comes back as CR LF, so a lone LF saved earlier returns as CR LF.
      out += "\r\n";
      ++i;
    } else {
      out += str[i];
    }
  }
  return out;
}

// --- MDI children and grids ---

void SaveMDIChildren(QWidget* mainForm, TCustomIniStore& ini) {
  QMdiArea* area = RequireMdi(mainForm);
  // The section is erased first, so an area without children leaves no entries.
  ini.EraseSection(kMDIChildren);
  const QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::StackingOrder);
  if (children.isEmpty()) return;
  ini.WriteInteger(kMDIChildren, "Count", int(children.size()));
  // The form's order of MDI children: the active one first.
  for (qsizetype i = 0; i < children.size(); ++i)
    ini.WriteString(kMDIChildren, ItemName(int(i)), ClassNameOf(ChildForm(children[children.size() - 1 - i])));
}

void RestoreMDIChildren(QWidget* mainForm, TCustomIniStore& ini) {
  QMdiArea* area = RequireMdi(mainForm);
  StartWait();
  try {
    const int count = ini.ReadInteger(kMDIChildren, "Count", 0);
    // Reading from the last item back shows the topmost child last, so it ends up on top again.
    for (int i = count - 1; i >= 0; --i) {
      const std::string name = ini.ReadString(kMDIChildren, ItemName(i), "");
      const TFormClass* formClass = FindFormClass(name);
      if (!formClass) continue;
      QWidget* form = nullptr;
      // An existing child of the same class is reused; with several, the last one listed wins.
      for (QMdiSubWindow* sub : area->subWindowList())
        if (ClassNameOf(ChildForm(sub)) == name) form = ChildForm(sub);
      if (!form) {
        form = formClass->create();
        area->addSubWindow(form);
      }
      form->show();
      // The sub-window holding a form is shown as well.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) sub->show();
    }
  } catch (...) {
    // The wait state ends on both the error path and the normal path.
    StopWait();
    throw;
  }
  StopWait();
}

void SaveGridLayout(QTableView* grid, TCustomIniStore& ini) {
  const std::string section = GetDefaultSection(grid);
  const int columns = grid->model() ? grid->model()->columnCount() : 0;
  // Each column's width is written as ItemN under the grid's default section.
  for (int i = 0; i < columns; ++i) ini.WriteInteger(section, ItemName(i), grid->columnWidth(i));
}

void RestoreGridLayout(QTableView* grid, TCustomIniStore& ini) {
  const std::string section = GetDefaultSection(grid);
  const int columns = grid->model() ? grid->model()->columnCount() : 0;
  // A missing entry keeps the column's current width.
  for (int i = 0; i < columns; ++i) grid->setColumnWidth(i, ini.ReadInteger(section, ItemName(i), grid->columnWidth(i)));
}

// --- other ---

namespace {

// The mask with its integer placeholder (%d, %i, %5d, %05d) filled; "%%" is a percent sign. Other
// conversions are left as they stand, so that a mask can never read what was not given.
std::string FormatMask(const std::string& mask, int value) {
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != '%') {
      out += mask[i];
      continue;
    }
    if (i + 1 < mask.size() && mask[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    // A zero right after the percent sign pads with zeros instead of spaces. The width is capped
    // near 100 to stop runaway digits.
    const bool zero = j < mask.size() && mask[j] == '0';
    if (zero) ++j;
    int width = 0;
    while (j < mask.size() && mask[j] >= '0' && mask[j] <= '9' && width < 100) width = width * 10 + (mask[j++] - '0');
    // Only the first %d or %i is filled: "File%03d.txt" with 7 gives "File007.txt", and a second
    // %d stays as written.
    if (!filled && j < mask.size() && (mask[j] == 'd' || mask[j] == 'i')) {
      std::string digits = std::to_string(value);
      if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), zero ? '0' : ' ');
      out += digits;
      filled = true;
      i = j;
    } else {
      // An unfilled percent sign is copied, and the characters after it follow as plain text.
      out += '%';
    }
  }
  return out;
}

}  // namespace

std::string GetUniqueFileNameInDir(const std::string& path, const std::string& fileNameMask) {
  const std::string dir = NormalDir(path);
  // Numbers from 0 upward are tried; the first name that stat cannot find in the folder is
  // returned.
  for (int i = 0; i < INT_MAX; ++i) {
    const std::string name = FormatMask(fileNameMask, i);
    struct stat st {};
    if (stat((dir + name).c_str(), &st) != 0) return name;
  }
  return {};
}

TBroadcastEvent::TBroadcastEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}

QEvent::Type TBroadcastEvent::EventType() {
  // The event type is registered once, on the first call, and shared by every broadcast.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void AppBroadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  for (QWidget* form : ScreenForms()) {
    // A fresh event is built for each form and delivered synchronously with sendEvent.
    TBroadcastEvent event(msg, wParam, lParam);
    QCoreApplication::sendEvent(form, &event);
  }
}

}  // namespace controls
