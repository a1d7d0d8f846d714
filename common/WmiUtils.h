#pragma once
// Whether optional system features are present. The only question the
// program asks is whether network shares can be browsed (the directory
// dialog's Network button). On this system that is answered by the folder
// where the desktop mounts network shares: $XDG_RUNTIME_DIR/gvfs. Browsing is
// possible exactly when that folder exists.
#include <QString>

// The folder where the desktop mounts network shares ($XDG_RUNTIME_DIR/gvfs;
// /run/user/<uid>/gvfs when XDG_RUNTIME_DIR is not set).
QString NetworkRootPath();

// True when Path is the network root or lies below it.
bool IsBelowNetworkRoot(const QString& Path);

// Whether the optional feature Name is installed. The feature names that
// stand for network browsing ("SMB1Protocol-Client", "SMB1Protocol"; letter
// case ignored) are installed when the network root exists; this system has
// no other optional features, so every other name gives false.
bool OptionalFeatureEnabled(const QString& Name);

// OptionalFeatureEnabled("SMB1Protocol-Client").
bool Smb1ClientInstalled();
