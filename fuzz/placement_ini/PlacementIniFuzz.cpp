// The INI file of the form placement storage on arbitrary bytes. The first byte sets up the form (border,
// position, visibility, main form or not, what is restored), the rest is the file. The file is read, the
// placement restored from each of its first sections, a value written and the file saved. Then:
// - what the INI file gives back after the save is what was written (for text that an INI line can hold);
// - a second save of the reread file gives the same bytes (when that text was held);
// - a placement that was applied, saved again and restored into a fresh form is the same placement.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/ZxIniStore.h"
#include "controls/ZxPlacement.h"
#include "platform/base/Exception.h"

namespace {

using namespace controls;

class TFuzzForm final : public IPlacementForm {
public:
  explicit TFuzzForm(uint8_t setup) : setup_(setup) {}
  QObject* Component() const override { return nullptr; }
  bool HasWindow() const override { return true; }
  bool IsWindowVisible() const override { return setup_ & 1; }
  TWindowPlacement GetPlacement() const override { return placement; }
  void SetPlacement(const TWindowPlacement& p) override {
    placement = p;
    ++placementsSet;
  }
  bool IsMainForm() const override { return setup_ & 2; }
  bool MainFormExists() const override { return true; }
  bool ApplicationIconic() const override { return false; }
  void PostApplicationMinimize() override {}
  TFormStyle FormStyle() const override { return static_cast<TFormStyle>((setup_ >> 2) % 4); }
  TFormBorderStyle BorderStyle() const override { return static_cast<TFormBorderStyle>((setup_ >> 4) % 6); }
  TPosition Position() const override { return position; }
  void SetPosition(TPosition p) override { position = p; }
  bool HasMaximizeButton() const override { return true; }
  void SetMaximizeButton(bool) override {}
  QRect Bounds() const override { return QRect(40, 30, 600, 400); }
  TWindowState WindowState() const override { return state; }
  void SetWindowStateField(TWindowState s) override { state = s; }
  void SetWindowState(TWindowState s) override { state = s; }
  void Update() override {}
  QObject* ActiveControl() const override { return nullptr; }
  bool SetActiveControl(QObject*) override { return false; }
  void ApplySizeLimits(QSize, QSize) override {}
  int ScreenPixelsPerInch() const override { return 96; }
  QSize ScreenSize() const override { return QSize(1280, 1024); }
  QSize FrameSize(TFormBorderStyle) const override { return QSize(8, 8); }

  TWindowPlacement placement{0, 1, QPoint(-1, -1), QPoint(-1, -1), 40, 30, 640, 430};
  TPosition position = TPosition::poScreenCenter;
  TWindowState state = TWindowState::wsNormal;
  int placementsSet = 0;

private:
  uint8_t setup_;
};

// What a window can take: a width above zero and a size that fits its numbers.
bool Proper(const TWindowPlacement& p) {
  const int64_t width = int64_t(p.right) - p.left, height = int64_t(p.bottom) - p.top;
  return width > 0 && width <= INT_MAX && height >= INT_MIN && height <= INT_MAX;
}

bool SamePlacement(const TWindowPlacement& a, const TWindowPlacement& b) {
  return a.flags == b.flags && a.showCmd == b.showCmd && a.ptMinPosition == b.ptMinPosition &&
         a.ptMaxPosition == b.ptMaxPosition && a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

std::string IniScratchPath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/rz-fuzz-placement-" + std::to_string(getpid()) + ".ini";
  }();
  return path;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What an INI line gives back of a written text: line breaks become blanks; a text with blanks at either
// end is not held (a line is read without them), so it is not checked.
bool Holdable(const std::string& text, std::string& expected) {
  expected = text;
  for (char& c : expected)
    if (c == '\n' || c == '\r') c = ' ';
  return expected.empty() ||
         (static_cast<unsigned char>(expected.front()) > ' ' && static_cast<unsigned char>(expected.back()) > ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  const bool loadState = setup & 0x40, loadPosition = !(setup & 0x80) || loadState;
  const std::string path = IniScratchPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  std::vector<std::string> sections;
  std::string section = "TFuzzForm", value, expected;
  TWindowPlacement applied;
  bool wasApplied = false;
  try {
    TIniFile ini(path);
    sections = ini.ReadSections();
    for (size_t i = 0; i < sections.size() && i < 4; ++i) {
      TFuzzForm form(setup);
      ReadFormPlacement(form, ini, sections[i], loadState, loadPosition);
      if (form.placementsSet > 0 && !Proper(form.placement)) std::abort();
      ini.ReadInteger(sections[i], "FormVersion", 0);
      ini.ReadBool(sections[i], "Visible", false);
    }
    if (!sections.empty()) section = sections[setup % sections.size()];
    value = ini.ReadString(section, "NormPos", "");
    ini.WriteString(section, "FuzzValue", value);
    TFuzzForm form(setup);
    ReadFormPlacement(form, ini, section, false, true);
    if (form.placementsSet > 0) {
      applied = form.placement;
      wasApplied = true;
      WriteFormPlacement(form, ini, section);
    }
    ini.Close();
  } catch (const platform::Exception&) {
    unlink(path.c_str());
    return 0;  // the file could not be written
  }

  const std::string saved = FileBytes(path);
  const bool holdable = Holdable(value, expected);
  {
    TIniFile again(path);
    if (holdable && again.ReadString(section, "FuzzValue", "\x01missing") != expected)
      std::abort();
    if (wasApplied) {
      TFuzzForm fresh(setup);
      ReadFormPlacement(fresh, again, section, false, true);
      if (fresh.placementsSet != 1 || !SamePlacement(fresh.placement, applied)) std::abort();
    }
    again.WriteString(section, "FuzzValue", again.ReadString(section, "FuzzValue", ""));
    again.Close();
  }
  if (holdable && FileBytes(path) != saved) std::abort();
  unlink(path.c_str());
  return 0;
}
