// Dravik: converts a level's spawn file into one OGF model of its placed visuals.
#pragma once

#include <cstdio>

// The program: arguments as main gets them, messages to console, returns the exit code.
int ConvertSpawn(int argc, char** argv, std::FILE* console = stdout);
