#pragma once
// The run log "last_run.log": made new at start, one flush per line, UTF-8 with LF line ends.

#include <cstdio>

/// The open log stream, or null while the log is closed (every log call then does nothing).
extern std::FILE* g_LogFile;

/// Makes "last_run.log" new in the current directory unless the log is already open. What stood at
/// the name (the last run's log, a link, a pipe) is removed unopened; when nothing can be made (a
/// folder there) the log stays closed and the reason goes to stderr.
void LogOpen();

/// Closes the log; later LogPrintf calls do nothing until LogOpen.
void LogClose();

/// printf-style output to the log (C library format rules; %ls for a wide string), flushed at once.
/// Callers write their own component prefix ("R: ", "SS: " ...) and their own "\n".
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
