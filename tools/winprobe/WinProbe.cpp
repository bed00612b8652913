// Window probe for the end-to-end tests: a console program run under the same
// Wine as the program under test, on a named desktop so that a test sees only
// its own windows (and the desktop draws on the test's own X display).
//
//   winprobe serve <desktop> <folder>   answer requests until "quit": request n
//        is the file <folder>\<n>.req (tab-separated words, one line); the
//        answer is <folder>\<n>.out: "status <code>" then the command's lines.
//        Ends by itself after two minutes without a request.
//   winprobe <command> <desktop> <words...>   one request, answered on stdout
//   winprobe window <title> <code>      a plain test window with a red client
//        area that exits with <code> when it is closed
//
// Requests (numbers decimal or 0x-hexadecimal):
//   start <folder> <hex>      start the command line <hex> (its bytes as hex
//                             digits: no quoting can alter it) in <folder> on
//                             the desktop; prints "pid <n>"
//   status <pid>              "running", or "exit <code>" for a program started here
//   wait <pid>                waits for it, then as status
//   kill <pid>                ends a program started here
//   list                      top-level windows: hwnd pid visible class title
//   children <hwnd>           child windows: hwnd id visible class text
//   key <hwnd> <vk> [alt]     key down and up as typed (with Alt: system keys)
//   command <hwnd> <id>       WM_COMMAND from the child control <id> (a click)
//   click <hwnd>              BM_CLICK
//   post <hwnd> <msg> <wparam> <lparam>
//   files <hex>               the listing of the pattern <hex> (bytes as hex
//                             digits) in the platform's order: "dir|file name"
//   gamma                     the display's gamma ramp: 768 hexadecimal entries
//                             (red, green, blue), or status 1 when unreadable
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

std::map<DWORD, HANDLE> started;  // programs started by this probe

unsigned long long Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }

HWND Handle(const std::string& text) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(Number(text))); }

unsigned long long HandleValue(HWND hwnd) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd));
}

// Line breaks and tabs flattened, so every window stays one line.
std::string OneLine(const char* text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

bool EnterDesktop(const char* name) {
  HDESK desktop = OpenDesktopA(name, 0, FALSE, GENERIC_ALL);
  if (!desktop) desktop = CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop || !SetThreadDesktop(desktop)) {
    std::fprintf(stderr, "winprobe: cannot enter desktop %s (%lu)\n", name, GetLastError());
    return false;
  }
  return true;
}

BOOL CALLBACK PrintTopLevel(HWND hwnd, LPARAM out) {
  char cls[256] = "", title[1024] = "";
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowTextA(hwnd, title, sizeof title);
  std::fprintf(reinterpret_cast<FILE*>(out), "0x%llx\t%lu\t%d\t%s\t%s\n", HandleValue(hwnd), pid,
               IsWindowVisible(hwnd) ? 1 : 0, cls, OneLine(title).c_str());
  return TRUE;
}

BOOL CALLBACK PrintChild(HWND hwnd, LPARAM out) {
  char cls[256] = "", text[1024] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  // WM_GETTEXT reaches across processes where GetWindowText would not.
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
  std::fprintf(reinterpret_cast<FILE*>(out), "0x%llx\t%ld\t%d\t%s\t%s\n", HandleValue(hwnd),
               static_cast<long>(GetDlgCtrlID(hwnd)), IsWindowVisible(hwnd) ? 1 : 0, cls, OneLine(text).c_str());
  return TRUE;
}

// Wine's file calls fail now and then under heavy load (seen as error 8 on a
// rename); a short retry keeps a busy machine from failing a test.
template <typename Call>
bool Retried(Call call) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (call()) return true;
    Sleep(10);
  }
  return false;
}

