// The format readers behind LoadModel. Each fills the Model that LoadModel
// created from the whole file seen through `file` (standing at offset 0).
// A reader returns false when the load must fail (LoadModel then returns no
// model and releases what was read); what it could not complete it drops.
// With `finish`, the readers that can finish each mesh (FinishMesh) as they
// close it; without, meshes are left as read.
#pragma once

#include "ByteCursor.h"
#include "Model.h"

bool ReadOgf(ByteCursor file, Model& model, bool finish = false);  // model.kind tells the header kind
bool ReadChunkedMesh(ByteCursor file, const char* path, Model& model, bool finish = false);
bool ReadEditorObject(ByteCursor file, Model& model, bool finish = false);
bool ReadRawMesh(ByteCursor file, Model& model);  // model.kind is RawMesh101 or RawMesh102
bool ReadDdsPicture(ByteCursor file, const char* path, Model& model);
bool ReadDsMesh(ByteCursor file, Model& model);
