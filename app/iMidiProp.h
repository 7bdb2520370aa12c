// The MIDI properties dialog: the header of a note document as it goes into a Standard MIDI File (the
// notice line, the key signature, major or minor, the meter and the tempo). The edits go straight into the
// notes, which the document and a playing player share.
#pragma once

#include <string>

#include "app/iGenOptions.h"
#include "core/TNotes.h"
#include "core/TPtr.h"
#include "platform/base/Translation.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace controls {
class TZxSpinEdit;
}

inline constexpr platform::TText kMidiPropertiesCaptionSuffix = RZ_TEXT("app", " - свойства");
inline constexpr int kMidiPropertiesHelpContext = 20400;
// The key signature list, from seven flats (key -7) to seven sharps (key 7).
extern const platform::TText kMidiKeyItems[15];

class TMidiPropertyForm : public TGenOptions {
public:
  explicit TMidiPropertyForm(QWidget* parent = nullptr);

  // Shows the dialog modally for the notes, captioned name + " - свойства"; true when OK changed at least
  // one field.
  bool Execute(const TPtr<TNotes>& notes, const std::string& name);

  // Notes to controls.
  void FormShow();
  // Controls to notes: a field is written only when the user changed what the dialog showed; any write
  // makes the result OK, none closes the dialog as cancelled.
  void OKBtnClick() override;
  // The recognition settings' defaults into the controls (the notice line keeps the notes' title); nothing
  // is written before OK.
  void DefaultBtnClick() override;

  QLineEdit* CopyrightEdit;
  QComboBox* SMidiKey;
  QRadioButton* SMidiMajor;
  QRadioButton* SMidiMinor;
  controls::TZxSpinEdit* SMidiMeterU;
  QComboBox* SMidiMeterD;
  controls::TZxSpinEdit* SMidiTempo;

private:
  TPtr<TNotes> notes_;
  // What FormShow put into the controls: a control still showing it is no change.
  int shownTempo_ = 0;
  int shownNumerator_ = 0;
  int shownPower_ = 0;
  int shownKeyIndex_ = 0;
  bool shownMinor_ = false;
  QString shownCopyright_;
};

// The entry the windows use: the dialog over the main window, for this one question.
bool EditMidiProperties(const TPtr<TNotes>& notes, const std::string& name);
