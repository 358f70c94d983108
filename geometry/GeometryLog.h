#pragma once
// Where the geometry library reports failed operations: it cannot depend on the engine's log, so the
// application hands it one (LogPrintf fits) at start-up. Until then lines go to stderr.

/// A printf-style line writer.
using GeometryLogFn = void (*)(const char* format, ...);

/// Sets the writer for the library's log lines; null restores stderr.
void SetGeometryLog(GeometryLogFn writer);

/// Writes one printf-style line through the current writer.
void GeometryLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
