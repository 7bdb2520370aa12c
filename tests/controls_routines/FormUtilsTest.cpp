// The process, memory, text and cursor utilities.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "controls/FormUtils.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/MessageBox.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/support/TestSupport.h"

using namespace controls;

namespace {

// The first token becomes exe with its quotes removed and the rest becomes params. In the second
// call, leading blanks are skipped and the token a"b c"d is joined into one parameter, ab cd. It
// is written back quoted because it holds a blank. The empty "" token is dropped and runs of
// blanks become one blank.
TEST(FormUtils, SplittingACommandLine) {
  std::string exe, params;
  SplitCommandLine("prog word \"two words\"", exe, params);
  EXPECT_EQ(exe, "prog");
  EXPECT_EQ(params, "word \"two words\"");
  SplitCommandLine("  \"/opt/my prog\"   a\"b c\"d  \"\" e", exe, params);
  EXPECT_EQ(exe, "/opt/my prog");
  EXPECT_EQ(params, "\"ab cd\" e");
  SplitCommandLine("", exe, params);
  EXPECT_EQ(exe, "");
  EXPECT_EQ(params, "");
  SplitCommandLine(std::string("prog ") + std::string(300, 'x'), exe, params);
  EXPECT_EQ(params.size(), 300u);  // no 256-character limit
}

// DropT removes a leading T or t only when something follows it: "T" alone stays, "tab" loses its
// t, and "Form" is untouched. AnsiUpperFirstChar raises the first letter and lowers the rest,
// Cyrillic included.
TEST(FormUtils, SmallTextRoutines) {
  EXPECT_EQ(DropT("T"), "T");
  EXPECT_EQ(DropT("TForm"), "Form");
  EXPECT_EQ(DropT("tab"), "ab");
  EXPECT_EQ(DropT("Form"), "Form");
  EXPECT_EQ(AnsiUpperFirstChar("hELLO"), "Hello");
  EXPECT_EQ(AnsiUpperFirstChar("пРИВЕТ"), "Привет");
  EXPECT_EQ(AnsiUpperFirstChar(""), "");
  EXPECT_EQ(ResStr("x"), "x");
  // The copy belongs to the caller and is released with delete[].
  char* copy = StrPAlloc("abc");
  EXPECT_STREQ(copy, "abc");
  delete[] copy;
  setenv("RZ_TEST_ENV_VALUE", std::string(3000, 'v').c_str(), 1);
  EXPECT_EQ(GetEnvVar("RZ_TEST_ENV_VALUE").size(), 3000u);  // no 2048-character limit
  EXPECT_EQ(GetEnvVar("RZ_TEST_ENV_NOT_SET_AT_ALL"), "");
  // An empty list gives an invalid variant, one element gives that value itself, and two or more
  // give a list.
  EXPECT_FALSE(MakeVariant({}).isValid());
  EXPECT_EQ(MakeVariant({QVariant(5)}), QVariant(5));
  EXPECT_EQ(MakeVariant({QVariant(5), QVariant("a")}).toList().size(), 2);
}

TEST(FormUtils, MemoryBlocks) {
  // A size of zero gives no block, and a new block reads as all zero bytes.
  EXPECT_EQ(AllocMemo(0), nullptr);
  void* block = AllocMemo(10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GetMemoSize(block), 10);
  const char zeros[100] = {};
  EXPECT_TRUE(CompareMem(block, zeros, 10));
  std::memset(block, 7, 10);
  // Growing from 10 to 100 keeps the first 10 bytes (byte 9 is still 7) and fills the 90 new bytes
  // with zero.
  block = ReallocMemo(block, 100);
  EXPECT_EQ(GetMemoSize(block), 100);
  EXPECT_EQ(static_cast<char*>(block)[9], 7);
  EXPECT_TRUE(CompareMem(static_cast<char*>(block) + 10, zeros, 90));  // the growth is zero
  EXPECT_FALSE(CompareMem(block, zeros, 10));
  EXPECT_TRUE(CompareMem(block, zeros, 0));
  // HugeInc and HugeDec move the pointer by a byte count, so p lands on the same address
  // HugeOffset computes.
  void* p = block;
  HugeInc(p, 5);
  EXPECT_EQ(p, HugeOffset(block, 5));
  HugeDec(p, 5);
  EXPECT_EQ(p, block);
  // FreeMemo takes the pointer by reference and nulls it, so the second call gets a null block.
  FreeMemo(block);
  EXPECT_EQ(block, nullptr);
  FreeMemo(block);
  EXPECT_EQ(GetMemoSize(nullptr), 0);
  int items[5] = {1, 2, 3, 4, 5};
  void* table[5] = {&items[0], &items[1], &items[2], &items[3], &items[4]};
  // Three entries are copied from index 2 to index 0, so slots 0..2 end up holding the old entries
  // 2..4.
  HugeMove(table, 0, 2, 3);
  EXPECT_EQ(table[0], &items[2]);
  EXPECT_EQ(table[2], &items[4]);
  char dst[4] = {};
  // The count of 4 takes the terminating zero along with "abc".
  HMemCpy(dst, "abc", 4);
  EXPECT_STREQ(dst, "abc");
}

// StartWait calls nest: the hourglass stays until as many StopWait calls have been made, and the
// last one brings back the arrow that was showing at the first start.
TEST(FormUtils, TheNestedWaitCursor) {
  controlstest::EnsureApplication();
  forms::SetScreenCursor(forms::crArrow);
  StartWait();
  StartWait();
  EXPECT_EQ(forms::GetScreenCursor(), forms::crHourGlass);
  StopWait();
  EXPECT_EQ(forms::GetScreenCursor(), forms::crHourGlass);
  StopWait();
  EXPECT_EQ(forms::GetScreenCursor(), forms::crArrow);
  forms::SetScreenCursor(forms::crDefault);
  StopWait();  // a third changes nothing
  EXPECT_EQ(forms::GetScreenCursor(), forms::crDefault);
}

TEST(FormUtils, MessagesAndErrors) {
  controlstest::EnsureApplication();
  std::vector<forms::TMessageRequest> seen;
  forms::SetMessageScript([&](const forms::TMessageRequest& r) {
    seen.push_back(r);
    return forms::mrNo;
  });
  EXPECT_EQ(MsgBox("Заголовок", "Текст", MB_YESNO | MB_ICONQUESTION), forms::mrNo);
  EXPECT_THROW(NotImplemented(), forms::EAbort);
  // The script is cleared before any ASSERT can return early, so no later test has its dialogs
  // answered with mrNo.
  forms::SetMessageScript(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Заголовок");
  EXPECT_EQ(seen[0].buttons, forms::mbYes | forms::mbNo);
  EXPECT_EQ(seen[0].type, forms::TMsgDlgType::mtConfirmation);
  EXPECT_EQ(seen[1].text, "Функция не реализована");

  try {
    // ADD_FAILURE is reached only if nothing was thrown; the message is the fixed prefix, the
    // code, then strerror's text.
    RaiseWin32Error(ENOENT);
    ADD_FAILURE();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ENOENT);
    EXPECT_EQ(e.Message(), std::string("System Error.  Code: 2.\n") + std::strerror(ENOENT));
  }
  RaiseWin32Error(0);  // no error, nothing raised
  // errno is given a nonzero value first, since RaiseWin32Error(0) above raises nothing.
  errno = EACCES;
  EXPECT_THROW(CheckWin32(false), EOSError);
  CheckWin32(true);
  try {
    ResourceNotFound(42);
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource 42 not found");
  }
}

TEST(FormUtils, LibrariesAndTheSystemVersion) {
  // A library that cannot be found throws EOSError rather than returning null.
  void* libm = LoadDLL("libm.so.6");
  EXPECT_NE(libm, nullptr);
  EXPECT_FALSE(RegisterServer("libm.so.6"));  // no registration entry
  EXPECT_THROW(LoadDLL("libdoes-not-exist.so"), EOSError);
  // The expected version is uname's output with the trailing newline and blanks removed.
  const auto r = rztest::Run("uname -s -r -v");
  ASSERT_EQ(r.status, 0);
  std::string want = r.output;
  while (!want.empty() && (want.back() == '\n' || want.back() == ' ')) want.pop_back();
  EXPECT_EQ(GetWindowsVersion(), want);
}

TEST(FormUtils, DelayHandlesMessagesForThatLong) {
  controlstest::EnsureApplication();
  const auto start = std::chrono::steady_clock::now();
  Delay(30);
  // 29 rather than 30 leaves one millisecond of slack for clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
}

}  // namespace
