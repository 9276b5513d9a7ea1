#pragma once

// Diagnostic lines of the operating-system layer: a common stamp, and the folder of the
// diagnostic files.

#include <cstddef>
#include <cstdio>

/// Folder of the layer's diagnostic files.
constexpr const char* ZQ_DIAGNOSTIC_DIR = "/var/log";

/// Writes "MM/DD hh:mm:ss.cc [tid]" (local time, hundredths, calling thread) into `out`.
void zqDiagnosticStamp(char* out, size_t size);

/// Kernel id of the calling thread.
int zqKernelThreadId();

/// Opens the file at `path` for writing, appending or replacing what was there; a new file
/// gets mode 0644 whatever the umask. Null when it cannot be opened.
FILE* zqDiagnosticOpen(const char* path, bool append);

/// Writes `text` into the file `name` of ZQ_DIAGNOSTIC_DIR, appended or replacing what was
/// there; a failure (missing folder, no permission) is ignored.
void zqDiagnosticFile(const char* name, const char* text, bool append);
