// The form library: filters and default extensions of the file dialogs, message box captions and buttons,
// scripted answers, posting to a form's window from other threads, window procedures, the silent abort.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/base/ThreadQueue.h"
#include "platform/base/Window.h"
#include "platform/forms/Application.h"
#include "platform/forms/FileDialog.h"
#include "platform/forms/FormWindow.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/Guard.h"
#include "platform/forms/MessageBox.h"

namespace {

// Selects Qt's offscreen platform so the form library starts without a display; the overwrite flag
// 1 replaces any value already set. Every test that needs the application calls this, so
// Initialize may run more than once.
void EnsureApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  forms::Application().Initialize();
}

TEST(FileDialogFilter, PairsBecomeQtFiltersWithTheirPatterns) {
  // Each filter in description|pattern form must give the Qt filters listed. Patterns split on ';'
  // become a space-separated list in parentheses, and the empty entry from ';;' is skipped. A
  // description with a missing or empty pattern gets (*). The empty filter gives no entries.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"Аудио-файлы (*.wav)|*.wav|All Files (*.*)|*.*", {"Аудио-файлы (*.wav) (*.wav)", "All Files (*.*) (*.*)"}},
      {"Файлы MPEG|*.mp1;*.mp2;;*.mp3", {"Файлы MPEG (*.mp1 *.mp2 *.mp3)"}},
      {"Без шаблона", {"Без шаблона (*)"}},
      {"A|*.a|B|", {"A (*.a)", "B (*)"}},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(forms::ConvertFilter(filter), expected) << filter;
}

TEST(FileDialogFilter, TheDefaultExtensionGoesOnlyOnNamesWithoutOne) {
  // The extension is added only when the last path component has no dot. A dot in a directory name
  // does not count, and neither does a leading dot as in .hidden. An existing extension is kept
  // whatever its case, and an empty extension or empty name leaves the name unchanged.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/a/song", "mid", "/a/song.mid"},
      {"/a/song.MID", "mid", "/a/song.MID"},
      {"/a.b/song", "mid", "/a.b/song.mid"},
      {"/a/.hidden", "wav", "/a/.hidden.wav"},
      {"/a/song", "", "/a/song"},
      {"", "wav", ""},
  };
  for (const auto& [name, ext, expected] : cases) EXPECT_EQ(forms::ApplyDefaultExt(name, ext), expected) << name;
}

// A save dialog's name without an extension takes the extension of the type the user left chosen; a type
// of no single extension (all files) gives the default one. An open dialog keeps the default.
TEST(FileDialog, TheChosenTypeGivesASavedNameItsExtension) {
  EnsureApplication();
  // Types are numbered from 1 in filter order, and a type with several patterns takes its first
  // one. Type 2 lists *.mid;*.midi and gives mid. Type 4 (*.*) gives none, so the default wne is
  // used.
  const std::string filter = "Editor (*.wne)|*.wne|MIDI (*.mid)|*.mid;*.midi|MusicXML (*.musicxml *.mxl)|*.musicxml;*.mxl|"
                             "All (*.*)|*.*";
  struct TypeCase {
    int type;
    std::string name, expected;
    bool save;
  };
  // The case {2, take.mxl} keeps its own extension. The last case is an open dialog, which ignores
  // type 3 and applies the default.
  const TypeCase cases[] = {
      {1, "/t/take", "/t/take.wne", true},       {2, "/t/take", "/t/take.mid", true},
      {3, "/t/take", "/t/take.musicxml", true},  {4, "/t/take", "/t/take.wne", true},
      {2, "/t/take.mxl", "/t/take.mxl", true},   {3, "/t/take", "/t/take.wne", false},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type);
    // The script receives the request, sets the chosen type on it, and returns the name as the
    // dialog's answer for Execute to complete.
    forms::SetFileDialogScript([&](forms::TFileDialogRequest& r) -> std::optional<std::string> {
      r.filterIndex = c.type;
      return c.name;
    });
    // TSaveDialog converts to a TOpenDialog pointer, so one loop drives both kinds.
    std::unique_ptr<forms::TOpenDialog> dialog;
    if (c.save)
      dialog = std::make_unique<forms::TSaveDialog>();
    else
      dialog = std::make_unique<forms::TOpenDialog>();
    dialog->DefaultExt = "wne";
    dialog->Filter = filter;
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->FileName, c.expected);
    EXPECT_EQ(dialog->FilterIndex, c.type);
  }
  // Index 0 and an index past the last type (5) give an empty extension, as does the all-files
  // type 4.
  const std::pair<int, std::string> extensions[] = {{1, "wne"}, {2, "mid"}, {3, "musicxml"}, {4, ""}, {5, ""}, {0, ""}};
  for (const auto& [index, ext] : extensions) EXPECT_EQ(forms::FilterExtension(filter, index), ext) << index;
  // Clearing the script keeps it from answering dialogs in later tests.
  forms::SetFileDialogScript(nullptr);
}

