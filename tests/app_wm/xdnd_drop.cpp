// xdnd_drop [--move|--move-only] WINDOW X Y URI...: drags the URIs onto the X window WINDOW at its point (X, Y)
// as a file manager does, through the X drag-and-drop protocol (version 5) from a window of its own: an enter
// carrying text/uri-list, a position suggesting a copy (--move: a move, as a file manager suggests within one
// file system) with copy, move and link listed as offered (--move-only: a move and nothing else), then the
// drop when the target accepts it (a leave when it refuses), answering the target's requests for the data
// meanwhile, until the target says it has finished. Prints "accepted ACTION" or "refused", then "finished
// ACTION" after a drop. Exit status 0; 1 when the target's window goes away before it answers; 2 on a usage
// error. It waits for the answer however long the target takes (a program under ThreadSanitizer on a busy
// machine takes tens of seconds): the test's own time limit is the net against a target that hangs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* display = nullptr;
Window source = None;
Window target = None;
std::string uriList;

Atom Intern(const char* name) { return XInternAtom(display, name, False); }

std::string AtomName(Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(display, atom);
  std::string out = name ? name : "?";
  if (name) XFree(name);
  return out;
}

void Send(Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = display;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(source);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &e);
  XFlush(display);
}

// The target asks for the dragged data: the URI list, or the list of the forms it comes in.
void Answer(const XSelectionRequestEvent& request) {
  XEvent notify;
  std::memset(&notify, 0, sizeof notify);
  notify.xselection.type = SelectionNotify;
  notify.xselection.requestor = request.requestor;
  notify.xselection.selection = request.selection;
  notify.xselection.target = request.target;
  notify.xselection.time = request.time;
  notify.xselection.property = None;
  const Atom property = request.property != None ? request.property : request.target;
  if (request.target == Intern("text/uri-list")) {
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
    notify.xselection.property = property;
  } else if (request.target == Intern("TARGETS")) {
    const Atom targets[] = {Intern("TARGETS"), Intern("text/uri-list")};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 2);
    notify.xselection.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &notify);
  XFlush(display);
}

// Whether the target's window still exists (a window gone makes the query fail with BadWindow, which the
// handler swallows).
bool TargetExists() {
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XWindowAttributes attributes;
  const bool exists = XGetWindowAttributes(display, target, &attributes) != 0;
  XSync(display, False);
  XSetErrorHandler(previous);
  return exists;
}

// Handles the events until a client message of the type comes; false when the target's window is gone.
bool WaitFor(Atom type, XClientMessageEvent& out) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == SelectionRequest) Answer(e.xselectionrequest);
      if (e.type == ClientMessage && e.xclient.message_type == type) {
        out = e.xclient;
        return true;
      }
    }
    // Woken by the next event, or once a second to see that the target is still there.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (poll(&fd, 1, 1000) == 0 && !TargetExists()) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string suggest = "XdndActionCopy";
  bool list = true;
  if (argc > 1 && (std::strcmp(argv[1], "--move") == 0 || std::strcmp(argv[1], "--move-only") == 0)) {
    suggest = "XdndActionMove";
    list = std::strcmp(argv[1], "--move") == 0;
    --argc;
    ++argv;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: xdnd_drop [--move|--move-only] WINDOW X Y URI...\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xdnd_drop: no display\n");
    return 1;
  }
  target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  for (int i = 4; i < argc; ++i) uriList += std::string(argv[i]) + "\r\n";
  const Window root = DefaultRootWindow(display);
  int rootX = 0, rootY = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, target, root, std::atoi(argv[2]), std::atoi(argv[3]), &rootX, &rootY, &child)) {
    std::fprintf(stderr, "xdnd_drop: window %s is on no screen of this display\n", argv[1]);
    return 1;
  }
  source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, Intern("XdndSelection"), source, CurrentTime);
  if (list) {
    const Atom offered[] = {Intern("XdndActionCopy"), Intern("XdndActionMove"), Intern("XdndActionLink")};
    XChangeProperty(display, source, Intern("XdndActionList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 3);
  }

  Send(Intern("XdndEnter"), 5L << 24, static_cast<long>(Intern("text/uri-list")), None, None);
  Send(Intern("XdndPosition"), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
       static_cast<long>(Intern(suggest.c_str())));
  XClientMessageEvent status;
  if (!WaitFor(Intern("XdndStatus"), status)) {
    std::fprintf(stderr, "xdnd_drop: the target went away before it answered the position\n");
    return 1;
  }
  if (!(status.data.l[1] & 1)) {
    Send(Intern("XdndLeave"), 0, 0, 0, 0);
    std::printf("refused\n");
    XCloseDisplay(display);
    return 0;
  }
  std::printf("accepted %s\n", AtomName(static_cast<Atom>(status.data.l[4])).c_str());
  Send(Intern("XdndDrop"), 0, CurrentTime, 0, 0);
  XClientMessageEvent finished;
  if (!WaitFor(Intern("XdndFinished"), finished)) {
    std::fprintf(stderr, "xdnd_drop: the target went away before it finished the drop\n");
    return 1;
  }
  std::printf("finished %s\n", (finished.data.l[1] & 1) ? AtomName(static_cast<Atom>(finished.data.l[2])).c_str() : "refused");
  XCloseDisplay(display);
  return 0;
}
