/*
 * Gathers small helpers for the forms layer: message boxes built from packed flag bits, shared
 * libraries opened with dlopen, a delay that keeps handling events, zero-filled memory blocks that
 * carry their size, command-line and string routines, cursors read through QFile, and exceptions
 * for missing resources and errno failures. Memory blocks keep a BlockHeader just in front of the
 * pointer handed out, so the block routines only work on pointers from AllocMemo or ReallocMemo.
 * StartWait and StopWait share a nesting counter and the saved screen cursor, so their calls must
 * pair up. DefineCursor chains ReadResource, CursorFromIconFile and LoadAniCursorFrames to
 * register a new cursor number.
 */
#include "controls/FormUtils.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "controls/AniFile.h"
#include "controls/ZxBeep.h"
#include "controls/Zxconst.h"
#include "controls/Zxstrutils.h"
#include "platform/base/Clock.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/Icon.h"
#include "platform/forms/MessageBox.h"

namespace controls {

// Held as an int so it can name any cursor number, including one made by DefineCursor; StartWait
// casts it to TCursor.
int WaitCursor = forms::crHourGlass;

namespace {

// Depth of nested StartWait calls; only the step from 0 to 1 and back changes the screen cursor.
int gWaitCount = 0;
// The screen cursor from before the outermost StartWait, put back when the count returns to 0.
forms::TCursor gSavedCursor = forms::crDefault;

// A block keeps its size in front of it.
struct BlockHeader {
  int64_t size;
  // With pad the header is 16 bytes, so the caller's data starts 16 bytes after the address calloc
  // or realloc returned.
  int64_t pad;
};

// Steps back one header from the caller's pointer; valid only for blocks made by AllocMemo or
// ReallocMemo.
BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// Any byte up to and including the blank counts as space, so tabs, newlines and other control
// characters are cut from both ends.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool ReadResource(const std::string& resource, std::vector<uint8_t>& bytes) {
  QFile file(QString::fromStdString(resource));
  // A file that opens but is empty still gives true with no bytes; parsing it is left to the
  // callers.
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.readAll();
  bytes.assign(data.begin(), data.end());
  return true;
}

// A still cursor of an icon or cursor file: its image and, for a cursor file, the hot spot of its entry.
bool CursorFromIconFile(const std::vector<uint8_t>& bytes, QCursor& cursor) {
  try {
    const forms::TIconFile file = forms::ParseIconFile(bytes);
    forms::TIcon icon;
    icon.LoadFromBytes(bytes);
    const forms::TIconDirEntry& e = file.entries[forms::SelectIconImage(file.entries, 0)];
    // In a cursor file (type 2) an entry's planes and bit-count fields hold the hot spot's x and
    // y; an icon gets its centre instead, e.g. 16 and 16 for a 32 by 32 image.
    const int hx = file.type == 2 ? e.planes : icon.GetWidth() / 2;
    const int hy = file.type == 2 ? e.bitCount : icon.GetHeight() / 2;
    cursor = QCursor(QPixmap::fromImage(icon.Image()), hx, hy);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

}  // namespace

// --- messages ---

forms::TModalResult MsgBox(const std::string& caption, const std::string& text, unsigned flags) {
  forms::TMsgDlgButtons buttons = forms::mbOK;
  // Only one button set and one picture are taken; e.g. flags 0x24 (MB_YESNO | MB_ICONQUESTION)
  // give Yes and No with a confirmation picture, and an unknown low nibble falls back to OK alone.
  switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = forms::mbOK | forms::mbCancel; break;
    case MB_ABORTRETRYIGNORE: buttons = forms::mbAbort | forms::mbRetry | forms::mbIgnore; break;
    case MB_YESNOCANCEL: buttons = forms::mbYes | forms::mbNo | forms::mbCancel; break;
    case MB_YESNO: buttons = forms::mbYes | forms::mbNo; break;
    case MB_RETRYCANCEL: buttons = forms::mbRetry | forms::mbCancel; break;
    default: break;
  }
  forms::TMsgDlgType type = forms::TMsgDlgType::mtCustom;
  switch (flags & 0xF0) {
    case MB_ICONERROR: type = forms::TMsgDlgType::mtError; break;
    case MB_ICONQUESTION: type = forms::TMsgDlgType::mtConfirmation; break;
    case MB_ICONWARNING: type = forms::TMsgDlgType::mtWarning; break;
    case MB_ICONINFORMATION: type = forms::TMsgDlgType::mtInformation; break;
    default: break;
  }
  return forms::ShowMessageBox(text, caption, buttons, type);
}

forms::TModalResult MsgDlg(const std::string& msg, forms::TMsgDlgType type, forms::TMsgDlgButtons buttons, int helpCtx) {
  return forms::MessageDlg(msg, type, buttons, helpCtx);
}

void Beep() { MessageBeep(); }

void NotImplemented() {
  // The default cursor is set first so a wait cursor does not stay on while the notice is shown.
  forms::SetScreenCursor(forms::crDefault);
  forms::MessageDlg(SNotImplemented.Shown(), forms::TMsgDlgType::mtInformation, forms::mbOK, 0);
  // EAbort ends the current action quietly after the notice.
  throw forms::EAbort("");
}

// --- libraries ---

void* LoadDLL(const std::string& libName) {
  // RTLD_NOW resolves every symbol at load time, so a library with missing symbols fails here
  // rather than at its first call; RTLD_LOCAL keeps its symbols out of the global lookup.
  void* handle = dlopen(libName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    // dlerror can return null, in which case a message naming the library is built instead.
    throw EOSError(why ? why : ("Cannot load " + libName), ENOENT);
  }
  return handle;
}

bool RegisterServer(const std::string& moduleName) {
  void* handle = LoadDLL(moduleName);
  bool found = false;
  try {
    // True as soon as the symbol exists; the entry's return value is not examined.
    if (void* entry = dlsym(handle, "DllRegisterServer")) {
      found = true;
      reinterpret_cast<long (*)()>(entry)();
    }
  } catch (...) {
    // The library is closed on both the throwing and the normal path.
    dlclose(handle);
    throw;
  }
  dlclose(handle);
  return found;
}

void Delay(int64_t msecs) {
  const uint32_t first = platform::GetTickCount();
  for (;;) {
    forms::Application().ProcessMessages();
    const uint32_t now = platform::GetTickCount();
    // Events are handled at least once even for zero or negative msecs; a tick counter that has
    // wrapped below its start value ends the wait at once.
    if (now < first || int64_t(now - first) >= msecs) break;
    platform::Sleep(1);
  }
}

QVariant MakeVariant(const std::vector<QVariant>& values) {
  if (values.empty()) return QVariant();
  if (values.size() == 1) return values[0];
  return QVariant(QVariantList(values.begin(), values.end()));
}

// --- memory blocks ---

void* AllocMemo(int64_t size) {
  if (size <= 0) return nullptr;
  // calloc zero-fills both the header and the data; a size of 0 or less gives null without
  // allocating.
  void* raw = std::calloc(1, sizeof(BlockHeader) + size_t(size));
  if (!raw) throw std::bad_alloc();
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  return header + 1;
}

void* ReallocMemo(void* block, int64_t size) {
  if (!block) return AllocMemo(size);
  if (size <= 0) {
    FreeMemo(block);
    return nullptr;
  }
  // The old size is read before realloc, because realloc may move the header.
  const int64_t old = HeaderOf(block)->size;
  void* raw = std::realloc(HeaderOf(block), sizeof(BlockHeader) + size_t(size));
  if (!raw) throw std::bad_alloc();
  auto* header = static_cast<BlockHeader*>(raw);
  // Only the newly grown tail is zeroed; e.g. growing from 10 to 16 bytes clears bytes 10 to 15
  // and keeps 0 to 9.
  if (size > old) std::memset(reinterpret_cast<char*>(header + 1) + old, 0, size_t(size - old));
  header->size = size;
  return header + 1;
}

// Takes the pointer by reference and sets it to null, so the caller's variable cannot be freed
// twice through this routine.
void FreeMemo(void*& block) {
  if (!block) return;
  std::free(HeaderOf(block));
  block = nullptr;
}

int64_t GetMemoSize(void* block) { return block ? HeaderOf(block)->size : 0; }

// A length of 0 counts as equal without touching either pointer, so null pointers are allowed
// then.
bool CompareMem(const void* p1, const void* p2, size_t length) { return length == 0 || std::memcmp(p1, p2, length) == 0; }

void HugeInc(void*& p, int64_t count) { p = static_cast<char*>(p) + count; }
void HugeDec(void*& p, int64_t count) { p = static_cast<char*>(p) - count; }
void* HugeOffset(void* p, int64_t count) { return static_cast<char*>(p) + count; }
// memmove rather than memcpy, so overlapping source and destination are copied correctly.
void HMemCpy(void* dest, const void* source, size_t count) { std::memmove(dest, source, count); }

void HugeMove(void* base, int64_t dst, int64_t src, int64_t count) {
  if (count <= 0) return;
  auto* items = static_cast<void**>(base);
  // dst, src and count are counted in pointer-sized slots, not bytes; memmove lets the ranges
  // overlap, as when a list shifts its items by one.
  std::memmove(items + dst, items + src, size_t(count) * sizeof(void*));
}

// --- texts ---

std::string GetEnvVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

void SplitCommandLine(const std::string& cmdLine, std::string& exeName, std::string& params) {
  std::vector<std::string> parts;
  size_t i = 0;
  for (;;) {
    // Blanks, control characters and pairs of double quotes before a parameter.
    for (;;) {
      while (i < cmdLine.size() && static_cast<unsigned char>(cmdLine[i]) <= ' ') ++i;
      // An empty "" pair is skipped here, so an empty quoted parameter leaves no part.
      if (i + 1 < cmdLine.size() && cmdLine[i] == '"' && cmdLine[i + 1] == '"') {
        i += 2;
        continue;
      }
      break;
    }
    if (i >= cmdLine.size()) break;
    std::string part;
    while (i < cmdLine.size() && static_cast<unsigned char>(cmdLine[i]) > ' ') {
      // Quotes only group characters and are dropped: ab"c d"e gives the single part abc de.
      if (cmdLine[i] == '"') {
        ++i;
        while (i < cmdLine.size() && cmdLine[i] != '"') part += cmdLine[i++];
        if (i < cmdLine.size()) ++i;
      } else {
        part += cmdLine[i++];
      }
    }
    parts.push_back(part);
  }
  exeName.clear();
  params.clear();
  if (parts.empty()) return;
  exeName = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) {
    if (k > 1) params += ' ';
    // e.g. prog "a b" "" c gives exeName prog and params "a b" c; parts without a blank are never
    // quoted.
    params += parts[k].find(' ') != std::string::npos ? "\"" + parts[k] + "\"" : parts[k];
  }
}

