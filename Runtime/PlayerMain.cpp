// The entry point of the player executable.
#include "Runtime/Player/PlayerStartup.h"

int main(int argc, char** argv)
{
    return RunPlayer(argc, argv);
}
