// The registry of progress controls: for each registered control class, the names of its maximum, minimum
// and position properties, so that library code drives any registered progress control by name. Classes
// are Qt meta-objects, properties Qt properties. The list starts with the platform's progress bar
// (QProgressBar, whose properties are "maximum", "minimum" and "value").
#pragma once

#include <QMetaObject>
#include <QObject>
#include <string>
#include <vector>

namespace controls {

class TProgressList {
public:
  enum class TProgressProp { ppMax, ppMin, ppProgress };
  struct TProgressEntry {
    const QMetaObject* controlClass = nullptr;
    std::string maxProperty, minProperty, progressProperty;  // at most 63 bytes each
  };

  void AddControlClass(const QMetaObject* controlClass, const std::string& maxProp, const std::string& minProp,
                       const std::string& progressProp);
  // Removes every entry whose class is the class or derives from it.
  void RemoveControlClass(const QMetaObject* controlClass);
  // The last entry from whose class the class derives; -1 when none.
  int FindControlClass(const QMetaObject* controlClass) const;
  // Sets the control's registered property of that kind; true when it was set.
  bool SetControlProperty(QObject* control, TProgressProp prop, int value) const;

  const std::vector<TProgressEntry>& Entries() const { return entries_; }

private:
  std::vector<TProgressEntry> entries_;
};

// The process's list, made on first use with the progress bar's entry.
TProgressList& ProgressList();

void RegisterProgressControl(const QMetaObject* controlClass, const std::string& maxProp, const std::string& minProp,
                             const std::string& progressProp);
void UnRegisterProgressControl(const QMetaObject* controlClass);
bool SupportsProgressControl(const QObject* control);
bool SetProgressMax(QObject* control, int value);
bool SetProgressMin(QObject* control, int value);
bool SetProgressValue(QObject* control, int value);

}  // namespace controls