std::string AnsiUpperFirstChar(const std::string& s) {
  // The whole text is lowered first, so hELLO becomes Hello; a surrogate pair at the start is
  // uppercased as one character.
  QString text = QString::fromStdString(s).toLower();
  if (!text.isEmpty()) {
    const qsizetype len = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    text.replace(0, len, text.left(len).toUpper());
  }
  return text.toStdString();
}

char* StrPAlloc(const std::string& s) {
  char* copy = new char[s.size() + 1];
  std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

// The pointer stays valid only while s lives and is not changed.
const char* StringToPChar(const std::string& s) { return s.c_str(); }

std::string DropT(const std::string& s) {
  // A lone "T" is kept as it is; "TForm" gives "Form".
  return s.size() > 1 && (s[0] == 'T' || s[0] == 't') ? s.substr(1) : s;
}

// --- cursors ---

bool LoadAniCursor(const std::string& resource, QCursor& cursor) {
  std::vector<uint8_t> bytes;
  if (!ReadResource(resource, bytes)) return false;
  try {
    TAnimatedCursorImage image;
    image.LoadFromBytes(bytes);
    const TIconFrame& frame = image.GetFrame(0);
    cursor = QCursor(QPixmap::fromImage(frame.Icon()->Image()), frame.HotSpot().x, frame.HotSpot().y);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

bool LoadAniCursorFrames(const std::string& resource, std::vector<forms::TCursorFrame>& frames) {
  std::vector<uint8_t> bytes;
  if (!ReadResource(resource, bytes)) return false;
  try {
    TAnimatedCursorImage image;
    image.LoadFromBytes(bytes);
    std::vector<forms::TCursorFrame> steps;
    for (int step = 0; step < image.GetIconCount(); ++step) {
      const TIconFrame& frame = image.GetFrame(step);
      // A step's time is in jiffies of 1/60 second; a step of none still shows for one.
      const int ms = int(std::max<uint64_t>(frame.Jiffies(), 1) * 1000 / 60);
      steps.push_back({QCursor(QPixmap::fromImage(frame.Icon()->Image()), frame.HotSpot().x, frame.HotSpot().y), ms});
    }
    // An animation with no steps fails, and frames is left as it was on every failure path.
    if (steps.empty()) return false;
    frames = std::move(steps);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

int DefineCursor(const std::string& resource) {
  std::vector<uint8_t> bytes;
  QCursor cursor;
  std::vector<forms::TCursorFrame> frames;
  if (ReadResource(resource, bytes) && CursorFromIconFile(bytes, cursor)) {
    // A still cursor becomes a one-frame animation so that both kinds go through
    // SetAnimatedCursorShape.
    frames = {{cursor, 1}};
  } else if (!LoadAniCursorFrames(resource, frames)) {
    // ResourceNotFound throws, so the loop below only runs once frames holds a cursor.
    ResourceNotFound(resource);
  }
  // The first number from 100 upward that still has the default shape is taken; every number from
  // 100 to 32767 taken ends in EOutOfResources.
  for (int number = 100; number <= 32767; ++number) {
    if (forms::IsDefaultCursorShape(number)) {
      forms::SetAnimatedCursorShape(number, std::move(frames));
      return number;
    }
  }
  throw EOutOfResources("Out of system resources");
}

void StartWait() {
  // The post-increment tests the count from before the call, so only the outermost StartWait saves
  // the cursor; e.g. Start, Start, Stop still leaves the wait cursor up.
  if (gWaitCount++ == 0) {
    gSavedCursor = forms::GetScreenCursor();
    forms::SetScreenCursor(static_cast<forms::TCursor>(WaitCursor));
  }
}

void StopWait() {
  // Extra StopWait calls beyond the matching StartWait calls are ignored rather than driving the
  // count below 0.
  if (gWaitCount == 0) return;
  if (--gWaitCount == 0) forms::SetScreenCursor(gSavedCursor);
}

// --- errors ---

void ResourceNotFound(const std::string& resName) { throw EResNotFound("Resource " + resName + " not found"); }
void ResourceNotFound(int resId) { ResourceNotFound(std::to_string(resId)); }

void RaiseWin32Error(int code) {
  // Zero means no error and returns without throwing.
  if (code == 0) return;
  throw EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code), code);
}

void CheckWin32(bool ok) {
  // errno is read at this call, so it must still hold the value from the failed call.
  if (!ok) RaiseWin32Error(errno);
}

std::string GetWindowsVersion() {
  utsname name{};
  // A failing uname gives an empty string.
  if (uname(&name) != 0) return {};
  return Trim(std::string(name.sysname) + " " + name.release + " " + name.version);
}

}  // namespace controls
