// A test form with one of each control of the library's second part, for looking at them: not a window of
// the program. `rz-shot gallery OUT.png`.
#include <QLabel>
#include <QWidget>

#include "controls/AnimatedImage.h"
#include "controls/DateEdit.h"
#include "controls/PickDate.h"
#include "controls/PopupCalendar.h"
#include "controls/SecretPanel.h"
#include "controls/ZxCheckListBox.h"
#include "controls/ZxFileNameEdit.h"
#include "controls/ZxLabel.h"
#include "controls/ZxListBox.h"
#include "controls/ZxSpeedButton.h"
#include "controls/ZxSpinEdit.h"
#include "controls/ZxToolEdit.h"
#include "platform/forms/Action.h"
#include "platform/forms/ImageList.h"
#include "tools/rz-shot/ShotRegistry.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace rzshot {
namespace {

using namespace controls;

// Builds a gallery form and registers three pictures under rz-shot names: the gallery itself, the
// library's date dialog and the date edit's drop-down calendar. GlyphStrip draws a 48 by 16 bitmap
// of three 16-pixel cells that several controls take as their glyph. Gallery places each control
// at a fixed spot on a grey form and puts it into a state worth seeing: pressed, checked, grayed,
// disabled, mirrored or scrolled part way. Each registration's function gets a TShotContext and
// returns the QImage that DrawWidget or DrawModal makes.
forms::TBitmap GlyphStrip() {
  QImage image(48, 16, QImage::Format_RGB32);
  // Every pixel that the loop below does not paint keeps this one background colour.
  image.fill(qRgb(255, 0, 255));
  const QRgb colours[3] = {qRgb(0, 0, 160), qRgb(128, 128, 128), qRgb(0, 120, 0)};
  // Each k fills one 16-pixel cell in its own colour. Inside the square 3..12 on both axes, only
  // pixels with 10 < x + y < 22 are painted, which makes a diagonal band. For k = 1, x = 5, y = 6
  // the sum is 11, so pixel (21, 6) turns grey; x = y = 3 sums to 6 and stays background.
  for (int k = 0; k < 3; ++k)
    for (int y = 3; y < 13; ++y)
      for (int x = 3; x < 13; ++x)
        if (x + y > 10 && x + y < 22) image.setPixel(k * 16 + x, y, colours[k]);
  forms::TBitmap b;
  b.SetImage(image);
  return b;
}

// The form has no parent and is not shown. Every control below is made with it as parent, so
// deleting the form deletes them all.
QWidget* Gallery() {
  auto* form = new QWidget;
  form->setWindowTitle(Tr("rz-shot", "Галерея элементов"));
  form->resize(560, 420);
  QPalette p = form->palette();
  p.setColor(QPalette::Window, QColor(192, 192, 192));
  form->setPalette(p);
  form->setAutoFillBackground(true);

  auto* plain = new TZxSpeedButton(form);
  plain->setGeometry(10, 10, 90, 25);
  plain->SetCaption(Tr("rz-shot", "Открыть"));
  plain->SetLayout(blGlyphLeft);
  plain->SetGlyph(GlyphStrip());
  auto* down = new TZxSpeedButton(form);
  down->setGeometry(105, 10, 25, 25);
  // The button is put in group 1 before it is set down, so the picture shows it held pressed.
  down->SetGroupIndex(1);
  down->SetGlyph(GlyphStrip());
  down->SetDown(true);
  auto* flat = new TZxSpeedButton(form);
  flat->setGeometry(135, 10, 25, 25);
  flat->SetFlat(true);
  flat->SetGlyph(GlyphStrip());

  // A button that follows an action: its caption and its image, from the action list's image list.
  static forms::TImageList images(16, 16);
  // The Count() guard adds the strip only once, even if Gallery is built more than once in a run.
  if (images.Count() == 0) images.AddMasked(GlyphStrip().Image(), forms::clFuchsia);
  // The list, the action and the image list are static because the button keeps pointers to them,
  // and those pointers must stay valid after this function returns.
  static forms::TActionList actions;
  actions.SetImages(&images);
  static forms::TCustomAction action;
  action.SetActionList(&actions);
  action.SetCaption(Tr("rz-shot", "Действие"));
  // The strip is 48 pixels wide and the list's images are 16, so index 2 points at the strip's
  // last cell.
  action.SetImageIndex(2);
  auto* acting = new TZxSpeedButton(form);
  acting->setGeometry(440, 10, 110, 25);
  acting->SetLayout(blGlyphLeft);
  acting->SetAction(&action);

  auto* label = new TZxLabel(form);
  label->move(175, 14);
  QFont bold = label->font();
  bold.setBold(true);
  bold.setPointSize(11);
  label->setFont(bold);
  // With the shadow set to the lower right and coloured white, the bold caption is drawn over a
  // light offset copy of itself.
  label->SetShadowPos(spRightBottom);
  label->SetShadowColor(forms::clWhite);
  label->SetCaption(Tr("rz-shot", "Надпись с тенью"));

  auto* list = new TTextListBox(form);
  list->setGeometry(10, 45, 130, 90);
  for (const char* s : {Tr("rz-shot", "Первая строка"), Tr("rz-shot", "Вторая строка"), Tr("rz-shot", "Третья, самая длинная строка списка")})
    list->Items().Add(s);
  // The second row is selected. The third row is longer than the 130-pixel box is wide, so it
  // shows how the list cuts long text.
  list->SetItemIndex(1);

  auto* checks = new TZxCheckListBox(form);
  checks->setGeometry(150, 45, 150, 90);
  // Grayed must be allowed before row 2 can be given cbGrayed; row 3 is disabled so the box shows
  // all four looks.
  checks->SetAllowGrayed(true);
  for (const char* s : {Tr("rz-shot", "Отмечено"), Tr("rz-shot", "Не отмечено"), Tr("rz-shot", "Неопределённо"), Tr("rz-shot", "Недоступно")}) checks->Items().Add(s);
  checks->SetState(0, cbChecked);
  checks->SetState(2, cbGrayed);
  checks->SetItemEnabled(3, false);

  // Read right to left: the checks at the right, the text from the right edge.
  auto* mirrored = new TZxCheckListBox(form);
  mirrored->setGeometry(310, 45, 150, 90);
  mirrored->setLayoutDirection(Qt::RightToLeft);
  for (const char* s : {Tr("rz-shot", "Справа налево"), Tr("rz-shot", "Отмечено")}) mirrored->Items().Add(s);
  mirrored->SetState(1, cbChecked);
  mirrored->SetItemIndex(0);

  auto* panel = new TSecretPanel(form);
  panel->setGeometry(10, 145, 290, 60);
  // Drawing is synchronous here, so each of the 40 timer steps below changes the panel at once.
  // The picture then catches the lines part way through their scroll, not at their start.
  panel->SetAsyncDrawing(false);
  panel->SetLines({"RO-ZARU Pro 4.0", Tr("rz-shot", "Бегущие строки"), Tr("rz-shot", "панели")});
  panel->Play();
  for (int i = 0; i < 40; ++i) panel->TimerExpired();

  auto* fileEdit = new TFilenameEdit(form);
  fileEdit->setGeometry(310, 145, 240, 21);
  fileEdit->SetFileName(Tr("rz-shot", "/home/user/Мои записи/песня.wav"));
  // Setting the text puts the cursor at its end, and a long path would then scroll to its tail.
  // Cursor 0 shows the path from its start.
  fileEdit->setCursorPosition(0);

  auto* animated = new TAnimatedImage(form);
  animated->setGeometry(310, 175, 32, 32);
  animated->SetGlyph(GlyphStrip());
  animated->SetGlyphNum(2);

  auto* calendar = new TZxCalendar(form);
  calendar->setGeometry(10, 215, 290, 120);
  calendar->SetCalendarDate(EncodeDate(2004, 2, 17));
  // The lower bound is the 5th and the chosen date is the 17th, so the month shows days on both
  // sides of the bound.
  calendar->SetMinDate(EncodeDate(2004, 2, 5));

  auto* dateEdit = new TDateEdit(form);
  dateEdit->setGeometry(350, 180, 120, 21);
  dateEdit->SetYearDigits(dyFour);
  dateEdit->SetDate(EncodeDate(2004, 2, 17));
  dateEdit->setCursorPosition(0);

  // Number fields with the two drawn buttons (their built-in arrows) and a folder field with its speed button.
  auto* diagonal = new TZxSpinEdit(form);
  diagonal->setGeometry(10, 342, 90, 24);
  diagonal->SetValue(42);
  auto* classic = new TZxSpinEdit(form);
  classic->setGeometry(110, 342, 90, 24);
  // The first spin edit keeps its default button kind, and this one is set to bkClassic, so the
  // two kinds of drawn buttons sit side by side. vtFloat is what lets it hold 2.5.
  classic->SetButtonKind(bkClassic);
  classic->SetValueType(vtFloat);
  classic->SetValue(2.5L);
  auto* folder = new TDirectoryEdit(form);
  folder->setGeometry(210, 342, 340, 24);
  // The folder field's button is made 25 pixels wide, the same size as the speed buttons at the
  // top.
  folder->SetButtonWidth(25);
  folder->SetText(Tr("rz-shot", "/home/user/Мои записи"));
  folder->setCursorPosition(0);

  // The caption names the classes shown, so the picture can be matched to the code.
  auto* caption = new QLabel(
      "TZxSpeedButton, TZxLabel, TTextListBox, TZxCheckListBox, TSecretPanel,\n"
      "TFilenameEdit, TAnimatedImage, TDateEdit, TZxCalendar, TZxSpinEdit, TDirectoryEdit;\n"
      "a button following an action, a check list box read right to left",
      form);
  caption->setGeometry(10, 374, 540, 42);
  return form;
}

// The registration runs when the program starts and adds the "gallery" name. Its function builds a
// new form on each call and hands it to DrawWidget.
const TShotRegistration kGallery("gallery", "a test form with one of each control of the library",
                                 [](TShotContext&) { return DrawWidget(Gallery()); });

// The date dialog on 15 March 2004 with its lower bound on the 10th.
const TShotRegistration kDateDialog("date-dialog", "the date dialog of the library's date edit",
                                    [](TShotContext& c) {
                                      // SelectDate runs inside DrawModal, which draws the dialog
                                      // while it is open. Its date is the 15th and its lower bound
                                      // the 10th, as the comment above says.
                                      return DrawModal(c, [] {
                                        TDateTime date = EncodeDate(2004, 3, 15);
                                        TCalendarSettings settings;
                                        settings.minDate = EncodeDate(2004, 3, 10);
                                        SelectDate(nullptr, date, "", settings);
                                      });
                                    });

// The date edit's drop-down calendar, open under the edit.
const TShotRegistration kDatePopup("date-popup", "the drop-down calendar of the library's date edit",
                                   [](TShotContext&) {
                                     auto* form = new QWidget;
                                     form->resize(200, 40);
                                     auto* edit = new TDateEdit(form);
                                     edit->setGeometry(5, 5, 120, 21);
                                     edit->SetCalendarStyle(csPopup);
                                     edit->SetDate(EncodeDate(2004, 3, 15));
                                     // The form is shown before the drop-down opens, so the edit
                                     // is on screen and the popup can open below it.
                                     form->show();
                                     edit->PopupDropDown(false);
                                     // Only the popup widget is drawn, not the form under it.
                                     return DrawWidget(edit->Popup());
                                   });

}  // namespace
}  // namespace rzshot
