// What every command-line tool does with its command line and its messages: --help (or -h) prints the usage
// on the standard output and ends with status 0; a command line the tool cannot take prints it on the
// standard error and ends with status 2. The usage and every message speak the user's language, the
// system's reasons (strerror) included.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "translations/plain/PlainLanguage.h"

namespace tools {

// Called first in main: the catalogue of the desktop's language, and the C library's messages in it. A
// tool chooses and shows it without Qt (the same choice and texts as the program's), so that a tool that
// needs no Qt does not load it.
inline void SpeakTheUsersLanguage() {
  std::setlocale(LC_MESSAGES, "");
  translations::plain::UseSystemLanguage();
}

// Whether the command line asks for the usage.
inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
  return false;
}

// Prints the usage where it belongs and answers the exit status: 0 when asked for, 2 after a wrong line.
inline int Usage(const std::string& usage, bool asked = false) {
  std::fprintf(asked ? stdout : stderr, "%s\n", usage.c_str());
  return asked ? 0 : 2;
}

}  // namespace tools
