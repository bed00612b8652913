/*
 * Hands the process arguments to ConvertSpawn and returns its exit code.
 */
#include "SpawnConverter.h"

int main(int argc, char** argv) { return ConvertSpawn(argc, argv); }
