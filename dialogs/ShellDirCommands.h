#pragma once
// The directory dialog's folder commands (new folder, delete for good, move
// to the trash) apart from its widgets: each says what to tell the user and
// shows nothing itself.
//
// The network root and the folders of the shares in it are refused: they
// belong to the desktop's mounting of the shares, and a delete there would
// take a share's files with it.
#include <QString>

class QObject;

struct TFolderCommandResult {
    bool Ok = false;
    QString Text; // for the user, from the "dialogs" catalogue; "" when Ok needs no word
    QString Path; // the folder the command was about
};

// Ok when the folder commands may act on Path. Refused are the network root
// itself, each of its entries (one per share the desktop has mounted) and
// every folder below it that is a mount point. Links on the way to Path are
// followed; a link as Path's last name is judged by its own place.
TFolderCommandResult CheckFolderCommand(const QString& Path);

// Creates Base/Name with every missing level (Name may hold delimiters).
TFolderCommandResult CreateFolder(const QString& Base, const QString& Name);

// Deletes the folder Path for good, counting what went, or moves it to the
// trash (ToTrash).
TFolderCommandResult DeleteFolder(QObject* Owner, const QString& Path, bool ToTrash);
