// The shell's texts are UTF-8 literals (the Russian ones included); Qt takes them as QString.
#pragma once

#include <QString>

inline QString Q(const char* text) { return QString::fromUtf8(text); }
