// The start-up of the control library, run by the program before its first form: the library's cursors,
// the icon clipboard format, the GIF picture and clipboard formats, and the socket through which another
// running program finds this one's windows. Each unit's start-up runs once.
#pragma once

namespace controls {

void InitializeControlLibrary();

}  // namespace controls
