// Small files of every model kind from the fixture writers: the fuzzing
// seeds, and the fixtures on which the two ways of loading are compared.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

// Named files; a chunked-mesh name list among them names "dynamic\input" and
// "dynamic\other", so it resolves when the file is loaded as ...\dynamic\input.mesh.
std::vector<std::pair<std::string, ByteWriter>> SampleModels();
