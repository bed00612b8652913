// Test-facing trace of the hook calls: when the environment variable
// TARVEX_HOOK_LOG names a file, every hook the shell calls (and the device
// being created, reset and released) is appended to it as one line.
#pragma once

#include <cstdio>

class HookLog {
 public:
  ~HookLog();
  void OpenFromEnvironment();
  void Open(const char* path);
  void Write(const char* line);
  void Close();
  bool IsOpen() const { return file != nullptr; }

 private:
  std::FILE* file = nullptr;
};
