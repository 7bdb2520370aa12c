// The library's utility module, first half: message boxes, libraries, waiting while messages are handled,
// memory blocks, environment variables, splitting a command line, small string routines, cursors (new
// screen cursors, cursors from the program's resources, the nested wait cursor), the exceptions for
// missing resources and system errors, and the system's version as text. The drawing and window routines
// of the module are in FormDraw.h.
#pragma once

#include <QCursor>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/OutOfResources.h"
#include "platform/base/Exception.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/ModalResult.h"

namespace controls {

// A resource of the program that is not there ("Resource %s not found").
class EResNotFound : public platform::Exception {
public:
  using Exception::Exception;
};
// A failure of the system, with its error number.
class EOSError : public platform::Exception {
public:
  EOSError(const std::string& message, int code) : Exception(message), ErrorCode(code) {}
  int ErrorCode = 0;
};

// --- messages ---

// Message-box flags as the program passes them: the buttons in the low four bits, the picture in the next.
inline constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                          MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                          MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
// The application's message box; its answer is the modal result of the button pressed.
forms::TModalResult MsgBox(const std::string& caption, const std::string& text, unsigned flags);
forms::TModalResult MsgDlg(const std::string& msg, forms::TMsgDlgType type, forms::TMsgDlgButtons buttons, int helpCtx);
void Beep();
// Shows "Функция не реализована" and gives up silently (EAbort).
[[noreturn]] void NotImplemented();

// --- libraries ---

// Opens a shared library; raises EOSError with the loader's text when it cannot.
void* LoadDLL(const std::string& libName);
// Calls the library's "DllRegisterServer" when it has one; true when it had.
bool RegisterServer(const std::string& moduleName);

// Handles the application's events until that many milliseconds of the program's clock have passed.
void Delay(int64_t msecs);
// Null for none, the value itself for one, a list of them for more.
QVariant MakeVariant(const std::vector<QVariant>& values);

// --- memory blocks (zero-filled, with their size) ---

void* AllocMemo(int64_t size);
void* ReallocMemo(void* block, int64_t size);
void FreeMemo(void*& block);
int64_t GetMemoSize(void* block);
bool CompareMem(const void* p1, const void* p2, size_t length);
void HugeInc(void*& p, int64_t count);
void HugeDec(void*& p, int64_t count);
void* HugeOffset(void* p, int64_t count);
void HMemCpy(void* dest, const void* source, size_t count);
// Moves count pointer-sized elements of the array at base from one index to another.
void HugeMove(void* base, int64_t dst, int64_t src, int64_t count);

// --- texts ---

std::string GetEnvVar(const std::string& name);
// The program name and the rest of the parameters, joined by blanks, each in double quotes when it
// holds a blank.
void SplitCommandLine(const std::string& cmdLine, std::string& exeName, std::string& params);
std::string AnsiUpperFirstChar(const std::string& s);
// A new zero-terminated copy, freed by the caller with delete[].
char* StrPAlloc(const std::string& s);
const char* StringToPChar(const std::string& s);
std::string DropT(const std::string& s);
inline std::string ResStr(const std::string& s) { return s; }

// --- cursors ---

// The cursor shown while the program waits (the hourglass).
extern int WaitCursor;
// An animated cursor from the program's resources (a Qt resource path, ":/cursors/x.ani"): its first frame
// with its hot spot. False when there is no such resource or it is no animated cursor.
bool LoadAniCursor(const std::string& resource, QCursor& cursor);
// The same cursor as a cursor that animates: one frame for each step of the animation, with the step's time.
bool LoadAniCursorFrames(const std::string& resource, std::vector<forms::TCursorFrame>& frames);
// Makes a cursor of the program's resources (".cur" or ".ani") a new screen cursor and gives its number
// (100 to 32767); an animated one animates while it is the screen cursor. Raises EResNotFound when the
// resource is missing or no cursor, EOutOfResources when every number is taken.
int DefineCursor(const std::string& resource);
void StartWait();
void StopWait();

// --- errors ---

[[noreturn]] void ResourceNotFound(const std::string& resName);
[[noreturn]] void ResourceNotFound(int resId);
// Raises EOSError for a non-zero error number with "System Error.  Code: %d." and the system's text.
void RaiseWin32Error(int code);
// Raises the last system error (errno) when the flag is false.
void CheckWin32(bool ok);

// The system's name and version ("Linux 6.1.0-13-amd64 #1 SMP ..."), trimmed.
std::string GetWindowsVersion();

}  // namespace controls
