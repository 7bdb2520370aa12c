// Routes the help requests of the whole program to the application's help command, and so to the main
// window's help handler: F1 (or the Help key) on a control asks for the help context of the first widget,
// from the focused one up through its parents, that has one (the widget property "helpContext", non-zero);
// a dialog's Help button and the menu's help commands call the application's help directly. When no widget
// on the way has a context, F1 goes on to whatever else answers it (the main window's contents command).
// Keyword requests are not routed: the program's help file is addressed by context numbers only.
#pragma once

class QWidget;

// Installs the routing once; calls nest, and the last RemoveHelpRouting takes it away.
void InstallHelpRouting();
void RemoveHelpRouting();
bool HelpRoutingInstalled();

// The help context of the first widget from w up through its parents that has one; 0 when none has.
int HelpContextOf(const QWidget* w);
