#include "FileIo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {
constexpr size_t kBlock = 1 << 16;
// Output gathered before it is written, in whole blocks.
constexpr size_t kGathered = 16 * kBlock;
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

std::string OutputFile::TempPathFor(const std::string& finalPath) { return finalPath + ".tmp"; }

bool OutputFile::Open(const std::string& finalPath) {
  Discard();
  if (finalPath.empty() || finalPath.size() > kMaxPathLength) return false;
  finalPath_ = finalPath;
  tempPath_ = TempPathFor(finalPath);
  file_ = std::fopen(HostPath(tempPath_).c_str(), "wb");
  ok_ = file_ != nullptr;
  if (ok_) {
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
