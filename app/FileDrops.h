// Files dragged onto the main window from a file manager: the local files a drag carries (file URLs of
// this machine, in their order; folders left out, as they are no documents) and the action the drop
// answers with (a copy, never a move: the file manager must not delete what it gave).
#pragma once

#include <Qt>
#include <string>
#include <vector>

class QMimeData;

// The local files of a drag, in the order given; empty when it carries none (web addresses, plain text,
// folders only). A file that is not there is kept: opening it says so.
std::vector<std::string> DraggedLocalFiles(const QMimeData& data);

// The action a drop of files takes among those the source offers: a copy, else a link; IgnoreAction when
// the source offers neither.
Qt::DropAction FileDropAction(Qt::DropActions offered);
