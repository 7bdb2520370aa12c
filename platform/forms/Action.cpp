/*
 * Actions keep their clients in a map keyed by rising ids. Change calls each client's changed
 * callback, and an action's destructor calls each freed callback once. TCustomAction's setters
 * call Change only when a value really differs. SetActionList keeps the list's vector in step with
 * the action's own pointer. TActionLink registers with one action at a time and clears its pointer
 * when that action's freed callback runs.
 */
#include "platform/forms/Action.h"

#include <algorithm>

namespace forms {

TBasicAction::~TBasicAction() {
  // A client may unregister others from its handler: take them one by one.
  while (!clients_.empty()) {
    // The loop takes begin() again each pass, so clients that a freed handler unregistered are
    // simply gone by then. The entry is erased before its callback runs, so a later
    // UnRegisterChanges of that id does nothing.
    const auto it = clients_.begin();
    const std::function<void()> freed = std::move(it->second.freed);
    clients_.erase(it);
    if (freed) freed();
  }
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

int TBasicAction::RegisterChanges(std::function<void()> changed, std::function<void()> freed) {
  // Ids start at 1 and only rise, so 0 is free to mean "not registered", as TActionLink uses it.
  const int id = nextId_++;
  clients_[id] = {std::move(changed), std::move(freed)};
  return id;
}

void TBasicAction::UnRegisterChanges(int id) { clients_.erase(id); }

void TBasicAction::Change() {
  // The ids are copied first because a changed handler may unregister clients. A client registered
  // during the loop is not called this round.
  std::vector<int> ids;
  for (const auto& [id, client] : clients_) ids.push_back(id);
  for (int id : ids)
    if (const auto it = clients_.find(id); it != clients_.end() && it->second.changed) {
      // A copy is called so that a handler erasing its own entry does not destroy the callable
      // while it runs.
      const std::function<void()> changed = it->second.changed;
      changed();
    }
}

TCustomAction::~TCustomAction() { SetActionList(nullptr); }

void TCustomAction::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  Change();
}
void TCustomAction::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  Change();
}
void TCustomAction::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Change();
}
void TCustomAction::SetHint(const std::string& value) {
  if (value == hint_) return;
  hint_ = value;
  Change();
}
void TCustomAction::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  Change();
}
void TCustomAction::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Change();
}

void TCustomAction::SetActionList(TActionList* list) {
  if (list == actionList_) return;
  if (actionList_ != nullptr) std::erase(actionList_->actions_, this);
  actionList_ = list;
  if (list != nullptr) list->actions_.push_back(this);
  // Clients hear of a move between lists too, including the one made when the action is destroyed.
  Change();
}

// Each SetActionList(nullptr) erases that action from actions_, so the loop ends with every action
// still alive but listless.
TActionList::~TActionList() {
  while (!actions_.empty()) actions_.back()->SetActionList(nullptr);
}

void TActionList::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  images_ = images;
  // This iterates over a copy, since a changed handler may move actions between lists and reshape
  // actions_.
  const std::vector<TCustomAction*> actions = actions_;
  for (TCustomAction* action : actions) action->Change();
}

void TActionLink::SetAction(TBasicAction* action) {
  if (action == action_) return;
  // The old action is unregistered before switching, and id_ is reset to 0 while no action is
  // held.
  if (action_ != nullptr) action_->UnRegisterChanges(id_);
  action_ = action;
  id_ = 0;
  if (action != nullptr)
    id_ = action->RegisterChanges([this] { changed_(action_); },
                                  [this] {
                                    // Once the action is gone, a later SetAction or the link's
                                    // destructor sees null and no longer calls UnRegisterChanges
                                    // on a destroyed action.
                                    action_ = nullptr;
                                    id_ = 0;
                                  });
}

}  // namespace forms
