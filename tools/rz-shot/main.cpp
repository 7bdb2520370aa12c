// rz-shot WINDOW [FILE...] OUT.png: a developer's tool that draws a window or dialog of the program into a
// PNG on Qt's offscreen platform, with the virtual devices, a registry and cache of its own (removed at the
// end) and the documents named by FILE opened as the command line opens them. Message boxes are answered
// with their default and printed on the standard error stream; file dialogs are cancelled.
// With RZ_SHOT_TEXTS=FILE it also writes the texts of every widget it drew into FILE (tools/rz-shot/ShotTexts.h).
// `rz-shot --list` prints the windows it knows. `rz-shot --glyphs DIR` draws every tool-bar glyph into
// DIR/<name>.png (16 pixels, as the document windows show them; the help's pictures of the buttons), and
// `rz-shot --icon SIZE OUT.png` the program's icon (the desktop's icon theme). Exit status 1 on failure, 2
// on a usage error.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ShellHost.h"
#include "app/ToolBarGlyphs.h"
#include "app/iMain1.h"
#include "app/iplay.h"
#include "core/FileReplace.h"
#include "core/Iregistry.h"
#include "noteeditor/Ichildne.h"
#include "platform/base/SaveBytes.h"
#include "platform/forms/Application.h"
#include "platform/forms/FileDialog.h"
#include "platform/forms/MessageBox.h"
#include "tools/rz-shot/ShotRegistry.h"
#include "tools/rz-shot/ShotTexts.h"
#include "translations/Language.h"

namespace {

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: rz-shot WINDOW [FILE...] OUT.png\n       rz-shot --list\n       rz-shot --glyphs DIR\n"
               "       rz-shot --icon SIZE OUT.png\nwindows:\n");
  for (const rzshot::TShotWindow& w : rzshot::ShotWindows())
    std::fprintf(to, "  %-18s %s\n", w.name.c_str(), w.description.c_str());
}

// A private, removed-at-exit home for the registry and the temporary files.
struct TPrivateHome {
  std::filesystem::path root;
  TPrivateHome() {
    char pattern[] = "/tmp/rz-shot-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
    root = pattern;
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  ~TPrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

// The picture as a PNG, saved as every save of the program is (a device, a pipe or a descriptor's name such
// as /dev/stdout written in place, a link followed); a failure is named with the system's reason below.
bool Save(const QImage& picture, const std::string& out) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  platform::SaveFailure failure{false, EIO, out};
  if (picture.save(&buffer, "PNG") && platform::SaveBytes(out, png.constData(), size_t(png.size()), failure))
    return true;
  const std::string text = "rz-shot: cannot write " + failure.name;
  std::fprintf(stderr, "%s\n", (failure.opening ? WithSaveOpenReason(text, out, failure.error)
                                                : WithSystemReason(text, failure.error))
                                   .c_str());
  return false;
}

// The pictures drawn without a window: the glyphs and the icon.
int DrawPictures(const std::vector<std::string>& args) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  forms::Application().Initialize();
  if (args[0] == "--glyphs" && args.size() == 2) {
    std::error_code error;
    std::filesystem::create_directories(args[1], error);
    for (TToolGlyph glyph : AllToolGlyphs())
      if (!Save(ToolGlyphPicture(glyph, 16), args[1] + "/" + ToolGlyphName(glyph) + ".png")) return 1;
    return 0;
  }
  if (args[0] == "--icon" && args.size() == 3) {
    const int size = std::atoi(args[1].c_str());
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "rz-shot: an icon of %s pixels? (16 to 1024)\n", args[1].c_str());
      return 2;
    }
    return Save(ProgramIconPicture(size), args[2]) ? 0 : 1;
  }
  PrintUsage(stderr);
  return 2;
}

int Run(const std::vector<std::string>& args) {
  const std::string name = args.front();
  const std::string out = args.back();
  const std::vector<std::string> files(args.begin() + 1, args.end() - 1);
  const std::vector<rzshot::TShotWindow> windows = rzshot::ShotWindows();
  const rzshot::TShotWindow* window = nullptr;
  for (const rzshot::TShotWindow& w : windows)
    if (w.name == name) window = &w;
  if (!window) {
    std::fprintf(stderr, "rz-shot: unknown window \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return 2;
  }
  for (const std::string& file : files) {
    if (!std::filesystem::exists(file)) {
      std::fprintf(stderr, "rz-shot: %s: no such file\n", file.c_str());
      return 1;
    }
    // The picture would replace a document it shows.
    if (IsSameFile(file, out)) {
      std::fprintf(stderr, "rz-shot: cannot write %s (the output file is the input file %s)\n", out.c_str(), file.c_str());
      return 1;
    }
  }

  TPrivateHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("RZ_DEVICES")) setenv("RZ_DEVICES", "virtual", 1);
  TZuziReg registry(home.root / "registry");
  SetZuziReg(&registry);

  forms::TApplication& application = forms::Application();
  application.Initialize();
  application.SetTitle("RO-ZARU Pro");
  InstallShellServices(nullptr);
  InstallNoteEditor();

  rzshot::TShotContext context;
  forms::SetMessageScript([&context](const forms::TMessageRequest& request) {
    context.boxes.push_back(request.caption + ": " + request.text);
    std::fprintf(stderr, "rz-shot: box \"%s\": %s\n", request.caption.c_str(), request.text.c_str());
    return (request.buttons & forms::mbOK) ? forms::mrOk : forms::mrCancel;
  });
  forms::SetFileDialogScript([](const forms::TFileDialogRequest&) -> std::optional<std::string> { return std::nullopt; });

  TZuziPlay ticker;
  SetZuziPlay(&ticker);
  int status = 0;
  {
    auto* main = new TMainForm();
    main->SetCommandLine(files);
    main->startTimerOnShow = false;
    main->show();
    rzshot::Pump();
    context.main = main;
    context.files = files;
    try {
      const QImage picture = window->build(context);
      rzshot::Pump();
      if (picture.isNull()) {
        std::fprintf(stderr, "rz-shot: %s drew nothing\n", name.c_str());
        status = 1;
      } else if (!Save(picture, out)) {
        status = 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "rz-shot: %s\n", e.what());
      status = 1;
    }
    if (const std::string failure = rzshot::WriteShownTexts(context.boxes); !failure.empty()) {
      std::fprintf(stderr, "rz-shot: cannot write the texts to %s\n", failure.c_str());
      status = 1;
    }
    // The windows go without the exit's questions and without saving the options.
    for (TMDIChild* child : main->DocumentWindows()) child->MarkCloseConfirmed();
    delete main;
    rzshot::Pump();
  }
  SetZuziPlay(nullptr);
  forms::SetMessageScript(nullptr);
  forms::SetFileDialogScript(nullptr);
  RemoveShellServices();
  SetZuziReg(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  translations::UseSystemLanguage();  // the messages speak the user's language
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--list" || args[0] == "--help")) {
    PrintUsage(stdout);
    return 0;
  }
  if (args.size() < 2) {
    PrintUsage(stderr);
    return 2;
  }
  try {
    if (args[0] == "--glyphs" || args[0] == "--icon") return DrawPictures(args);
    return Run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rz-shot: %s\n", e.what());
    return 1;
  }
}
