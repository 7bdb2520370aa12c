// The shell's windows: the main window, the three document windows, the recognition settings, the
// equalizer, the about box, the MIDI properties dialog and the progress dialog; the main window after a drop.
#include <QApplication>
#include <QFileDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "app/iAbout.h"
#include "app/iChildG.h"
#include "app/iChildW.h"
#include "app/iLongOperationForm.h"
#include "app/iMDIchld.h"
#include "app/iMain1.h"
#include "app/iMidiProp.h"
#include "app/iequaliz.h"
#include "core/MidiExport.h"
#include "core/halgdat.h"
#include "core/iLongOperation.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "platform/forms/Application.h"
#include "platform/forms/FileDialog.h"
#include "platform/forms/MessageBox.h"
#include "tools/rz-shot/ShotRegistry.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace rzshot {
namespace {

// Throws when no window of the kind is open. Draws the MDI sub-window when there is one, so that
// the picture includes its frame and title; otherwise it draws the child itself.
QImage DrawDocumentWindow(TShotContext& c, int kind, const char* what) {
  TMDIChild* window = FindDocumentWindow(c, kind, what);
  c.main->ActivateDocumentWindow(window);
  return DrawWidget(window->SubWindow() ? static_cast<QWidget*>(window->SubWindow()) : window);
}

const TShotRegistration kMain("main", "the main window (with the FILEs open in it)",
                              [](TShotContext& c) { return DrawWidget(c.main); });

// The FILEs dropped onto the main window as a file manager drops them (instead of the command line's opening).
const TShotRegistration kMainDrop("main-drop", "the main window after the FILEs were dragged onto it", [](TShotContext& c) {
  // Closes the windows that the command line opened, so that only the dropped files show.
  // MarkCloseConfirmed lets each one close without asking to save.
  for (TMDIChild* window : c.main->DocumentWindows()) {
    window->MarkCloseConfirmed();
    window->Close();
  }
  // Lets the closed windows go before the drop arrives.
  Pump();
  QList<QUrl> urls;
  // The URLs carry absolute paths, as a file manager's drag does, so relative FILE names work.
  for (const std::string& file : c.files) urls.push_back(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(file)).absoluteFilePath()));
  QMimeData data;
  data.setUrls(urls);
  // Drops at the centre of the MDI area, where documents are accepted.
  const QPoint at = c.main->MdiArea()->geometry().center();
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(c.main, &enter);
  QDropEvent drop(QPointF(at), offered, &data, Qt::NoButton, Qt::NoModifier);
  // As in a real drag, the drop is sent only when the enter event was accepted.
  if (enter.isAccepted()) QApplication::sendEvent(c.main, &drop);
  // With no FILEs nothing has to be accepted, so the bare main window is drawn.
  if (!c.files.empty() && !drop.isAccepted()) throw std::runtime_error("the main window refused the drop");
  Pump();
  return DrawWidget(c.main);
});

const TShotRegistration kAudio("audio", "the audio window of an audio FILE",
                               [](TShotContext& c) { return DrawDocumentWindow(c, dkWave, "audio"); });

const TShotRegistration kMidi("midi", "the MIDI window of a .mid FILE",
                              [](TShotContext& c) { return DrawDocumentWindow(c, dkMidi, "MIDI"); });

const TShotRegistration kGS("gs", "the GS window of a .gs FILE, or of the recognition of an audio FILE",
                            [](TShotContext& c) {
                              // With no .gs FILE, recognition of the audio window builds the GS
                              // window. MakeGS asks it to open one, and AskMIDI is turned off so
                              // that no question interrupts the run. These change the shared
                              // options for the rest of the run.
                              if (!FindDocumentWindow(c, dkGS, "GS", false)) {
                                // Recognition opens the GS window when the options ask for it.
                                auto* audio = dynamic_cast<TWaveChild*>(FindDocumentWindow(c, dkWave, "GS or audio"));
                                GetGenData()->MakeGS = true;
                                GetGenData()->AskMIDI = false;
                                // Throws before this point when neither a GS window nor an audio
                                // window is open.
                                audio->doTranscribeExecute();
                                // Lets the new GS window appear before it is looked up.
                                Pump();
                              }
                              return DrawDocumentWindow(c, dkGS, "GS");
                            });

