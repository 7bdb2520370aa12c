// The note editor's dialogs: the attributes of new notes, the note dialog from a right click (with its
// step in the journal), and the colour dialog acting on every open editor at once, its schemes per mode
// and its Cancel; the MIDI file properties of the edited notes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include "app/OpenDocument.h"
#include "app/iMidiProp.h"
#include "controls/ZxSpinEdit.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/journal/NoteFields.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

class NoteEditorDialogsTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedColors_ = GetNEColors();
    savedAttributes_ = GetNENoteAttributes();
    GetNEColors() = NEColorScheme0();
    GetNENoteAttributes() = NENoteAttributes();
    StartMain();
  }
  void TearDown() override {
    ShellTest::TearDown();
    GetNEColors() = savedColors_;
    GetNENoteAttributes() = savedAttributes_;
  }

  TNoteEditor* Open(const TPtr<TNotes>& notes, const TPtr<TGSData>& gs = TPtr<TGSData>()) {
    TPtr<hNEData> document = MakeNoteEditorData(gs, notes, "Notes");
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    auto* editor = dynamic_cast<TNoteEditor*>(document->window);
    EXPECT_NE(editor, nullptr);
    if (editor) {
      editor->SubWindow()->resize(900, 560);
      Pump();
    }
    return editor;
  }

  // Runs act on the dialog of type Form once it is shown modally.
  template <class Form>
  static void WhenShown(std::function<void(Form&)> act) {
    QTimer::singleShot(0, [act] {
      auto* form = dynamic_cast<Form*>(QApplication::activeModalWidget());
      if (form) {
        act(*form);
      } else if (QWidget* other = QApplication::activeModalWidget()) {
        other->close();
      }
    });
  }

  NEColorStructure savedColors_;
  NENoteAttributes savedAttributes_;
};

TEST_F(NoteEditorDialogsTest, TheDefaultAttributesDialogWritesOnOkOnly) {
  TNoteEditor* e = Open(TPtr<TNotes>::New());
  ASSERT_NE(e, nullptr);
  NENoteAttributes& a = GetNENoteAttributes();
  a.unusedReal = 2.5;
  a.unusedInteger = 7;
  bool shown = false;
  WhenShown<TNEDefNoteAttributesForm>([&](TNEDefNoteAttributesForm& f) {
    shown = true;
    EXPECT_EQ(f.windowTitle().toStdString(), "Параметры ноты по умолчанию");
    EXPECT_EQ(double(f.VelSpin->Value()), 100);
    EXPECT_DOUBLE_EQ(double(f.DurSpin->Value()), 0.2);
    EXPECT_EQ(f.GMPatchBox->count(), 128);
    EXPECT_EQ(f.GMPatchBox->currentText().toStdString(), "0 Акустический рояль");
    f.VelSpin->SetValue(64);
    f.DurSpin->SetValue(0.5);
    f.ChnlSpin->SetValue(10);
    f.TrkSpin->SetValue(3);
    f.GMPatchBox->setCurrentIndex(40);
    f.OKBtn->click();
  });
  e->doEditNAttr->trigger();
  ASSERT_TRUE(shown);
  EXPECT_EQ(a.velocity, 64u);
  EXPECT_DOUBLE_EQ(a.duration, 0.5);
  EXPECT_EQ(a.channel, 10u);
  EXPECT_EQ(a.track, 3u);
  EXPECT_EQ(a.program, 40u);
  EXPECT_DOUBLE_EQ(a.unusedReal, 2.5);
  EXPECT_EQ(a.unusedInteger, 7u);

  // Cancel changes nothing; a typed name that is no program gives -1.
  WhenShown<TNEDefNoteAttributesForm>([](TNEDefNoteAttributesForm& f) {
    f.VelSpin->SetValue(1);
    f.CancelBtn->click();
  });
  e->doEditNAttr->trigger();
  EXPECT_EQ(a.velocity, 64u);
  WhenShown<TNEDefNoteAttributesForm>([](TNEDefNoteAttributesForm& f) {
    f.GMPatchBox->setEditText(QString::fromUtf8("Балалайка"));
    f.OKBtn->click();
  });
  e->doEditNAttr->trigger();
  EXPECT_EQ(a.program, 0xFFFFFFFFu);
}

