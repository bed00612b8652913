#include "FileBytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "ModelMemory.h"
#include "ParallelWork.h"

namespace {

#ifdef _WIN32
// Smaller files are read: mapping costs more than it saves.
constexpr uint64_t kMapFrom = 1 << 20;
#endif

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

// `size` bytes from `offset` of an open file, whatever the file's position;
// false when the file ends first or cannot be read.
bool ReadAt(FILE* file, uint8_t* into, size_t size, uint64_t offset) {
  while (size > 0) {
#ifdef _WIN32
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!ReadFile(handle, into, want, &got, &at) || got == 0) return false;
#else
    const ssize_t got = pread(fileno(file), into, std::min<size_t>(size, 1u << 30), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
#endif
    into += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// The whole file into `into`. A large file is read in pieces on several
// threads: for a file the system holds in memory, the copy is what the read
// waits for, and the copies run side by side.
bool ReadWhole(FILE* file, uint8_t* into, size_t size) {
  const size_t least = 2 * parallel_work::Threshold();  // bytes a piece is worth a thread
  const size_t pieces = std::min<size_t>(parallel_work::Threads(), least == 0 ? size : size / least);
  if (pieces < 2) return std::fread(into, 1, size, file) == size;
  const size_t each = (size + pieces - 1) / pieces;
  return parallel_work::ForEach(pieces, static_cast<unsigned>(pieces), [&](size_t piece, unsigned) {
    const size_t first = std::min(size, piece * each);
    return ReadAt(file, into + first, std::min(size, first + each) - first, first);
  });
}

}  // namespace

FileBytes::~FileBytes() {
  Unmap();
  model_memory::Release(buffer_);
}

void FileBytes::Unmap() {
#ifdef _WIN32
  if (!file_) return;
  UnmapViewOfFile(data_);
  CloseHandle(file_);
  file_ = nullptr;
  data_ = buffer_;
#endif
}

bool FileBytes::Map(const char* path) {
#ifdef _WIN32
  // Shared for reading only: while it is mapped nobody can change the bytes
  // the readers check. Any failure falls back to reading.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  const uint8_t* view = nullptr;
  // Memory touched by an earlier load takes a copy faster than a mapping
  // hands over its pages: only a load that would meet fresh memory maps.
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= int64_t{kMapFrom} &&
      static_cast<uint64_t>(size.QuadPart) <= SIZE_MAX && capacity_ < static_cast<uint64_t>(size.QuadPart) &&
      !model_memory::HasKept(static_cast<size_t>(size.QuadPart))) {
    if (HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
      CloseHandle(mapping);  // the view keeps it
    }
  }
  if (!view) {
    CloseHandle(file);
    return false;
  }
  file_ = file;
  data_ = view;
  size_ = static_cast<size_t>(size.QuadPart);
  return true;
#else
  (void)path;
  return false;
#endif
}

bool FileBytes::Load(const char* path) {
  Unmap();
  size_ = 0;
  if (!path) return false;
  if (Map(path)) return true;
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
  if (ok && (!buffer_ || capacity_ < size)) {
    model_memory::Release(buffer_);
    capacity_ = size ? static_cast<size_t>(size) : 1;
    // Not zeroed: every byte is overwritten by the read.
    buffer_ = static_cast<uint8_t*>(model_memory::TakeBlock(capacity_));
    if (!buffer_) capacity_ = 0;
    ok = buffer_ != nullptr;
  }
  data_ = buffer_;
  // Reading past the end of a smaller file must still be caught by address checking.
  if (ok) model_memory::LimitUse(buffer_, static_cast<size_t>(size), capacity_);
  ok = ok && ReadWhole(file, buffer_, static_cast<size_t>(size));
  std::fclose(file);
  if (!ok) return false;
  size_ = static_cast<size_t>(size);
  return true;
}
