// Fixture writers for spawn files and visual files, the output the converter
// must produce for them, and a runner for the built program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "OgfWriter.h"
#include "TestFiles.h"

struct SpawnObject {
  std::string section = "physic_object";
  std::string name = "object";
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};
  uint16_t ver = 128;
  uint16_t scriptVersion = 6;
  std::string visual;  // behind two 0xFFFFFFFF markers; none when empty
};

// The record payload of one object.
ByteWriter RecordPayload(const SpawnObject& object);
// A spawn file of one chunk per object, numbered from 0.
ByteWriter SpawnFile(const std::vector<SpawnObject>& objects);

struct VisualMesh {
  uint32_t format = 1;
  std::vector<Point3> positions;
  Point3 boxMin{-1, -1, -1};
  Point3 boxMax{1, 1, 1};
  Point3 centre{0, 0, 0};  // the header's sphere centre
  float radius = 1.5f;
  std::string texture = "props\\barrel";
  std::string shader = "models\\model";
  std::vector<uint16_t> indices;
};

VisualMesh TriangleMesh(float scale = 1.0f, uint32_t format = 1);
// Payloads of the four chunks; the vertex records are filled with a byte
// pattern around their positions, so an unchanged copy shows.
ByteWriter HeaderPayload(const VisualMesh& mesh);
ByteWriter TexturePayload(const VisualMesh& mesh);
ByteWriter VerticesPayload(const VisualMesh& mesh);
ByteWriter IndicesPayload(const VisualMesh& mesh);
// Header, texture, vertices and indices chunks, one after the other.
ByteWriter VisualChunks(const VisualMesh& mesh);
// A root header and a children chunk with one child per mesh.
ByteWriter HierarchyVisual(const std::vector<VisualMesh>& meshes);

// The output the converter must write for these children, in order, with
// where the placed position floats lie (they may differ in the last place).
struct ExpectedOutput {
  std::vector<uint8_t> bytes;
  std::vector<size_t> placedFloats;
};
struct PlacedMesh {
  const VisualMesh* mesh;
  Placement placement;
};
ExpectedOutput ExpectOutput(const std::vector<PlacedMesh>& children);
// The rotation formula as written out, in 32-bit floats.
Point3 ReferenceTransform(const Placement& placement, Point3 point);
// The header's box and sphere centre as placed: moved as they stand when the
// placement does not turn, else the box around the eight placed corners and
// the placed centre.
struct PlacedBounds {
  Point3 boxMin, boxMax, centre;
};
PlacedBounds ExpectBounds(const VisualMesh& mesh, const Placement& placement);

// Empty when equal; else a description of the first difference.
std::string CompareOutput(const std::vector<uint8_t>& actual, const ExpectedOutput& expected);

struct RunResult {
  int exitCode = -1;
  std::string console;
  std::vector<std::string> Lines() const;
};
// Runs the built converter in the folder with these arguments; its console
// output goes through a file. A file size limit (POSIX only) makes its writes
// fail once a file grows past it.
// As root (POSIX only), unprivileged runs it as the user nobody, so that the
// rights of a folder hold for it.
RunResult RunDravik(const std::filesystem::path& folder, const std::vector<std::string>& args,
                    uint64_t fileSizeLimit = 0, bool unprivileged = false);

// The progress line of a visual with one child of this size.
std::string ProgressLine(uint32_t childSize);
// Size of the child written for one mesh.
uint32_t ChildSize(const VisualMesh& mesh);