const TShotRegistration kGSGrid("gs-grid",
                                "the GS window of a .gs FILE, or of the recognition of an audio FILE, with its bars and "
                                "beats shown (those the recognition found, or the settings' tempo)",
                                [](TShotContext& c) {
                                  if (!FindDocumentWindow(c, dkGS, "GS", false)) {
                                    auto* audio = dynamic_cast<TWaveChild*>(FindDocumentWindow(c, dkWave, "GS or audio"));
                                    GetGenData()->MakeGS = true;
                                    GetGenData()->AskMIDI = false;
                                    audio->doTranscribeExecute();
                                    Pump();
                                  }
                                  // The lookup throws when recognition opened no GS window; the
                                  // cast fails only when the window is not a TGSChild.
                                  auto* gs = dynamic_cast<TGSChild*>(FindDocumentWindow(c, dkGS, "GS"));
                                  if (!gs) throw std::runtime_error("no GS window opened");
                                  // The action toggles the grid, so it is triggered only while the
                                  // grid is hidden; otherwise an open grid would be turned off.
                                  if (!gs->GridShown()) gs->doShowGrid->trigger();
                                  Pump();
                                  return DrawDocumentWindow(c, dkGS, "GS");
                                });

const TShotRegistration kSettings("settings", "the recognition settings dialog", [](TShotContext& c) {
  return DrawModal(c, [&] { c.main->doRecognitionSettingsExecute(); });
});

const TShotRegistration kSettingsNetwork("settings-network",
                                         "the recognition settings dialog with the note network chosen",
                                         [](TShotContext& c) {
                                           // Sets apPitchMethod to 6 before the dialog opens, so
                                           // that the dialog reads this value and shows it chosen.
                                           GetAlgData()->items[apPitchMethod].SetValue(6);
                                           return DrawModal(c, [&] { c.main->doRecognitionSettingsExecute(); });
                                         });

const TShotRegistration kEqualizer("equalizer", "the equalizer window", [](TShotContext& c) {
  c.main->doShowEqualizerExecute();
  Pump();
  // The form is looked up only after the show command and a Pump, since it may not exist before
  // that.
  QWidget* form = GetEqualizerPlugin()->Form();
  if (!form) throw std::runtime_error("the equalizer has no window");
  return DrawWidget(form);
});

// A first run's start: the splash over the main window as the program starts (left), and the screen when
// the welcome box shows (right), which waits until the splash has closed.
const TShotRegistration kStartWelcome("start-welcome",
                                      "the first run's start: the splash, then the screen when the welcome box shows",
                                      [](TShotContext& c) {
                                        // A QPointer, because the splash can delete itself; it
                                        // then reads as null and DrawScreen skips it.
                                        QPointer<TLogoForm> splash = new TLogoForm(c.main);
                                        Pump();
                                        const QImage atStart = DrawScreen({c.main, splash});
                                        // With no script, the welcome box shows as a real modal
                                        // window instead of being answered at once.
                                        forms::SetMessageScript(nullptr);  // the welcome as the user sees it
                                        // Started by hand because the main window was shown with
                                        // startTimerOnShow off; its ticks lead to the welcome box.
                                        c.main->Timer1->start();
                                        QEventLoop running;
                                        // Caps the wait at fifteen seconds when no box ever shows.
                                        QTimer::singleShot(15000, &running, &QEventLoop::quit);
                                        const QImage atWelcome =
                                            DrawWhileModal([&] { running.exec(); },
                                                           [&](QWidget* box) {
                                                             // Ends the wait loop only after the box is rejected
                                                             // and its own loop returns, because the quit is
                                                             // queued.
                                                             QTimer::singleShot(0, &running, &QEventLoop::quit);
                                                             return DrawScreen({c.main, splash, box});
                                                           });
                                        c.main->Timer1->stop();
                                        // Puts back a box script that records each later box and
                                        // answers it with Cancel.
                                        forms::SetMessageScript([&c](const forms::TMessageRequest& request) {
                                          c.boxes.push_back(request.caption + ": " + request.text);
                                          return forms::mrCancel;
                                        });
                                        // Without a welcome box the run fails as one that drew
                                        // nothing.
                                        if (atWelcome.isNull()) return QImage();
                                        // The two screens side by side with an 8-pixel black gap:
                                        // two 800 by 600 screens give a picture of 1608 by 600.
                                        QImage both(atStart.width() + 8 + atWelcome.width(),
                                                    std::max(atStart.height(), atWelcome.height()),
                                                    QImage::Format_RGB32);
                                        both.fill(Qt::black);
                                        QPainter painter(&both);
                                        painter.drawImage(0, 0, atStart);
                                        painter.drawImage(atStart.width() + 8, 0, atWelcome);
                                        return both;
                                      });

