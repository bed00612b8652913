/*
 * Implements a byte writer that appends little-endian integers, float bits, text and zero runs to
 * one vector and frames chunks by patching their sizes afterwards. Also a scratch folder with a
 * unique name that can become the current folder and is removed on destruction.
 */
#include "TestFiles.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

ByteWriter& ByteWriter::U8(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

ByteWriter& ByteWriter::U16(uint16_t value) {
  U8(static_cast<uint8_t>(value));
  // Low byte first: U32(0x12345678) writes 78 56 34 12.
  return U8(static_cast<uint8_t>(value >> 8));
}

ByteWriter& ByteWriter::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value));
  return U16(static_cast<uint16_t>(value >> 16));
}

ByteWriter& ByteWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return U32(bits);
}

ByteWriter& ByteWriter::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  return *this;
}

ByteWriter& ByteWriter::Text(std::string_view text) { return Bytes(text.data(), text.size()); }

ByteWriter& ByteWriter::TextZ(std::string_view text) { return Text(text).U8(0); }

ByteWriter& ByteWriter::Zeros(size_t count) {
  bytes_.insert(bytes_.end(), count, 0);
  return *this;
}

ByteWriter& ByteWriter::BeginChunk(uint32_t id) {
  U32(id);
  // Records the offset of the size placeholder; the stack lets chunks nest, each EndChunk closing
  // the latest open one.
  open_.push_back(bytes_.size());
  return U32(0);
}

ByteWriter& ByteWriter::EndChunk() {
  if (open_.empty()) throw std::logic_error("EndChunk without BeginChunk");
  size_t sizeAt = open_.back();
  open_.pop_back();
  // The size counts only bytes after the size word: a chunk begun on an empty writer has its size
  // at 4, and 10 payload bytes end at 18, giving 18 - 4 - 4 = 10.
  PatchU32(sizeAt, static_cast<uint32_t>(bytes_.size() - sizeAt - 4));
  return *this;
}

ByteWriter& ByteWriter::Chunk(uint32_t id, const ByteWriter& payload) {
  U32(id).U32(static_cast<uint32_t>(payload.Size()));
  return Bytes(payload.Data().data(), payload.Size());
}

void ByteWriter::PatchU32(size_t offset, uint32_t value) {
  // at() throws std::out_of_range when the four bytes run past the end.
  for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

ScratchDir::ScratchDir(bool enter) : entered_(enter) {
  static std::atomic<unsigned> serial{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("tarvex-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
  std::filesystem::create_directories(path_);
  if (entered_) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overloads keep the destructor from throwing; the old current folder is restored
  // before the removal.
  if (entered_) std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::filesystem::path full = path_ / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // trunc replaces an existing file; a failed open or write leaves the stream failed and throws
  // here.
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::filesystem::path ScratchDir::Write(const std::string& name, std::string_view text) const {
  return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::filesystem::path ScratchDir::Write(const std::string& name, const ByteWriter& writer) const {
  return Write(name, writer.Data());
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
