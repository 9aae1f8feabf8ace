#pragma once
class QMenu;
class QMenuBar;
class QAction;
class QString;

// Gives every menu of the bar and every item a mnemonic unique within its menu, so that the
// whole program can be worked from the keyboard: the chosen ones for the known captions, the
// first free letter for any other.
void EnsureMnemonics(QMenuBar* bar);
// The same for the items of one menu (a popup menu).
void EnsureMnemonics(QMenu* menu);

// A caption without its mnemonic marks, as people and tests name a command.
QString PlainCaption(const QString& caption);