const TShotRegistration kAbout("about", "the about box",
                               [](TShotContext& c) { return DrawModal(c, [&] { c.main->About1Click(); }); });

// Work that stands at 40 of 100 for a second, so that the progress dialog shows its gauge while it is
// drawn; the dialog refuses to close before the work ends and then closes by itself.
class TStandingTask final : public TLongTask {
public:
  // About one second of work (500 steps of 2 ms), checking for cancel at each step so that the
  // dialog can stop it.
  void Run() override {
    for (int i = 0; i < 500; ++i) {
      CheckCancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  int GetMax() override { return 100; }
  int GetPosition() override { return 40; }
  bool HasProgress() override { return true; }
};

// Drawn after a few ticks of its timer, so that the gauge shows the work's progress; the run then ends by
// itself when the work does.
const TShotRegistration kProgress("progress", "the progress dialog of a long task (with a long description)",
                                  [](TShotContext&) {
                                    TiLongOperationForm form;
                                    // RunLongTask shows its progress on this form; the host is
                                    // cleared again before the form is destroyed.
                                    SetLongOperationHost(&form);
                                    TStandingTask task;
                                    QImage image;
                                    // 300 ms in, while the one-second task still runs, the pending
                                    // events are handled and the form is grabbed with its gauge.
                                    QTimer::singleShot(300, &form, [&] {
                                      forms::Application().ProcessMessages();
                                      image = form.grab().toImage();
                                    });
                                    try {
                                      // The long description is there to test how the dialog lays
                                      // out long text.
                                      RunLongTask(&task, Tr("rz-shot", "Распознавание"),
                                                  Tr("rz-shot", "/home/user/Музыка/Записи концертов/Запись с концерта, вторая часть.wav"));
                                    } catch (const std::exception& e) {
                                      // A failed run is only printed; when the grab never ran, the
                                      // image stays null and the run reports that nothing was
                                      // drawn.
                                      std::fprintf(stderr, "rz-shot: the run failed: %s\n", e.what());
                                    }
                                    SetLongOperationHost(nullptr);
                                    return image;
                                  });

const TShotRegistration kMidiProperties(
    "midi-properties", "the MIDI properties dialog (of a .mid FILE, or of new notes)", [](TShotContext& c) {
      TPtr<TNotes> notes;
      std::string name = Tr("rz-shot", "Новый");
      // Uses the open MIDI window's notes and caption. With no .mid FILE, new recognition notes
      // are made under a translated default name.
      if (TMDIChild* window = FindDocumentWindow(c, dkMidi, "MIDI", false)) {
        notes = GetWindowData(window).DynamicCast<TMidData>()->notes;
        name = window->Caption();
      } else {
        NewRecognitionNotes(*GetAlgData(), notes);
      }
      // The dialog edits the notes found above; the window's own data is not reloaded here.
      return DrawModal(c, [&] { EditMidiProperties(notes, name); });
    });

// Throws when no MIDI window is open; the save dialog opens with the first filter containing
// "MusicXML" chosen.
const TShotRegistration kMidiSave(
    "midi-save", "the MIDI window's save dialog (of a .mid FILE) with MusicXML sheet music chosen as the type",
    [](TShotContext& c) { return DrawSaveDialog(FindDocumentWindow(c, dkMidi, "MIDI"), "MusicXML"); });

}  // namespace
}  // namespace rzshot
