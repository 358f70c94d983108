#pragma once
// The run log "last_run.log": truncated at start, one flush per line, UTF-8 with LF line ends.

#include <cstdio>

/// The open log stream, or null while the log is closed (every log call then does nothing).
extern std::FILE* g_LogFile;

/// Opens "last_run.log" in the current directory (mode "w") unless the log is already open.
void LogOpen();

/// Closes the log; later LogPrintf calls do nothing until LogOpen.
void LogClose();

/// printf-style output to the log (C library format rules; %ls for a wide string), flushed at once.
/// Callers write their own component prefix ("R: ", "SS: " ...) and their own "\n".
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
