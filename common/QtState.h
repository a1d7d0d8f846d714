#pragma once
// What Qt itself would keep between runs of the program.
//
// Qt's file dialog reads and writes its state (the folders visited, the view,
// the column widths) in a settings file of its own in the user's configuration
// folder (~/.config/QtProject.conf, readable by everyone), beside the
// program's own settings file. The program keeps every setting in that one
// file, so Qt's state lives only as long as the run: the dialog still opens
// where the program points it.
//
// Start-up calls KeepQtStateOutOfHome() once, before the first window.

// Points the user settings of Qt's own native format at a place where no file
// can be made, so that nothing is read from there and nothing written. The
// program itself keeps no settings through QSettings (see settings/IniFile.h).
void KeepQtStateOutOfHome();