TEST(FileDialog, AScriptChoosesAndTheChoiceGetsTheDefaultExtension) {
  EnsureApplication();
  std::vector<forms::TFileDialogRequest> seen;
  forms::SetFileDialogScript([&](const forms::TFileDialogRequest& r) -> std::optional<std::string> {
    seen.push_back(r);
    // The first call answers a name; the second returns nullopt, which Execute reports as false
    // and which leaves FileName untouched.
    return seen.size() == 1 ? std::optional<std::string>("/tmp/x/take") : std::nullopt;
  });
  forms::TSaveDialog dialog;
  dialog.DefaultExt = "wav";
  dialog.FileName = "*.wav";
  dialog.Title = "Сохранить";
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/tmp/x/take.wav");
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/tmp/x/take.wav") << "a cancelled dialog keeps the name";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].save);
  EXPECT_EQ(seen[0].fileName, "*.wav");
  // The second request starts from the name the first Execute produced, extension included.
  EXPECT_EQ(seen[1].fileName, "/tmp/x/take.wav");
  forms::SetFileDialogScript(nullptr);
}

TEST(MessageBox, KindsAndButtonsHaveTheProgramsCaptionsAndResults) {
  EnsureApplication();
  forms::Application().SetTitle("RO-ZARU Pro");
  EXPECT_EQ(forms::MessageDlgCaption(forms::TMsgDlgType::mtConfirmation), "Подтверждение");
  EXPECT_EQ(forms::MessageDlgCaption(forms::TMsgDlgType::mtInformation), "Информация");
  EXPECT_EQ(forms::MessageDlgCaption(forms::TMsgDlgType::mtError), "Ошибка");
  EXPECT_EQ(forms::MessageDlgCaption(forms::TMsgDlgType::mtWarning), "Предупреждение");
  // mtCustom has no fixed caption and takes the application title set above.
  EXPECT_EQ(forms::MessageDlgCaption(forms::TMsgDlgType::mtCustom), "RO-ZARU Pro");
  // Each button maps to its own modal result, and every button has a non-empty caption.
  const std::vector<std::pair<forms::TMsgDlgBtn, forms::TModalResult>> results = {
      {forms::mbYes, forms::mrYes}, {forms::mbNo, forms::mrNo}, {forms::mbOK, forms::mrOk},
      {forms::mbCancel, forms::mrCancel}, {forms::mbNoToAll, forms::mrNoToAll}};
  for (const auto& [button, result] : results) {
    EXPECT_EQ(forms::ButtonResult(button), result);
    EXPECT_FALSE(forms::ButtonCaption(button).empty());
  }
  EXPECT_EQ(forms::ButtonCaption(forms::mbNoToAll), "Н&ет для всех");

  std::vector<forms::TMessageRequest> seen;
  forms::SetMessageScript([&](const forms::TMessageRequest& r) {
    seen.push_back(r);
    return forms::mrNo;
  });
  // Buttons combine with |. MessageDlg returns the script's mrNo, and the request it saw carries
  // the caption for the kind and the help context unchanged.
  EXPECT_EQ(forms::MessageDlg("Закрыть?", forms::TMsgDlgType::mtConfirmation, forms::mbYes | forms::mbNo, 10650),
            forms::mrNo);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Подтверждение");
  EXPECT_EQ(seen[0].helpContext, 10650);
  forms::SetMessageScript(nullptr);
}

TEST(FormWindow, PostsFromOtherThreadsArriveOnTheGuiThreadInOrderAndStopWithTheWindow) {
  EnsureApplication();
  const std::thread::id gui = std::this_thread::get_id();
  std::vector<uintptr_t> received;
  bool onGui = true;
  // The handler records each wParam and notes whether every call ran on the test's thread, which
  // is the GUI thread here.
  auto window = std::make_unique<forms::TFormWindow>([&](const platform::Message& m) {
    onGui = onGui && std::this_thread::get_id() == gui;
    received.push_back(m.wParam);
  });
  const platform::WindowHandle handle = window->Handle();
  std::thread poster([handle] {
    for (uintptr_t i = 0; i < 100; ++i) EXPECT_TRUE(platform::PostMessage(handle, 33770, i, 0));
  });
  poster.join();
  // Posts from another thread are only queued; they are handled when the Qt event loop runs, here
  // through processEvents.
  EXPECT_TRUE(received.empty()) << "nothing is handled outside the message loop";
  QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 100u);
  for (uintptr_t i = 0; i < 100; ++i) EXPECT_EQ(received[i], i);
  EXPECT_TRUE(onGui);

  // Queued but not yet handled when the window closes: dropped.
  EXPECT_TRUE(platform::PostMessage(handle, 33770, 7, 0));
  // Resetting the pointer destroys the window. The queued message with wParam 7 is dropped and the
  // handle refuses further posts, so received stays at 100.
  window.reset();
  EXPECT_FALSE(platform::PostMessage(handle, 33770, 8, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(received.size(), 100u);
}

}  // namespace

