// Bounds-checked little-endian reading over a byte range. Every reader goes
// through it, so no reader does its own offset arithmetic against a size:
// a read past the end fails and leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Model.h"

class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Offset() const { return offset_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - offset_; }
  bool AtEnd() const { return offset_ == size_; }
  const uint8_t* Data() const { return data_; }

  bool Seek(size_t offset) {
    if (offset > size_) return false;
    offset_ = offset;
    return true;
  }
  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    offset_ += count;
    return true;
  }
  // Moves to the end; for sizes that run past it.
  void SkipToEnd() { offset_ = size_; }

  // Pointer to the next count bytes, advancing past them; nullptr when fewer remain.
  const uint8_t* Take(size_t count) {
    if (count > Remaining()) return nullptr;
    const uint8_t* at = data_ + offset_;
    offset_ += count;
    return at;
  }
  // Like Take for count records of recordSize bytes, refusing a product that overflows.
  const uint8_t* TakeArray(uint64_t count, uint64_t recordSize) {
    if (recordSize != 0 && count > Remaining() / recordSize) return nullptr;
    return Take(static_cast<size_t>(count * recordSize));
  }

  // A cursor over the next count bytes, advancing past them.
  bool Sub(size_t count, ByteCursor& out) {
    const uint8_t* at = Take(count);
    if (!at) return false;
    out = ByteCursor(at, count);
    return true;
  }

  bool U8(uint8_t& value) { return Fixed(value); }
  bool U16(uint16_t& value) { return Fixed(value); }
  bool U32(uint32_t& value) { return Fixed(value); }
  bool F32(float& value) { return Fixed(value); }
  bool Vec3(Float3& value) {
    const uint8_t* p = Take(12);
    if (!p) return false;
    value = LoadVec3(p);
    return true;
  }

  // {u32 id, u32 size}; both or nothing.
  bool ChunkHeader(uint32_t& id, uint32_t& size) {
    if (Remaining() < 8) return false;
    U32(id);
    U32(size);
    return true;
  }

  // NUL-terminated text inside the next maxBytes (or the rest); on success
  // points at it and advances past the NUL. Fails when no NUL is found.
  bool CString(const char*& text, size_t& length, size_t maxBytes = SIZE_MAX) {
    size_t window = Remaining() < maxBytes ? Remaining() : maxBytes;
    const void* nul = std::memchr(data_ + offset_, 0, window);
    if (!nul) return false;
    text = reinterpret_cast<const char*>(data_ + offset_);
    length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + offset_));
    offset_ += length + 1;
    return true;
  }

  // Little-endian loads from a raw record already bounds-checked by Take.
  static uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
  static uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  static float LoadF32(const uint8_t* p) {
    uint32_t bits = LoadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  static Float3 LoadVec3(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)}; }

 private:
  template <typename T>
  bool Fixed(T& value) {
    const uint8_t* p = Take(sizeof(T));
    if (!p) return false;
    if constexpr (sizeof(T) == 1) {
      value = static_cast<T>(p[0]);
    } else if constexpr (sizeof(T) == 2) {
      value = static_cast<T>(LoadU16(p));
    } else if constexpr (std::is_same_v<T, float>) {
      value = LoadF32(p);
    } else {
      value = static_cast<T>(LoadU32(p));
    }
    return true;
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t offset_ = 0;
};
