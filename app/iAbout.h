// The about box, shown modally from the help menu, and the start-up splash, which shows itself while the
// program starts and closes itself after three seconds or at a click.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "appmodel/VersionLabel.h"

inline constexpr int kAboutHelpContext = 10000;
inline constexpr int kLogoHelpContext = 10200;
// The program's file version, the counterpart of a version resource on this platform.
inline constexpr const char* kProgramFileVersion = "4.0.0.560";
inline constexpr const char* kSupportMail = "mailto:support@ro-zaru.example.org";
inline constexpr const char* kGeneralMail = "mailto:info@ro-zaru.example.org";

// A label that acts on a click (blue or given colour, underlined, hand cursor).
class TClickLabel : public QLabel {
public:
  explicit TClickLabel(const QString& text, QWidget* parent);
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A clickable picture area.
class TClickImage : public QLabel {
public:
  explicit TClickImage(QWidget* parent) : QLabel(parent) {}
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutBox : public QDialog {
public:
  // fileVersion stands for the executable's version resource; empty means there is none.
  explicit TAboutBox(QWidget* owner, const std::string& fileVersion = kProgramFileVersion);

  void Label10Click();  // the general mail address
  void Label7Click();   // the support mail address
  void Label11Click();  // the web page
  void Image4Click();   // closes the box

  QLabel* Image1;
  QLabel* ProductName;
  QLabel* VerLabel;
  TClickLabel* Label11;
  TClickLabel* Label7;
  TClickLabel* Label10;
  TClickImage* Image4;

protected:
  // Centred on its owner each time it shows: the main window may have moved since the box was made.
  void showEvent(QShowEvent* event) override;
};

// The about box of the run, made on first use and owned by the main window.
TAboutBox* AboutBox();

class TLogoForm : public QWidget {
public:
  // Shows the splash at once (not modal) and paints it, before the rest of the start-up goes on.
  explicit TLogoForm(QWidget* owner);

  void Timer1Timer();
  void Image1Click();
  void Label11Click();

  TClickImage* Image1;
  TClickLabel* Label11;
  QTimer* Timer1;
};

// A splash is on the screen (it stays on top: the first run's welcome waits until it has closed).
bool SplashShowing();
