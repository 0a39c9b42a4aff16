#include "platform/windows/child_process.h"

#include <atomic>

#include "platform/private_file.h"
#include "platform/windows/command_line.h"

namespace {

std::atomic<unsigned> pipe_count{0};

void CloseHandleIf(HANDLE* handle) {
  if (*handle && *handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = nullptr;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (process_ && !ended_) Terminate(1);
  Close(&output_);
  Close(&errors_);
  CloseHandleIf(&process_);
  CloseHandleIf(&job_);  // KILL_ON_JOB_CLOSE: whatever is left in it ends now
}

void ChildProcess::Close(Pipe* pipe) {
  if (!pipe->open()) return;
  if (pipe->pending) {
    CancelIoEx(pipe->ours, &pipe->overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(pipe->ours, &pipe->overlapped, &ignored, TRUE);
    pipe->pending = false;
  }
  CloseHandle(pipe->ours);
  pipe->ours = INVALID_HANDLE_VALUE;
  CloseHandleIf(&pipe->event);
}

// A named pipe, since only those read overlapped: ours inbound and
// overlapped, the child's end a plain handle it may inherit.
DWORD ChildProcess::OpenPipe(Pipe* pipe, HANDLE* child_end) {
  // Unguessed, and refused if taken (FIRST_PIPE_INSTANCE): nobody else's
  // pipe is written into, and nobody else gets in before the child.
  uint32_t random = 0;
  (void)SystemRandom(&random);  // without it the name still differs by pid and count
  std::wstring name = L"\\\\.\\pipe\\tijiao-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++pipe_count) + L"-" + std::to_wstring(random);
  pipe->ours = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr);
  if (pipe->ours == INVALID_HANDLE_VALUE) return GetLastError();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  *child_end = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (*child_end == INVALID_HANDLE_VALUE) return GetLastError();
  pipe->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!pipe->event) return GetLastError();
  pipe->overlapped.hEvent = pipe->event;
  return 0;
}

DWORD ChildProcess::Start(const std::wstring& path, const std::vector<std::wstring>& argv,
                          Errors errors) {
  HANDLE out_child = INVALID_HANDLE_VALUE, err_child = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  auto fail = [&](DWORD error) {
    CloseHandleIf(&null_in);
    CloseHandleIf(&out_child);
    if (errors != Errors::kWithOutput) CloseHandleIf(&err_child);
    Close(&output_);
    Close(&errors_);
    CloseHandleIf(&job_);
    return error;
  };
  if (null_in == INVALID_HANDLE_VALUE) return fail(GetLastError());
  if (DWORD error = OpenPipe(&output_, &out_child)) return fail(error);
  switch (errors) {
    case Errors::kWithOutput: err_child = out_child; break;
    case Errors::kDiscarded:
      err_child = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
      if (err_child == INVALID_HANDLE_VALUE) return fail(GetLastError());
      break;
    case Errors::kApart:
      if (DWORD error = OpenPipe(&errors_, &err_child)) return fail(error);
      break;
  }

  job_ = CreateJobObjectW(nullptr, nullptr);
  if (!job_) return fail(GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return fail(GetLastError());

  // Only these handles go to the child, whatever else is inheritable here.
  HANDLE handles[3] = {null_in, out_child, err_child};
  DWORD handle_count = errors == Errors::kWithOutput ? 2 : 3;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attribute_buffer(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return fail(GetLastError());
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                 handle_count * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attributes);
    return fail(GetLastError());
  }
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in;
  startup.StartupInfo.hStdOutput = out_child;
  startup.StartupInfo.hStdError = err_child;
  startup.lpAttributeList = attributes;
  std::wstring line = CommandLineOf(argv);
  PROCESS_INFORMATION started = {};
  // Suspended until it is in the job: nothing it starts can escape it.
  BOOL made =
      CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                     nullptr, nullptr, &startup.StartupInfo, &started);
  DWORD error = made ? 0 : GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!made) return fail(error);
  if (!AssignProcessToJobObject(job_, started.hProcess)) {
    error = GetLastError();
    TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return fail(error);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  pid_ = started.dwProcessId;
  ended_ = false;
  CloseHandleIf(&null_in);
  CloseHandleIf(&out_child);
  if (errors != Errors::kWithOutput) CloseHandleIf(&err_child);
  ConnectNamedPipe(output_.ours, nullptr);  // the child's end is connected already
  Pump(&output_, nullptr);
  if (errors_.open()) Pump(&errors_, nullptr);
  return 0;
}

void ChildProcess::Pump(Pipe* pipe, std::string* into) {
  while (pipe->open()) {
    DWORD got = 0;
    if (pipe->pending) {
      if (!GetOverlappedResult(pipe->ours, &pipe->overlapped, &got, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return;  // still waiting
        Close(pipe);                                        // at its end, or broken
        return;
      }
      pipe->pending = false;
      if (into) into->append(pipe->buffer, got);
    }
    ResetEvent(pipe->event);
    if (ReadFile(pipe->ours, pipe->buffer, sizeof pipe->buffer, &got, &pipe->overlapped)) {
      // Done at once; the event is set too: take it on the next round.
      pipe->pending = true;
      continue;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
      Close(pipe);
      return;
    }
    pipe->pending = true;
    return;
  }
}

bool ChildProcess::Wait(DWORD timeout_ms, std::string* output, std::string* errors,
                        DWORD* exit_code) {
  ULONGLONG deadline = timeout_ms == INFINITE ? 0 : GetTickCount64() + timeout_ms;
  for (;;) {
    Pump(&output_, output);
    if (errors_.open()) Pump(&errors_, errors);
    if (ended_) {
      // All the child wrote is in the pipes, and a read of it has completed
      // above. A pipe still waited on is held open by something it left
      // running, which may hold it for ever: nothing more is waited for.
      Close(&output_);
      Close(&errors_);
      break;
    }
    HANDLE waits[3];
    DWORD count = 0;
    if (!ended_) waits[count++] = process_;
    if (output_.open()) waits[count++] = output_.event;
    if (errors_.open()) waits[count++] = errors_.event;
    if (count == 0) break;
    DWORD left = INFINITE;
    if (deadline) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      left = static_cast<DWORD>(deadline - now);
    }
    DWORD woke = WaitForMultipleObjects(count, waits, FALSE, left);
    if (woke == WAIT_TIMEOUT) return false;
    if (woke == WAIT_FAILED) return false;
    if (!ended_ && woke == WAIT_OBJECT_0) ended_ = true;
  }
  GetExitCodeProcess(process_, exit_code);
  return true;
}

void ChildProcess::Terminate(UINT code) {
  if (job_) TerminateJobObject(job_, code);
  if (process_) {
    WaitForSingleObject(process_, INFINITE);
    ended_ = true;
  }
}
