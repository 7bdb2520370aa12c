/*
 * Implements the progress-control registry. Each entry pairs a meta-object with three property
 * names. A lookup walks the entries from the newest back, so a later registration for a subclass
 * wins over its base class. A value is written through the Qt meta-object system to the property
 * that the matching entry names. The process-wide list is made lazily by ProgressList, so
 * registering, querying and setting all create it on demand, while unregistering only touches a
 * list that already exists.
 */
#include "controls/Zxprgrss.h"

#include <QMetaProperty>
#include <QProgressBar>
#include <memory>

namespace controls {

namespace {

// Null until ProgressList first runs; it owns the list for the rest of the process.
std::unique_ptr<TProgressList> gList;

// Cuts each property name to its first 63 bytes, the limit noted on TProgressEntry; shorter names
// pass unchanged.
std::string Short(const std::string& name) { return name.substr(0, 63); }

bool IsIntegral(QMetaType type) {
  switch (type.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

}  // namespace

void TProgressList::AddControlClass(const QMetaObject* controlClass, const std::string& maxProp,
                                    const std::string& minProp, const std::string& progressProp) {
  entries_.push_back({controlClass, Short(maxProp), Short(minProp), Short(progressProp)});
}

void TProgressList::RemoveControlClass(const QMetaObject* controlClass) {
  // inherits is also true for the class itself, so the class and all its subclasses are dropped,
  // while entries for its base classes stay.
  std::erase_if(entries_, [&](const TProgressEntry& e) { return e.controlClass->inherits(controlClass); });
}

// Searching from the end makes the most recently added matching entry win, e.g. a QProgressBar
// subclass registered later is found before the QProgressBar entry.
int TProgressList::FindControlClass(const QMetaObject* controlClass) const {
  for (int i = int(entries_.size()) - 1; i >= 0; --i)
    if (controlClass->inherits(entries_[size_t(i)].controlClass)) return i;
  return -1;
}

// Any failure returns false without throwing: a null control, no matching class, no such property,
// a read-only property or a failed conversion.
bool TProgressList::SetControlProperty(QObject* control, TProgressProp prop, int value) const {
  if (!control) return false;
  const int index = FindControlClass(control->metaObject());
  if (index < 0) return false;
  const TProgressEntry& e = entries_[size_t(index)];
  const std::string& name =
      prop == TProgressProp::ppMax ? e.maxProperty : prop == TProgressProp::ppMin ? e.minProperty : e.progressProperty;
  const QMetaObject* meta = control->metaObject();
  const int at = meta->indexOfProperty(name.c_str());
  if (at < 0) return false;
  const QMetaProperty property = meta->property(at);
  if (!property.isWritable()) return false;
  // Integer properties take the value as it is; a floating-point or variant property takes it converted.
  QVariant v(value);
  if (!IsIntegral(property.metaType()) && !v.convert(property.metaType())) return false;
  return property.write(control, v);
}

TProgressList& ProgressList() {
  if (!gList) {
    gList = std::make_unique<TProgressList>();
    gList->AddControlClass(&QProgressBar::staticMetaObject, "maximum", "minimum", "value");
  }
  return *gList;
}

void RegisterProgressControl(const QMetaObject* controlClass, const std::string& maxProp, const std::string& minProp,
                             const std::string& progressProp) {
  ProgressList().AddControlClass(controlClass, maxProp, minProp, progressProp);
}

void UnRegisterProgressControl(const QMetaObject* controlClass) {
  if (gList) gList->RemoveControlClass(controlClass);
}

bool SupportsProgressControl(const QObject* control) {
  return control && ProgressList().FindControlClass(control->metaObject()) >= 0;
}

bool SetProgressMax(QObject* control, int value) {
  return ProgressList().SetControlProperty(control, TProgressList::TProgressProp::ppMax, value);
}
bool SetProgressMin(QObject* control, int value) {
  return ProgressList().SetControlProperty(control, TProgressList::TProgressProp::ppMin, value);
}
bool SetProgressValue(QObject* control, int value) {
  return ProgressList().SetControlProperty(control, TProgressList::TProgressProp::ppProgress, value);
}

}  // namespace controls
