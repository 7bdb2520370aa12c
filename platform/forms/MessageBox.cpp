/*
 * Shows message boxes with QMessageBox, or hands them to a script when one is set. ShowMessageBox
 * builds a request and gives it to the script or to ShowReal. ShowReal adds the requested buttons
 * in a fixed order, picks the Esc and default buttons, and loops on exec until a button other than
 * Help closes the box. The caption and result helpers give each button its translated text and its
 * modal result.
 */
#include "platform/forms/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <utility>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/forms/CaptionRoom.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace forms {

namespace {

TMessageScript& Script() {
  static TMessageScript script;
  return script;
}

// Buttons appear in this order whatever their bit order, and the first one added becomes the
// default.
constexpr TMsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore,
                                       mbAll, mbNoToAll, mbYesToAll, mbHelp};

QMessageBox::ButtonRole Role(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: case mbOK: case mbAll: case mbYesToAll: case mbRetry: case mbIgnore: return QMessageBox::AcceptRole;
    case mbNo: case mbNoToAll: return QMessageBox::NoRole;
    case mbCancel: case mbAbort: return QMessageBox::RejectRole;
    case mbHelp: return QMessageBox::HelpRole;
  }
  // Reached only by a value that is no single button, such as two bits together.
  return QMessageBox::ActionRole;
}

QMessageBox::Icon Icon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

// A box sized to a short text alone was narrower than its caption needs in the title bar (CaptionRoom).
void MakeRoomForTheCaption(QMessageBox& box) {
  const int width = CaptionRoom(box);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

TModalResult ShowReal(const TMessageRequest& request) {
  // Without an initialized application no box is shown and the answer is mrCancel.
  if (!Application().IsInitialized()) return mrCancel;
  QMessageBox box(Icon(request.type), QString::fromStdString(request.caption),
                  QString::fromStdString(request.text), QMessageBox::NoButton, Application().MainForm());
  // F1 in the box shows its help context, as its Help button does (the shell's help routing reads it).
  if (request.helpContext != 0) box.setProperty("helpContext", request.helpContext);
  std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
  QAbstractButton* escape = nullptr;
  for (TMsgDlgBtn b : kButtonOrder) {
    if (!(request.buttons & b)) continue;
    QPushButton* button = box.addButton(QString::fromStdString(ButtonCaption(b)), Role(b));
    buttons.emplace_back(button, b);
    // Esc answers Cancel, or No, or the only button there is.
    if (b == mbCancel || (b == mbNo && !(request.buttons & mbCancel))) escape = button;
  }
  // A request with none of the known buttons still gets an OK button that answers mbOK.
  if (buttons.empty()) buttons.emplace_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mbOK);
  // With neither Cancel nor No, a lone button also answers Esc.
  if (!escape && buttons.size() == 1) escape = buttons.front().first;
  if (escape) box.setEscapeButton(escape);
  box.setDefaultButton(static_cast<QPushButton*>(buttons.front().first));
  MakeRoomForTheCaption(box);

  for (;;) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    TMsgDlgBtn pressed = mbCancel;
    bool found = false;
    for (auto& [button, b] : buttons) {
      if (button == clicked) {
        pressed = b;
        found = true;
      }
    }
    // A close that matches none of the added buttons answers mrCancel.
    if (!found) return mrCancel;
    if (pressed != mbHelp) return ButtonResult(pressed);
    // Help shows the context and runs the box again, so the user must still answer with another
    // button.
    Application().HelpContext(request.helpContext);
  }
}

}  // namespace

void SetMessageScript(TMessageScript script) { Script() = std::move(script); }

std::string MessageDlgCaption(TMsgDlgType type) {
  switch (type) {
    // Captions go through Tr under the "forms" context.
    case TMsgDlgType::mtWarning: return Tr("forms", "Предупреждение");
    case TMsgDlgType::mtError: return Tr("forms", "Ошибка");
    case TMsgDlgType::mtInformation: return Tr("forms", "Информация");
    case TMsgDlgType::mtConfirmation: return Tr("forms", "Подтверждение");
    case TMsgDlgType::mtCustom: break;
  }
  return Application().Title();
}

std::string ButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    // The ampersand marks the button's keyboard mnemonic in Qt.
    case mbYes: return Tr("forms", "&Да");
    case mbNo: return Tr("forms", "&Нет");
    case mbOK: return "OK";
    case mbCancel: return Tr("forms", "Отмена");
    case mbAbort: return Tr("forms", "&Прервать");
    case mbRetry: return Tr("forms", "&Повторить");
    case mbIgnore: return Tr("forms", "&Пропустить");
    case mbAll: return Tr("forms", "&Все");
    case mbNoToAll: return Tr("forms", "Н&ет для всех");
    case mbYesToAll: return Tr("forms", "Да для &всех");
    case mbHelp: return Tr("forms", "&Справка");
  }
  return "";
}

TModalResult ButtonResult(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    // Help never closes the box, so its result is mrNone.
    case mbHelp: return mrNone;
  }
  return mrNone;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  return ShowMessageBox(text, MessageDlgCaption(type), buttons, type, helpContext);
}

TModalResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgDlgButtons buttons,
                            TMsgDlgType type, int helpContext) {
  const TMessageRequest request{caption, text, type, buttons, helpContext};
  // A set script answers in place of any box; it gets the request with the caption already
  // resolved.
  if (Script()) return Script()(request);
  return ShowReal(request);
}

}  // namespace forms
