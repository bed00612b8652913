// The one place where readers open files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteCursor.h"

// A whole file read into memory once. The buffer is kept for the next load
// (here or in another FileBytes), so that it is not mapped and touched anew;
// a large file is read in pieces on several threads.
// On Windows a large file that would meet fresh memory (no kept buffer fits)
// is mapped instead: the system hands over its cached pages, where reading
// would first have fresh memory cleared and then copy into it.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Reads the file at path; names stored in model files use '\', which the
  // native build maps to '/' here and nowhere else. False when it can't be read.
  bool Load(const char* path);

  ByteCursor Cursor() const { return ByteCursor(data_, size_); }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  bool Map(const char* path);
  void Unmap();

  const uint8_t* data_ = nullptr;
  uint8_t* buffer_ = nullptr;  // the kept buffer, when the file was read
  size_t capacity_ = 0;
  size_t size_ = 0;
  void* file_ = nullptr;  // the open file while it is mapped (Windows)
};
