// Finding and activating a running copy of a program. Every program on this library answers, through a
// local socket of its own in the user's runtime folder, which of its top-level windows has a class name
// (the form's class) and a title, and brings one to the front when asked; the sockets of copies that are
// gone are swept away by the next search.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace controls {

// A top-level window of this program or of another running one.
struct TInstanceWindow {
  std::string server;   // the other program's socket; empty for a window of this program
  uint64_t window = 0;  // the window within its program
  explicit operator bool() const { return window != 0; }
};

// The top-level window with that class name and that title: either may be empty (any); none when both
// are. Class names are compared without regard to case, titles exactly. This program's windows come first.
TInstanceWindow FindPrevInstance(const std::string& mainFormClassName, const std::string& aTitle);
// Finds the window as FindPrevInstance does and brings it to the front: a minimized window is restored;
// when it has a modal dialog open, that dialog is brought to the front instead. True when one was found
// and its program answered.
bool ActivatePrevInstance(const std::string& mainFormClassName, const std::string& aTitle);

// Makes this program's windows findable by other programs (the library's start calls it; again is harmless).
void ListenForInstanceQueries();
// The folder of the programs' sockets.
std::string InstanceSocketFolder();

// Restores and raises a window of this program as an activation asks (its modal dialog, when it has one).
void BringInstanceWindowToFront(QWidget* window);

}  // namespace controls
