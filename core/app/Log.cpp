// The run log: every component writes its own prefixed lines through LogPrintf.
#include "core/app/Log.h"

#include "platform/File.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <locale.h>

std::FILE* g_LogFile = nullptr;

void LogOpen()
{
    if (g_LogFile)
    {
        return;
    }
    // Made new, as a write's temporary file is: a link at the name goes rather than have the log
    // replace the file it names, and a pipe goes rather than hold the start until someone reads it.
    g_LogFile = plat::CreateNewFile("last_run.log").release();
    if (!g_LogFile)
    {
        // A folder at the name, or a folder that cannot be written: the game runs without its log.
        std::fprintf(stderr, "last_run.log cannot be made: %s\n", std::strerror(errno));
    }
}

void LogClose()
{
    if (g_LogFile)
    {
        std::fclose(g_LogFile);
        g_LogFile = nullptr;
    }
}

void LogPrintf(const char* format, ...)
{
    if (!g_LogFile)
    {
        return;
    }
    // Numbers in the C locale and wide arguments (%ls) as UTF-8, whatever the user's locale is.
    static const locale_t logLocale = [] {
        locale_t loc = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
        return loc ? loc : newlocale(LC_ALL_MASK, "C", nullptr);
    }();
    const locale_t previous = logLocale ? uselocale(logLocale) : nullptr;
    va_list args;
    va_start(args, format);
    std::vfprintf(g_LogFile, format, args);
    va_end(args);
    if (previous)
    {
        uselocale(previous);
    }
    std::fflush(g_LogFile);
}
