#pragma once
// The PostScript program a resident Ghostscript runs (see GsWorkerLoop.cpp).
const char* GsWorkerLoop();