TEST_F(NoteEditorDialogsTest, ARightClickEditsTheNoteInItsDialogAsOneStep) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 33075, 83, VolumeOfVelocityCode(100), 5, 2, 3);
  notes->NewNote(0, 22050 * 4, 0, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  e->ScrollBarY->setValue(0);
  const int x = (v.SampleToX(n->StartTime()) + v.SampleToX(n->EndTime())) / 2, y = v.KeyToY(83) + 2;
  auto rightClick = [&] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), e->MainPaintBox->mapToGlobal(QPointF(x, y)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(e->MainPaintBox, &press);
  };
  // OK without a change records nothing.
  WhenShown<TNENoteAttributesForm>([](TNENoteAttributesForm& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Параметры ноты");
    EXPECT_EQ(f.KeyCBox->currentText().toStdString(), "H");
    EXPECT_EQ(double(f.OctaveSpin->Value()), 6);
    EXPECT_EQ(double(f.VelSpin->Value()), 100);
    EXPECT_DOUBLE_EQ(double(f.TimeSpin->Value()), 1.0);
    EXPECT_DOUBLE_EQ(double(f.DurSpin->Value()), 0.5);
    EXPECT_EQ(double(f.ChnlSpin->Value()), 3);
    EXPECT_EQ(double(f.TrkSpin->Value()), 2);
    EXPECT_EQ(f.GMPatchBox->currentIndex(), 5);
    f.OKBtn->click();
  });
  rightClick();
  EXPECT_EQ(e->SelectedNote(), n);
  EXPECT_FALSE(e->Journal().CanUndo());
  // "C", octave 0 and 2 s: the note moves to key 0 and to 2 s, in one undoable step.
  WhenShown<TNENoteAttributesForm>([](TNENoteAttributesForm& f) {
    f.KeyCBox->setCurrentIndex(0);
    f.OctaveSpin->SetValue(0);
    f.TimeSpin->SetValue(2.0);
    f.OKBtn->click();
  });
  rightClick();
  EXPECT_EQ(n->key, 0);
  EXPECT_EQ(n->StartTime(), 44100);
  EXPECT_EQ(n->Length(), 11025);
  EXPECT_FALSE(e->Data()->saved);
  ASSERT_TRUE(e->doUndo->isEnabled());
  // The note went below the view: the first undo shows it, the second takes the step back.
  EXPECT_FALSE(v.IsNoteVisible(n));
  e->doUndo->trigger();
  EXPECT_TRUE(v.IsNoteVisible(n));
  EXPECT_EQ(n->key, 0);
  e->doUndo->trigger();
  EXPECT_EQ(n->key, 83);
  EXPECT_EQ(n->StartTime(), 22050);
  // Seconds shown to three decimals: OK without a change leaves a note at an odd time where it was.
  n->Move(44109);
  WhenShown<TNENoteAttributesForm>([](TNENoteAttributesForm& f) {
    EXPECT_EQ(f.TimeSpin->text().toStdString(), "2.000");
    f.OKBtn->click();
  });
  e->doEditNote->trigger();
  EXPECT_EQ(n->StartTime(), 44109);
  EXPECT_EQ(n->Length(), 11025);
  EXPECT_FALSE(e->doUndo->isEnabled());
  n->Move(22050);
  // E opens the dialog on the selected note; Cancel leaves nothing.
  WhenShown<TNENoteAttributesForm>([](TNENoteAttributesForm& f) {
    f.OctaveSpin->SetValue(1);
    f.CancelBtn->click();
  });
  e->doEditNote->trigger();
  EXPECT_EQ(n->key, 83);
  EXPECT_FALSE(e->doUndo->isEnabled());
}

