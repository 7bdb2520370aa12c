// The recognition engine's optional progress-text hook. The sample window hands its information line to
// ReportProgressText; the call does nothing until the engine installs a hook (nothing installs one yet).
#pragma once

using TProgressTextHook = void (*)(const char* text);

// Installs the hook (null removes it); safe from any thread.
void SetProgressTextHook(TProgressTextHook hook);
// Hands the text to the hook when one is installed.
void ReportProgressText(const char* text);
