#include <cstdlib>
#include <cstring>
#include "Model.h"
// placeholder until the readers land
Model* LoadModel(const char*) { return nullptr; }
void FreeModel(Model*) {}
void ClearModel(Model* m) { std::memset(m, 0, sizeof *m); }
