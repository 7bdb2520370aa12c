// Error boxes and the handlers' calling pattern; a window asked for a document that already has one.
#include <stdexcept>

#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "core/TNotes.h"
#include "documents/TMidData.h"
#include "platform/base/Exception.h"
#include "platform/forms/Guard.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// The fixture adds nothing; `boxes` records each message box shown during a test.
class ErrorBoxesTest : public ShellTest {};

// Standard exceptions show their what() text; a platform::Exception and a thrown int both show the
// generic unknown-error text. Every box has the given caption, one OK button and the custom type.
TEST_F(ErrorBoxesTest, EveryFailureBecomesOneOkBoxUnderTheOperationsCaption) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"runtime", [] { throw std::runtime_error("Файл не существует"); }, "Файл не существует"},
      {"range", [] { throw std::range_error("Коэффициент"); }, "Коэффициент"},
      {"logic", [] { throw std::invalid_argument("аргумент"); }, "аргумент"},
      {"formLibrary", [] { throw platform::Exception("Окно с этими данными уже открыто."); }, "Неизвестная ошибка"},
      {"plainValue", [] { throw 42; }, "Неизвестная ошибка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so exactly one box is checked per failure.
    boxes.clear();
    EXPECT_FALSE(RunReported("Ошибка окна MIDI", c.fail));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка окна MIDI");
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].buttons, forms::mbOK);
    EXPECT_EQ(boxes[0].type, forms::TMsgDlgType::mtCustom);
  }
  boxes.clear();
  // A handler that succeeds returns true and adds no box; the three direct calls that follow fall
  // back to the default caption when none is given.
  EXPECT_TRUE(RunReported("x", [] {}));
  ShowErrorText("без заголовка");
  ShowError(std::runtime_error("e"));
  ShowUnknownError("Ошибка установки опций");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Ошибка");
  EXPECT_EQ(boxes[0].text, "без заголовка");
  EXPECT_EQ(boxes[1].caption, "Ошибка");
  EXPECT_EQ(boxes[2].text, "Неизвестная ошибка");
}

// Guarded swallows every kind of throw, including a string literal; an empty caption becomes the
// default one, and a registry exception shows its own text.
TEST_F(ErrorBoxesTest, NothingLeavesAGuardedHandler) {
  EXPECT_NO_THROW(forms::Guarded("Ошибка открытия файла", [] { throw std::runtime_error("x"); }));
  EXPECT_NO_THROW(forms::Guarded("", [] { throw platform::ERegistryException("реестр"); }));
  EXPECT_NO_THROW(forms::Guarded("", [] { throw "plain"; }));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
  EXPECT_EQ(boxes[1].caption, "Ошибка");
  EXPECT_EQ(boxes[1].text, "реестр");
  EXPECT_EQ(boxes[2].text, "Неизвестная ошибка");
}

// Opening a second window for the same data throws platform::Exception; when reported, that
// becomes the generic text, and still only one window is open.
TEST_F(ErrorBoxesTest, ASecondWindowForOneDocumentIsRefusedAsAnUnknownError) {
  StartMain();
  TPtr<TMidData> document;
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(0, 22050, 36, 0, 0, 1, 1);  // a MIDI window needs at least 100 ms
  MakeMidiData(TPtr<TGSData>(), notes, "RealTime", document);
  const TPtr<TWinData> data(document);
  OpenDocumentWindow(data);
  EXPECT_THROW(OpenDocumentWindow(data), platform::Exception);
  RunReported("Ошибка окна MIDI", [&] { OpenDocumentWindow(data); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Неизвестная ошибка");
  EXPECT_EQ(main->DocumentWindows().size(), 1u);

  // Null data throws runtime_error; the inner catch checks its message and rethrows, so
  // EXPECT_THROW still sees the type.
  EXPECT_THROW(
      {
        try {
          OpenDocumentWindow(TPtr<TWinData>());
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Внутренняя ошибка. Нет данных.");
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
