// The one place where readers open files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ByteCursor.h"

// A whole file read into memory once.
class FileBytes {
 public:
  // Reads the file at path; names stored in model files use '\', which the
  // native build maps to '/' here and nowhere else. False when it can't be read.
  bool Load(const char* path);

  ByteCursor Cursor() const { return ByteCursor(data_.get(), size_); }
  const uint8_t* Data() const { return data_.get(); }
  size_t Size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};
