// Log line forwarding for the geometry library.
#include "geometry/GeometryLog.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Stays null until SetGeometryLog is called, and GeometryLog then writes to stderr.
GeometryLogFn g_geometryLog = nullptr;
}

void SetGeometryLog(GeometryLogFn writer)
{
    g_geometryLog = writer;
}

void GeometryLog(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 511 characters plus the terminator.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The line is passed as a "%s" argument so a percent sign in it is not read as a format again.
    if (g_geometryLog != nullptr)
        g_geometryLog("%s", line);
    else
        std::fputs(line, stderr);
}
