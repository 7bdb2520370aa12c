// How the sanitizers treat outside libraries. Every program of the build links this file, and the sanitizer
// runtimes ask for these settings at start; other builds never call them. Only libraries of the system are
// excused here, never the program's own code.

extern "C" {

// Fontconfig keeps its configuration cache for the life of the process (Qt's font database loads it).
// Weak: a suite with a list of its own (the allocation-failure suite) gives its own instead.
__attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Qt is not built with ThreadSanitizer, so the synchronisation of its own threads (the thread pool that
// loads fonts, for one) is invisible to it: the memory calls that Qt makes are not checked, while every
// access of the program's own code still is.
const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

}
