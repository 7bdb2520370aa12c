// The form library's actions: a command with its caption, checked and enabled states, hint, visibility and
// image index, kept in an action list that may carry an image list. Controls follow an action through an
// action link: every change of the action reaches them, and a freed action lets them go.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace forms {

class TCustomImageList;
class TActionList;

class TBasicAction {
public:
  TBasicAction() = default;
  virtual ~TBasicAction();
  TBasicAction(const TBasicAction&) = delete;
  TBasicAction& operator=(const TBasicAction&) = delete;

  std::function<void(TBasicAction* sender)> OnExecute;
  // Runs OnExecute; true when there was one.
  virtual bool Execute();

  // A client hears every change and the action's end; the number unregisters it.
  int RegisterChanges(std::function<void()> changed, std::function<void()> freed);
  void UnRegisterChanges(int id);

  // Tells every client that the action changed.
  void Change();

private:
  struct Client {
    std::function<void()> changed, freed;
  };
  std::map<int, Client> clients_;
  int nextId_ = 1;
};

class TCustomAction : public TBasicAction {
public:
  TCustomAction() = default;
  ~TCustomAction() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  TActionList* ActionList() const { return actionList_; }
  void SetActionList(TActionList* list);

private:
  std::string caption_, hint_;
  bool checked_ = false, enabled_ = true, visible_ = true;
  int imageIndex_ = -1;
  TActionList* actionList_ = nullptr;
};

class TActionList {
public:
  TActionList() = default;
  ~TActionList();
  TActionList(const TActionList&) = delete;
  TActionList& operator=(const TActionList&) = delete;

  TCustomImageList* Images() const { return images_; }
  // A new image list is news for every action of the list.
  void SetImages(TCustomImageList* images);
  const std::vector<TCustomAction*>& Actions() const { return actions_; }

private:
  friend class TCustomAction;
  TCustomImageList* images_ = nullptr;
  std::vector<TCustomAction*> actions_;
};

// A control's link to its action: the control's handler runs on every change of the action, and the link
// forgets an action that is freed.
class TActionLink {
public:
  explicit TActionLink(std::function<void(TBasicAction* action)> changed) : changed_(std::move(changed)) {}
  ~TActionLink() { SetAction(nullptr); }
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* action);
  // Runs the action; false without one.
  bool Execute() { return action_ != nullptr && action_->Execute(); }

private:
  std::function<void(TBasicAction*)> changed_;
  TBasicAction* action_ = nullptr;
  int id_ = 0;
};

}  // namespace forms
