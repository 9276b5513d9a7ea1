#pragma once

// Diagnostic lines of the operating-system layer: a common stamp, and the folder of the
// diagnostic files.

#include <cstddef>

/// Folder of the layer's diagnostic files.
constexpr const char* ZQ_DIAGNOSTIC_DIR = "/var/log";

/// Writes "MM/DD hh:mm:ss.cc [tid]" (local time, hundredths, calling thread) into `out`.
void zqDiagnosticStamp(char* out, size_t size);

/// Kernel id of the calling thread.
int zqKernelThreadId();

/// Writes `text` into the file `name` of ZQ_DIAGNOSTIC_DIR, appended or replacing what was
/// there; a failure (missing folder, no permission) is ignored.
void zqDiagnosticFile(const char* name, const char* text, bool append);
