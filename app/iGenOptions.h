// The frame of the program's modal settings dialogs: a bottom row of "ОК" (the default button), "По
// умолчанию", "Помощь" and "Отменить" (Escape presses it). The derived dialog puts its pages above the row
// and overrides the button handlers it needs.
#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;
class QWidget;

class TGenOptions : public QDialog {
public:
  TGenOptions(QWidget* parent, int helpContext);

  // OK ends the dialog with OK; Cancel closes it (a Cancel result); Help shows the dialog's help topic;
  // the base has no defaults.
  virtual void OKBtnClick();
  virtual void CancelBtnClick();
  virtual void DefaultBtnClick() {}
  virtual void HelpBtnClick();

  QWidget* BottomPanel;
  QPushButton* OKBtn;
  QPushButton* DefaultBtn;
  QPushButton* HelpBtn;
  QPushButton* CancelBtn;

protected:
  // The derived dialog's controls go here, above the button row.
  QVBoxLayout* Body;

private:
  int helpContext_;
};
