// Fixture helpers for tests and benchmarks: a little-endian byte writer with
// chunk framing, and a scratch folder that is removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ByteWriter {
 public:
  ByteWriter& U8(uint8_t value);
  ByteWriter& U16(uint16_t value);
  ByteWriter& U32(uint32_t value);
  ByteWriter& F32(float value);
  ByteWriter& Bytes(const void* data, size_t size);
  ByteWriter& Text(std::string_view text);  // without NUL
  ByteWriter& TextZ(std::string_view text);  // with NUL
  ByteWriter& Zeros(size_t count);

  // {u32 id, u32 size, payload}: BeginChunk writes the id and a size that
  // EndChunk patches with the payload length written in between.
  ByteWriter& BeginChunk(uint32_t id);
  ByteWriter& EndChunk();
  // A whole chunk from a payload built elsewhere.
  ByteWriter& Chunk(uint32_t id, const ByteWriter& payload);

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t>& Data() { return bytes_; }
  void PatchU32(size_t offset, uint32_t value);

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;
};

// A fresh folder under the system's temporary folder; optionally the current
// folder while the object lives (the configuration file is read from there).
class ScratchDir {
 public:
  explicit ScratchDir(bool enter = false);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes a file relative to the folder, creating folders on the way.
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::filesystem::path Write(const std::string& name, std::string_view text) const;
  std::filesystem::path Write(const std::string& name, const ByteWriter& writer) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool entered_;
};

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
