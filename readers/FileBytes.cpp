#include "FileBytes.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "ModelMemory.h"

namespace {

// Only regular files: a folder opens fine on some systems and reports a
// meaningless size.
bool RegularFileSize(FILE* file, uint64_t& size) {
#ifdef _WIN32
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
#endif
  if (info.st_size < 0) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

}  // namespace

FileBytes::~FileBytes() { model_memory::Release(data_); }

bool FileBytes::Load(const char* path) {
  size_ = 0;
  if (!path) return false;
#ifdef _WIN32
  FILE* file = std::fopen(path, "rb");
#else
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  FILE* file = std::fopen(native.c_str(), "rb");
#endif
  if (!file) return false;
  // The whole file goes straight into one buffer; stdio's own would only add a copy.
  std::setvbuf(file, nullptr, _IONBF, 0);

  uint64_t size = 0;
  bool ok = RegularFileSize(file, size) && size <= SIZE_MAX;
  if (ok && (!data_ || capacity_ < size)) {
    model_memory::Release(data_);
    capacity_ = size ? static_cast<size_t>(size) : 1;
    // Not zeroed: every byte is overwritten by the read.
    data_ = static_cast<uint8_t*>(model_memory::TakeBlock(capacity_));
    if (!data_) capacity_ = 0;
    ok = data_ != nullptr;
  }
  // Reading past the end of a smaller file must still be caught by address checking.
  if (ok) model_memory::LimitUse(data_, static_cast<size_t>(size), capacity_);
  ok = ok && std::fread(data_, 1, static_cast<size_t>(size), file) == size;
  std::fclose(file);
  if (!ok) return false;
  size_ = static_cast<size_t>(size);
  return true;
}