TEST(Guarded, TheSilentAbortShowsNothingAndOtherFailuresAreReported) {
  std::vector<std::string> reports;
  forms::SetErrorReporter([&](const std::string& caption, const std::string& text) { reports.push_back(caption + ": " + text); });
  // EAbort produces no report with either caption, so only four of the six guarded calls reach the
  // reporter.
  forms::Guarded("Ошибка", [] { throw forms::EAbort(""); });
  forms::Guarded("", [] { throw forms::EAbort(""); });
  // The application's catch-all shows the library's exceptions by their message; a handler that names its
  // operation shows only standard exceptions so, anything else as unknown.
  forms::Guarded("", [] { throw forms::EReadError("Stream read error"); });
  // The empty-caption call just above is reported under a default caption with the exception's own
  // message, as the first expected report shows. With a caption given, the same EReadError is
  // reported as unknown.
  forms::Guarded("Ошибка окна MIDI", [] { throw forms::EReadError("Stream read error"); });
  forms::Guarded("Ошибка окна MIDI", [] { throw std::runtime_error("Нет памяти."); });
  forms::Guarded("Ошибка окна MIDI", [] { throw 7; });
  forms::SetErrorReporter(nullptr);
  // Reports arrive in call order; the runtime_error keeps its what() text, while the thrown int is
  // reported as unknown.
  EXPECT_EQ(reports,
            (std::vector<std::string>{"Ошибка: Stream read error", "Ошибка окна MIDI: Неизвестная ошибка",
                                      "Ошибка окна MIDI: Нет памяти.", "Ошибка окна MIDI: Неизвестная ошибка"}));
}

TEST(WindowProcedures, ASubclassSeesDispatchedAndSentMessagesAndTheDestroy) {
  std::vector<uint32_t> own, seen;
  const platform::WindowHandle h =
      platform::CreateThreadWindow([&](const platform::Message& m) { own.push_back(m.message); });
  // The window's current procedure is kept so the new one can forward to it.
  const platform::WndProc previous = platform::GetWindowProc(h);
  ASSERT_NE(previous, nullptr);
  const platform::WndProc mine = platform::MakeWndProc([&, previous](platform::Message& m) -> intptr_t {
    seen.push_back(m.message);
    // WM_USER + 2 is answered with 7 without forwarding, so the window's own handler never sees
    // it; every other message goes on to the previous procedure.
    return m.message == platform::WM_USER + 2 ? 7 : platform::CallWindowProc(previous, m);
  });
  EXPECT_EQ(platform::SetWindowProc(h, mine), previous);
  EXPECT_EQ(platform::GetWindowProc(h), mine);
  platform::PostMessage(h, platform::WM_USER + 1, 0, 0);
  platform::Message m;
  while (platform::PeekMessage(m, true)) platform::DispatchMessage(m);
  // SendMessage calls the procedure directly and returns its result, which is 7 here.
  EXPECT_EQ(platform::SendMessage(h, platform::WM_USER + 2, 0, 0), 7);
  // DestroyWindow delivers WM_DESTROY through the current procedure, which forwards it, so both
  // lists end with it.
  platform::DestroyWindow(h);
  EXPECT_EQ(seen, (std::vector<uint32_t>{platform::WM_USER + 1, platform::WM_USER + 2, platform::WM_DESTROY}));
  EXPECT_EQ(own, (std::vector<uint32_t>{platform::WM_USER + 1, platform::WM_DESTROY}));
  EXPECT_FALSE(platform::IsWindow(h));
  // After destruction the handle has no procedure. Get and Set return nullptr, and SendMessage
  // returns 0.
  EXPECT_EQ(platform::GetWindowProc(h), nullptr);
  EXPECT_EQ(platform::SetWindowProc(h, mine), nullptr);
  EXPECT_EQ(platform::SendMessage(h, platform::WM_USER + 2, 0, 0), 0);
}
