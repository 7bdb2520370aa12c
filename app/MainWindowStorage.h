// The main window's form storage: the window's placement and state, the open dialog's file name and the
// recent files, in the section "MainWindow" (version 27) of the program's registry key. Its restore event
// rebuilds the recent-files menu from the list it has just read back.
#pragma once

#include <memory>

#include "controls/ZxPlacement.h"

class TMainForm;

inline constexpr const char* kMainWindowSection = "MainWindow";
inline constexpr int kMainWindowStorageVersion = 27;

class TMainWindowStorage {
public:
  // Made when the main window has built its controls; the hooks are installed at once.
  explicit TMainWindowStorage(TMainForm& form);
  ~TMainWindowStorage();
  TMainWindowStorage(const TMainWindowStorage&) = delete;
  TMainWindowStorage& operator=(const TMainWindowStorage&) = delete;

  controls::TFormStorage& Storage() { return *storage_; }

private:
  std::unique_ptr<controls::TQtPlacementForm> form_;
  std::unique_ptr<controls::TFormStorage> storage_;
};
