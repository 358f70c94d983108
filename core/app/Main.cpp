// Program entry: the game runs in the current folder (the game's data folder).
#include "core/app/GameApp.h"

int main(int argc, char** argv)
{
    return GameMain(JoinCommandLine(argc, argv));
}
