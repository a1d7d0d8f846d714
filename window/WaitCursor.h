#pragma once
// The wait cursor over the program's windows while Ghostscript converts a
// file; the window stays usable meanwhile.
void InstallWaitCursor();