int Start(const char* desktop, const std::string& folder, const std::string& commandLine, FILE* out) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = const_cast<char*>(desktop);
  PROCESS_INFORMATION process{};
  // A loaded Wine sometimes fails a start with an internal error (1359)
  // although nothing is wrong with the program; a few tries ride it out.
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string line = commandLine;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
      break;
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
    Sleep(200);
  }
  if (!process.hProcess) {
    std::fprintf(out, "cannot start %s (%lu)\n", commandLine.c_str(), error);
    return 1;
  }
  CloseHandle(process.hThread);
  started[process.dwProcessId] = process.hProcess;
  std::fprintf(out, "pid %lu\n", process.dwProcessId);
  return 0;
}

int Status(DWORD pid, DWORD waitMs, FILE* out) {
  auto it = started.find(pid);
  if (it == started.end()) return 1;
  if (WaitForSingleObject(it->second, waitMs) == WAIT_TIMEOUT) {
    std::fprintf(out, "running\n");
    return 0;
  }
  DWORD code = 0;
  GetExitCodeProcess(it->second, &code);
  std::fprintf(out, "exit %lu\n", code);
  return 0;
}

// Key down and up as the keyboard would send them; with Alt they are the
// system-key messages, so Alt+F4 reaches the window procedure as typed.
int Key(HWND hwnd, UINT vk, bool alt) {
  UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
  LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (alt ? (1 << 29) : 0);
  LPARAM up = down | (1u << 30) | (1u << 31);
  UINT downMsg = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, upMsg = alt ? WM_SYSKEYUP : WM_KEYUP;
  return PostMessageA(hwnd, downMsg, vk, down) && PostMessageA(hwnd, upMsg, vk, up) ? 0 : 1;
}

int ListFiles(const std::string& pattern, FILE* out) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    std::fprintf(out, "%s %s\n", (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "dir" : "file", data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return 0;
}

int PrintGammaRamp(FILE* out) {
  WORD ramp[3][256];
  HDC dc = GetDC(nullptr);
  const bool read = dc && GetDeviceGammaRamp(dc, ramp);
  if (dc) ReleaseDC(nullptr, dc);
  if (!read) return 1;
  for (const auto& colour : ramp) {
    for (WORD entry : colour) std::fprintf(out, "%04x\n", entry);
  }
  return 0;
}

// One request; its result code: 0 done, 1 target missing or refused, 2 bad request.
int Execute(const char* desktop, const Words& w, FILE* out) {
  const std::string& cmd = w[0];
  size_t n = w.size();
  if (cmd == "start" && n == 3) return Start(desktop, w[1], FromHex(w[2]), out);
  if (cmd == "status" && n == 2) return Status(static_cast<DWORD>(Number(w[1])), 0, out);
  if (cmd == "wait" && n == 2) return Status(static_cast<DWORD>(Number(w[1])), INFINITE, out);
  if (cmd == "kill" && n == 2) {
    auto it = started.find(static_cast<DWORD>(Number(w[1])));
    return it != started.end() && TerminateProcess(it->second, 1) ? 0 : 1;
  }
  if (cmd == "files" && n == 2) return ListFiles(FromHex(w[1]), out);
  if (cmd == "gamma" && n == 1) return PrintGammaRamp(out);
  if (cmd == "list" && n == 1) {
    EnumWindows(PrintTopLevel, reinterpret_cast<LPARAM>(out));
    return 0;
  }
  if (n < 2) return 2;
  HWND hwnd = Handle(w[1]);
  if (!IsWindow(hwnd)) {
    std::fprintf(out, "no window %s\n", w[1].c_str());
    return 1;
  }
  if (cmd == "children" && n == 2) {
    EnumChildWindows(hwnd, PrintChild, reinterpret_cast<LPARAM>(out));
    return 0;
  }
  if (cmd == "click" && n == 2) return PostMessageA(hwnd, BM_CLICK, 0, 0) ? 0 : 1;
  if (cmd == "command" && n == 3) {
    int id = static_cast<int>(Number(w[2]));
    LPARAM control = reinterpret_cast<LPARAM>(GetDlgItem(hwnd, id));
    return PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), control) ? 0 : 1;
  }
  if (cmd == "key" && (n == 3 || n == 4)) return Key(hwnd, static_cast<UINT>(Number(w[2])), n == 4 && w[3] == "alt");
  if (cmd == "post" && n == 5)
    return PostMessageA(hwnd, static_cast<UINT>(Number(w[2])), static_cast<WPARAM>(Number(w[3])),
                        static_cast<LPARAM>(Number(w[4])))
               ? 0
               : 1;
  return 2;
}

