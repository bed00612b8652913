#include "HookLog.h"

#include <windows.h>

HookLog::~HookLog() { Close(); }

void HookLog::OpenFromEnvironment() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("TARVEX_HOOK_LOG", path, sizeof path);
  if (length > 0 && length < sizeof path) Open(path);
}

void HookLog::Open(const char* path) {
  Close();
  file = std::fopen(path, "ab");  // plain \n lines on every platform
}

void HookLog::Write(const char* line) {
  if (!file) return;
  std::fputs(line, file);
  std::fputc('\n', file);
  // Flushed per line: a test reads the file while the program still runs.
  std::fflush(file);
}

void HookLog::Close() {
  if (file) std::fclose(file);
  file = nullptr;
}
