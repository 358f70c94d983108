// Program entry: starts the game in the current folder (the game's data folder).
#include "core/app/Log.h"

int main(int /*argc*/, char** /*argv*/)
{
    LogOpen();
    LogPrintf("Game starting\n");
    LogClose();
    return 0;
}
