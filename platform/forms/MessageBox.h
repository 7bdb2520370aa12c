// Message boxes: a caption, a text and a set of buttons with the program's own Russian captions, shown
// modally; the answer is the modal result of the button pressed. A script may answer in place of the user
// (tests, and runs without a display): it sees every box that would be shown.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/ModalResult.h"

namespace forms {

struct TMessageRequest {
  std::string caption;
  std::string text;
  TMsgDlgType type = TMsgDlgType::mtCustom;
  TMsgDlgButtons buttons = mbOK;
  int helpContext = 0;
};

using TMessageScript = std::function<TModalResult(const TMessageRequest&)>;
// Null returns to real boxes.
void SetMessageScript(TMessageScript script);

// The caption of a box of the kind: "Предупреждение", "Ошибка", "Информация", "Подтверждение"; a custom box
// takes the application's title.
std::string MessageDlgCaption(TMsgDlgType type);
// The caption of a button ("Да", "Нет", "OK", "Отмена", "Нет для всех", "Справка", ...).
std::string ButtonCaption(TMsgDlgBtn button);
// The modal result a button answers.
TModalResult ButtonResult(TMsgDlgBtn button);

// A box of a kind, captioned by its kind. The Help button shows the help context and keeps the box open.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
// A box with a caption of its own.
TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgButtons buttons,
                            TMsgDlgType type = TMsgDlgType::mtCustom, int helpContext = 0);

}  // namespace forms