TEST_F(NoteEditorDialogsTest, ColourChangesActAtOnceAndCancelPutsEverythingBack) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(2205, 22050, 60, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes);
  TNoteEditor* f2 = Open(TPtr<TNotes>::NewCopy(*notes));
  ASSERT_TRUE(e && f2);
  const NEColorStructure before = GetNEColors();
  auto corner = [](TNoteEditor* w) {
    QImage image(w->MainPaintBox->size(), QImage::Format_RGB32);
    w->MainPaintBox->render(&image);
    return image.pixel(image.width() - 3, 3);
  };
  const QRgb plain = corner(e);
  bool shown = false;
  WhenShown<TNEColors>([&](TNEColors& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "Редактор Radedeza - цвета - только MIDI");
    EXPECT_EQ(d.ColorNameLBox->count(), 8);
    EXPECT_FALSE(d.ContrastBar->isEnabled());
    EXPECT_EQ(d.ColorNameLBox->item(0)->text().toStdString(), "Фон");
    // Row 0: the MIDI-only background, changed through the colour chooser: both editors follow at once.
    d.ColorDialog1 = [](const QColor&) { return std::optional<QColor>(QColor(10, 20, 30)); };
    d.ColorNameLBox->setCurrentRow(0);
    d.ChangeBtn->click();
    EXPECT_EQ(GetNEColors().midiBackground, 0x1E140Au);
    EXPECT_EQ(corner(e), qRgb(10, 20, 30));
    EXPECT_EQ(corner(f2), qRgb(10, 20, 30));
    // "География" in MIDI-only mode: the MIDI-only and shared colours, not the spectrum's.
    d.SchemeCBox->setCurrentIndex(1);
    d.SetSchemeBtn->click();
    const NEColorStructure geo = NEColorScheme1();
    const NEColorStructure& now = GetNEColors();
    EXPECT_EQ(now.midiBackground, geo.midiBackground);
    EXPECT_EQ(now.notes, geo.notes);
    EXPECT_EQ(now.noteFill, geo.noteFill);
    EXPECT_EQ(now.muted, geo.muted);
    EXPECT_EQ(now.mutedFill, geo.mutedFill);
    EXPECT_EQ(now.selected, geo.selected);
    EXPECT_EQ(now.moving, geo.moving);
    EXPECT_EQ(now.playPosition, geo.playPosition);
    EXPECT_EQ(now.background, before.background);
    EXPECT_EQ(now.middle, before.middle);
    EXPECT_EQ(now.maximum, before.maximum);
    EXPECT_THROW(d.ColorField(8), std::runtime_error);
    d.CancelBtn->click();
  });
  EditNEColors(false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(GetNEColors(), before) << "Cancel restores every field, the contrast too";
  EXPECT_EQ(corner(e), plain);

  // Spectrum mode: seven rows, the contrast bar on; OK keeps what is in force.
  WhenShown<TNEColors>([&](TNEColors& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Редактор Radedeza - цвета");
    EXPECT_EQ(d.ColorNameLBox->count(), 7);
    EXPECT_TRUE(d.ContrastBar->isEnabled());
    EXPECT_EQ(d.ContrastBar->value(), 13);
    d.ContrastBar->setValue(7);
    EXPECT_EQ(GetNEColors().contrast, 7u);
    d.SchemeCBox->setCurrentIndex(1);
    d.SetSchemeBtn->click();
    EXPECT_EQ(GetNEColors().middle, NEColorScheme1().middle);
    EXPECT_EQ(GetNEColors().contrast, 13u) << "the scheme's contrast";
    EXPECT_EQ(GetNEColors().midiBackground, before.midiBackground);
    d.OKBtn->click();
  });
  EditNEColors(true);
  EXPECT_EQ(GetNEColors().middle, NEColorScheme1().middle);
  EXPECT_EQ(GetNEColors().midiBackground, before.midiBackground);
}

// "Свойства MIDI-файла" edits the header of the edited notes under the window's caption; a change marks
// the document unsaved, OK without one leaves it as it was.
TEST_F(NoteEditorDialogsTest, TheMidiPropertiesOfTheEditedNotesMarkTheDocumentUnsavedWhenChanged) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(0, 22050, 40, 0, 0, 1, 1);
  notes->copyright = "Этюд";
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  hNEData* data = e->Data();
  data->saved = true;
  std::string caption;
  WhenShown<TMidiPropertyForm>([&](TMidiPropertyForm& f) {
    caption = f.windowTitle().toStdString();
    EXPECT_EQ(f.CopyrightEdit->text().toStdString(), "Этюд");
    f.OKBtn->click();
  });
  e->doMIDIProperties->trigger();
  EXPECT_EQ(caption, e->Caption() + " - свойства");
  EXPECT_TRUE(data->saved) << "nothing changed";
  WhenShown<TMidiPropertyForm>([&](TMidiPropertyForm& f) {
    f.CopyrightEdit->setText(QString::fromUtf8("Этюд №2"));
    f.OKBtn->click();
  });
  e->doMIDIProperties->trigger();
  EXPECT_EQ(notes->copyright, "Этюд №2");
  EXPECT_FALSE(data->saved);
  EXPECT_FALSE(e->Journal().CanUndo()) << "the header is no step of the journal";
}

}  // namespace
