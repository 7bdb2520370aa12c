// How the sanitizers treat outside libraries. Every program of the build links this file, and the sanitizer
// runtimes ask for these settings at start; other builds never call them. Only libraries of the system are
// excused here, never the program's own code.

extern "C" {

// Fontconfig keeps its configuration cache for the life of the process (Qt's font database loads it); on an
// X server Qt's platform opens a D-Bus session whose buffers libdbus keeps to the end.
// Weak: a suite with a list of its own (the allocation-failure suite) gives its own instead.
__attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

// Qt is not built with ThreadSanitizer, nor is GLib, on which Qt's event loops run: their threads (the
// pool that converts and draws images, the one that loads fonts) hand work over through atomics that
// ThreadSanitizer cannot see; nor are FluidSynth and the libraries it loads soundfonts with. So the memory and lock calls made from the code of these libraries are left
// unchecked, and nothing else: every access of the program's own code is checked on whatever thread it
// runs (a Qt thread included), and so are the calls of every other library.
const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6Widgets.so\n"
         "called_from_lib:libQt6Test.so\n"
         "called_from_lib:libqoffscreen.so\n"
         // Qt's X11 platform: a thread of its own reads the server's events and hands them to the GUI thread
         // through Qt's atomics, in the plugin and in libxcb's connection
         "called_from_lib:libQt6XcbQpa.so\n"
         "called_from_lib:libxcb.so\n"
         // the event loop of Qt's threads
         "called_from_lib:libglib-2.0.so\n"
         // FluidSynth, the embedded synthesizer: its soundfont loader (libinstpatch, whose locks and types are GLib's)
         // and the OpenMP threads it loads samples on hand memory over in ways the sanitizer cannot see
         "called_from_lib:libfluidsynth.so\n"
         "called_from_lib:libinstpatch-1.0.so\n"
         "called_from_lib:libgobject-2.0.so\n"
         "called_from_lib:libgomp.so\n";
}

}
