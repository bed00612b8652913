#include "FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
constexpr size_t kBlock = 1 << 16;
// Output gathered before it is written, in whole blocks.
constexpr size_t kGathered = 16 * kBlock;
// Staging names tried beside the output before giving up.
constexpr unsigned kStagingNames = 100;

// The output can be put in place when nothing has its name yet, or a file
// that opens for writing as it stands; a folder, a device, a read-only file
// (or on Windows one held open by another program) cannot be replaced.
bool CanReplace(const std::string& hostPath) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(hostPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  const HANDLE file = CreateFileA(hostPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
#else
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return false;
  // Neither created nor truncated: only asked whether it may be written.
  const int fd = open(hostPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
#endif
}

// Creates the file only when nothing has its name (exclusively, so an
// existing file is never opened, whoever made it in the meantime).
std::FILE* CreateNewFile(const std::string& hostPath) {
#ifdef _WIN32
  const int fd = _open(hostPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (fd >= 0 && !file) _close(fd);
#else
  const int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && !file) close(fd);
#endif
  if (fd >= 0 && !file) std::remove(hostPath.c_str());
  return file;
}

bool NameTaken(const std::string& hostPath) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(hostPath, ec));
}
}  // namespace

std::string HostPath(std::string_view path) {
#ifdef _WIN32
  return std::string(path);
#else
  std::string slashed(path);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  const bool absolute = !slashed.empty() && slashed[0] == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= slashed.size()) {
    size_t end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    std::string part = slashed.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    if (part == ".." && absolute) continue;  // "/.." is "/"
    parts.push_back(std::move(part));
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  if (result.empty()) result.push_back('.');
  // A trailing separator names a folder; keep it so opening it still fails.
  if (!slashed.empty() && slashed.back() == '/' && result.back() != '/') result += '/';
  return result;
#endif
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  if (path.empty() || path.size() > kMaxPathLength) return nullptr;
  std::FILE* file = std::fopen(HostPath(path).c_str(), mode);
#ifndef _WIN32
  // A folder opens for reading here but not on Windows: it is no file there
  // either, so the search goes on to the next path.
  struct stat info;
  if (file && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
#endif
  return file;
}

ReadResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::FILE* file = OpenFile(path, "rb");
  if (!file) return ReadResult::NotOpened;
  uint8_t block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? ReadResult::ReadFailed : ReadResult::Ok;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(std::filesystem::path(HostPath(a)), std::filesystem::path(HostPath(b)), ec) &&
         !ec;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& finalPath) {
  Discard();
  if (finalPath.empty() || finalPath.size() > kMaxPathLength) return false;
  // A name ending in a separator names a folder.
  if (finalPath.back() == '\\' || finalPath.back() == '/') return false;
  if (!CanReplace(HostPath(finalPath))) return false;
  for (unsigned n = 0; n < kStagingNames && !file_; ++n) {
    std::string candidate = finalPath;
    if (n) candidate.append(".").append(std::to_string(n));
    candidate.append(".tmp");
    file_ = CreateNewFile(HostPath(candidate));
    if (file_) {
      tempPath_ = candidate;
    } else if (!NameTaken(HostPath(candidate))) {
      break;  // the folder takes no new file
    }
  }
  ok_ = file_ != nullptr;
  if (ok_) {
    finalPath_ = finalPath;
    // Output is gathered here into large writes; the stream adds no second copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    pending_.reset();
    capacity_ = 0;
    used_ = 0;
  }
  return ok_;
}

uint8_t* OutputFile::Append(size_t size) {
  if (!ok_) return nullptr;
  if (capacity_ - used_ < size) {
    if (capacity_ >= kGathered) {
      // Whole blocks go out at block-aligned offsets, which the system writes fastest.
      const size_t whole = used_ / kBlock * kBlock;
      if (whole && std::fwrite(pending_.get(), 1, whole, file_) != whole) {
        ok_ = false;
        return nullptr;
      }
      std::memmove(pending_.get(), pending_.get() + whole, used_ - whole);
      used_ -= whole;
    }
    if (capacity_ - used_ < size) {
      // A small output takes one block; a larger one doubles it up to kGathered
      // before the first write. Not cleared: the output fills what it uses.
      const size_t needed = (used_ + size + kBlock - 1) / kBlock * kBlock;
      const size_t grown = std::max(needed, std::min(2 * capacity_, kGathered));
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
      if (used_) std::memcpy(bigger.get(), pending_.get(), used_);
      pending_ = std::move(bigger);
      capacity_ = grown;
    }
  }
  uint8_t* room = pending_.get() + used_;
  used_ += size;
  return room;
}

bool OutputFile::Flush() {
  if (ok_ && used_ && std::fwrite(pending_.get(), 1, used_, file_) != used_) ok_ = false;
  used_ = 0;
  return ok_;
}

bool OutputFile::Write(const void* data, size_t size) {
  uint8_t* room = Append(size);
  if (room && size) std::memcpy(room, data, size);
  return room != nullptr;
}

bool OutputFile::WriteU32At(uint32_t offset, uint32_t value) {
  if (!Flush()) return false;
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, file_) != 4) ok_ = false;
  return ok_;
}

bool OutputFile::Commit() {
  if (!file_) return false;
  Flush();
  if (std::fflush(file_) != 0 || std::ferror(file_)) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  if (ok_) {
#ifdef _WIN32
    ok_ = MoveFileExA(tempPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    ok_ = std::rename(HostPath(tempPath_).c_str(), HostPath(finalPath_).c_str()) == 0;
#endif
  }
  if (!ok_) std::remove(HostPath(tempPath_).c_str());
  return ok_;
}

void OutputFile::Discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  ok_ = false;
  std::remove(HostPath(tempPath_).c_str());
}
