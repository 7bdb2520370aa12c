/*
 * Sets up the main window's form storage. It wraps the form in a placement adapter and registers
 * the two components that the stored property names refer to. It then points the storage at the
 * product's registry section and version, and rebuilds the recent-files menu when placement is
 * restored.
 */
#include "app/MainWindowStorage.h"

#include "app/iMain1.h"
#include "controls/ZxPropStorage.h"
#include "core/Iregistry.h"
#include "core/ProductInfo.h"

TMainWindowStorage::TMainWindowStorage(TMainForm& form)
    : form_(std::make_unique<controls::TQtPlacementForm>(&form, true, controls::TFormStyle::fsMDIForm)),
      storage_(std::make_unique<controls::TFormStorage>(form_.get())) {
  // The components the stored entries name; the main window owns (and frees) them.
  new controls::TStoredFileName("OpenDialog", &form.OpenDialog.FileName, &form);
  new controls::TStoredStrings("ListBoxMRUManager", &form.RecentFiles(), &form);
  controls::TFormStorage& s = *storage_;
  s.IniFileName = std::string(kRegistryRootKey) + ProductString;
  s.IniSection = kMainWindowSection;
  s.SetUseRegistry(true);
  s.SetRegistryRoot(controls::TFormPlacement::prCurrentUser);
  s.SetVersion(kMainWindowStorageVersion);
  s.RegistryStorePath = GetZuziReg().StorePath();
  s.SetStoredProps({"OpenDialog.FileName", "ListBoxMRUManager.Items"});
  TMainForm* main = &form;
  // Rebuild makes the menu match the list that was just read back.
  s.OnRestorePlacement = [main](controls::TFormPlacement&) { main->MRUManager().Rebuild(); };
  // Loaded comes last, once every setting above is in place.
  s.Loaded();
}

TMainWindowStorage::~TMainWindowStorage() = default;