Words Split(const std::string& line) {
  Words words;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) tab = line.size();
    words.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return words;
}

// Why the probe stops, for the test's log.
int Stop(const char* what, const std::string& path) {
  std::fprintf(stderr, "winprobe: %s %s (%lu)\n", what, path.c_str(), GetLastError());
  return 1;
}

FILE* OpenRetried(const std::string& path, const char* mode) {
  FILE* file = nullptr;
  Retried([&] { return (file = std::fopen(path.c_str(), mode)) != nullptr; });
  return file;
}

int Serve(const char* desktop, const std::string& folder) {
  const DWORD idleLimitMs = 120000;
  DWORD lastRequest = GetTickCount();
  for (unsigned long serial = 0;;) {
    std::string base = folder + "\\" + std::to_string(serial);
    FILE* request = std::fopen((base + ".req").c_str(), "rb");
    if (!request) {
      if (GetTickCount() - lastRequest > idleLimitMs) return Stop("no request for two minutes at", base);
      Sleep(5);
      continue;
    }
    std::string line;
    for (int c; (c = std::fgetc(request)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    std::fclose(request);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Words words = Split(line);
    if (words[0] == "quit") return 0;
    // The command prints into a scratch file; the answer then appears whole
    // under its final name, status line first.
    FILE* out = OpenRetried(base + ".tmp", "w+b");
    if (!out) return Stop("cannot write", base + ".tmp");
    int status = words[0].empty() ? 2 : Execute(desktop, words, out);
    std::string body;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) body.push_back(static_cast<char>(c));
    std::fclose(out);
    DeleteFileA((base + ".tmp").c_str());
    FILE* answer = OpenRetried(base + ".ans", "wb");
    if (!answer) return Stop("cannot write", base + ".ans");
    std::fprintf(answer, "status %d\n%s", status, body.c_str());
    std::fclose(answer);
    // Under load Wine can report a failed rename that did happen; the answer
    // is out once its scratch name is gone (the test may have taken it already).
    std::string scratch = base + ".ans";
    if (!Retried([&] {
          return MoveFileA(scratch.c_str(), (base + ".out").c_str()) != 0 ||
                 (GetFileAttributesA(scratch.c_str()) == INVALID_FILE_ATTRIBUTES &&
                  GetLastError() == ERROR_FILE_NOT_FOUND);
        }))
      return Stop("cannot rename", scratch);
    lastRequest = GetTickCount();
    ++serial;
  }
}

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

int TestWindow(const char* title, int exitCode) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TestWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
  wc.lpszClassName = "WinProbeTestWindow";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowA(wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                            nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 1;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, exitCode);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int Usage() {
  std::fprintf(stderr, "usage: winprobe serve <desktop> <folder> | <command> <desktop> <words...> | "
                       "window <title> <code>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "window") return argc == 4 ? TestWindow(argv[2], static_cast<int>(Number(argv[3]))) : Usage();
  if (argc < 3) return Usage();
  // Before any window call: the thread's desktop cannot change once it has windows.
  if (!EnterDesktop(argv[2])) return 1;
  if (cmd == "serve") return argc == 4 ? Serve(argv[2], argv[3]) : Usage();
  Words words{cmd};
  for (int i = 3; i < argc; ++i) words.push_back(argv[i]);
  int status = Execute(argv[2], words, stdout);
  if (status == 0 && cmd == "start") {
    // One-shot start: stay until the program ends and pass its exit code on.
    DWORD pid = started.begin()->first;
    std::fflush(stdout);
    Status(pid, INFINITE, stdout);
    DWORD code = 1;
    GetExitCodeProcess(started.begin()->second, &code);
    return static_cast<int>(code);
  }
  return status == 2 ? Usage() : status;
}
