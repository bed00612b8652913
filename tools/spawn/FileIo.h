// File access of the converter. Every path it opens, renames or removes goes
// through HostPath, so stored paths with backslashes work on every host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The buffers the converter's paths were made for hold 259 characters.
inline constexpr size_t kMaxPathLength = 259;

// Windows: the path as it stands. Elsewhere: backslashes become '/', and
// "folder/.." pairs are removed as Windows does, so a prefix folder that does
// not exist can still be climbed out of.
std::string HostPath(std::string_view path);

// fopen through HostPath; nullptr for paths longer than kMaxPathLength.
std::FILE* OpenFile(const std::string& path, const char* mode);

enum class ReadResult { Ok, NotOpened, ReadFailed };

// Reads the whole file through OpenFile.
ReadResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// True when both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// The output is written to a staging file beside its final name and renamed
// over it only when complete, so a failed run never leaves a half-written
// file behind.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, with nothing made, when the final name cannot take the output (a
  // folder, a file that cannot be written, a path too long) or no staging file
  // can be made beside it. The staging file is always a new one: an existing
  // file of any name is never opened.
  bool Open(const std::string& finalPath);
  // Room for size bytes at the end of the output, to be filled before the
  // next call; nullptr once anything failed. Saves copying each child twice.
  uint8_t* Append(size_t size);
  // Each returns false, and every later call fails too, once anything failed.
  bool Write(const void* data, size_t size);
  bool WriteU32At(uint32_t offset, uint32_t value);
  // Closes and renames over the final name; on failure removes the temporary file.
  bool Commit();
  // Closes and removes the temporary file.
  void Discard();

 private:
  bool Flush();

  std::FILE* file_ = nullptr;
  std::unique_ptr<uint8_t[]> pending_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::string finalPath_;
  std::string tempPath_;
  bool ok_ = false;
};
