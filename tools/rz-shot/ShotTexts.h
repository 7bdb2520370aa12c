// The texts a person can read in the windows rz-shot draws: with RZ_SHOT_TEXTS=FILE set, every drawing first
// walks every widget of the program (windows, dialogs, menus, tool bars and their actions) and keeps their
// texts, hints, status tips, item texts and titles; the run writes them to FILE, one "where: text" a line,
// with the message boxes shown. The English walk test reads them for Cyrillic letters.
#pragma once

#include <string>
#include <vector>

namespace rzshot {

// Adds the texts of every widget that exists now.
void RecordShownTexts();
// Saves what was recorded and the boxes to RZ_SHOT_TEXTS, when it is set, as every save of the program is
// saved; when that fails, the name that failed with the system's reason on a second line, empty else.
std::string WriteShownTexts(const std::vector<std::string>& boxes);

}  // namespace rzshot
