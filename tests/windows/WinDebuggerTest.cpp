// The debugger output as a debugger sees it: this test is the debugger of
// a child process that loads the DLL and calls it (WinChild.cpp), and it
// collects every OUTPUT_DEBUG_STRING_EVENT from the child's memory.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WinDll.h"

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const noexcept { return h_; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

struct DebuggedRun {
  bool started = false;
  bool timedOut = false;
  DWORD exitCode = 0;
  // Each debug string as read from the child: all nDebugStringLength bytes.
  std::vector<std::string> rawMessages;
  bool unicodeMessage = false;
  std::string childStdout;
};

std::string ProgramDirectory() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of("\\/") + 1);
}

void CloseEventHandles(const DEBUG_EVENT& ev) {
  if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && ev.u.CreateProcessInfo.hFile)
    CloseHandle(ev.u.CreateProcessInfo.hFile);
  if (ev.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && ev.u.LoadDll.hFile)
    CloseHandle(ev.u.LoadDll.hFile);
}

void ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info, DebuggedRun& run) {
  if (info.fUnicode) run.unicodeMessage = true;
  std::string bytes(info.nDebugStringLength, '\0');
  SIZE_T got = 0;
  ReadProcessMemory(process, info.lpDebugStringData, &bytes[0], bytes.size(), &got);
  bytes.resize(got);
  run.rawMessages.push_back(bytes);
}

// Runs the child under DEBUG_ONLY_THIS_PROCESS until it exits, answering
// every debug event; its stdout comes back through a pipe.
DebuggedRun RunDebugged(std::string commandLine) {
  DebuggedRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  Handle pipeRead(readEnd), pipeWrite(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &si, &pi)) {
    return run;
  }
  run.started = true;
  Handle process(pi.hProcess), thread(pi.hThread);
  pipeWrite.reset();
  std::thread reader([&] {
    char buf[512];
    DWORD n = 0;
    while (ReadFile(pipeRead.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
      run.childStdout.append(buf, n);
    }
  });

  for (bool exited = false; !exited;) {
    DEBUG_EVENT ev{};
    if (!WaitForDebugEvent(&ev, 60000)) {
      run.timedOut = true;
      TerminateProcess(process.get(), 99);
      break;
    }
    DWORD status = DBG_CONTINUE;
    switch (ev.dwDebugEventCode) {
      case OUTPUT_DEBUG_STRING_EVENT:
        ReadDebugString(process.get(), ev.u.DebugString, run);
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint is ours to swallow; any other exception
        // is the child's own to handle (or to die of).
        if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        run.exitCode = ev.u.ExitProcess.dwExitCode;
        exited = true;
        break;
      default:
        CloseEventHandles(ev);
        break;
    }
    ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
  }
  reader.join();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seconds of a timing message whose fixed text is `head`, or -1 when
// the message is not that text followed by "%lf s".
double TimingSeconds(const std::string& message, const std::string& head) {
  static const std::regex tail(R"(((0|[1-9][0-9]*)\.[0-9]{6}) s)");
  if (message.compare(0, head.size(), head) != 0) return -1;
  std::smatch m;
  const std::string rest = message.substr(head.size());
  if (!std::regex_match(rest, m, tail)) return -1;
  return std::stod(m[1].str());
}

// One debugged run of the child per test, under the names of the parameter.
class WinDebuggerTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    DeleteFileA(path.c_str());
    const std::string child = ProgramDirectory() + "qstlgeo_win_child.exe";
    run = RunDebugged("\"" + child + "\" " + GetParam() + " \"" + path + "\"");
    ASSERT_TRUE(run.started) << "CreateProcessA " << child << ": " << GetLastError();
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0u) << run.childStdout;
    results = Lines(run.childStdout);
    ASSERT_EQ(results.size(), 14u) << run.childStdout;
  }
  void TearDown() override { DeleteFileA(path.c_str()); }

  // The messages without their terminating NUL.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& raw : run.rawMessages)
      messages.push_back(raw.substr(0, raw.find('\0')));
    return messages;
  }

  std::string path = qstlgeo_test::TempPath(std::string("qstlgeo-debugger-") + GetParam()) + ".stl";
  DebuggedRun run;
  std::vector<std::string> results;  // "<answer> <ticks>" per call of the child
};

TEST_P(WinDebuggerTest, ChildGetsTheAnswersAndTheReportFile) {
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(results[i].substr(0, 2), "0 ") << "refused " << i;
  EXPECT_EQ(results[10].substr(0, 2), "1 ");  // strip
  EXPECT_EQ(results[11].substr(0, 2), "0 ");  // two separate indexed triangles
  EXPECT_EQ(results[12].substr(0, 2), "0 ");  // the four triangles, with a report
  EXPECT_EQ(results[13].substr(0, 2), "1 ");  // one triangle
  EXPECT_EQ(FileBytes(path).size(), 600u);
}

// The refused calls send nothing; each other call sends its messages, each
// once, whole (one NUL, at the end, no line end) and in call order.
TEST_P(WinDebuggerTest, MessagesReachTheDebuggerWholeInCallOrder) {
  EXPECT_FALSE(run.unicodeMessage);
  ASSERT_EQ(run.rawMessages.size(), 5u);
  for (const std::string& raw : run.rawMessages) {
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.find('\0'), raw.size() - 1) << raw;
    EXPECT_EQ(raw.find('\n'), std::string::npos) << raw;
  }
  const std::vector<std::string> m = Messages();
  EXPECT_GE(TimingSeconds(m[0], "STLGeoUtils IsSingleBody(tri3s: 45000)=1 :"), 0.0) << m[0];
  EXPECT_GE(TimingSeconds(m[1], "STLGeoUtils IsSingleBodyQuick(tri3s: 2)=0 :"), 0.0) << m[1];
  EXPECT_GE(TimingSeconds(m[2], "STLGeoUtils IsSingleBody(tri3s: 4)=0 :"), 0.0) << m[2];
  EXPECT_EQ(m[3], "STLGeoUtils FreeTri3s:3, Output: " + path);
  EXPECT_GE(TimingSeconds(m[4], "STLGeoUtils IsSingleBody(tri3s: 1)=1 :"), 0.0) << m[4];
}

// The library's seconds lie within the child's own measurement of the call,
// both converted with the frequency that the system reports. The call is
// long enough that what lies outside the library's interval (input check,
// message, teardown) is not most of it, so a wrong rate shows either way.
TEST_P(WinDebuggerTest, SecondsUseTheCountersReportedFrequency) {
  ASSERT_EQ(run.rawMessages.size(), 5u);
  const double seconds = TimingSeconds(Messages()[0], "STLGeoUtils IsSingleBody(tri3s: 45000)=1 :");
  ASSERT_GE(seconds, 0.0) << Messages()[0];
  LARGE_INTEGER frequency;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  const double ticks = static_cast<double>(std::stoll(results[10].substr(2)));
  const double callSeconds = ticks / static_cast<double>(frequency.QuadPart);
  EXPECT_LE(seconds, callSeconds + 0.5e-6) << "frequency " << frequency.QuadPart;
  EXPECT_GE(seconds, callSeconds / 10) << "frequency " << frequency.QuadPart;
}

INSTANTIATE_TEST_SUITE_P(Names, WinDebuggerTest, testing::Values("import", "msvc"));

}  // namespace
