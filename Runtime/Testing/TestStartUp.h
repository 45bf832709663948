// Brings the process-wide state up (and down) as the player does, for every test, fuzz and
// replay program.
#pragma once

void StartUpAsPlayer(int argc, char** argv);
void CleanUpAsPlayer();
