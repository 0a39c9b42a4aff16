#include "platform/private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
// windows.h first: the others need its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
// clang-format on

#include "platform/windows/wide.h"

namespace {

// A security descriptor whose DACL lets the user this process runs as (and
// nobody else: no inherited entries, so neither Administrators nor the
// folder's other users) read and write the file: what mode 0600 is on
// Linux. In SDDL, "D:P" is a protected DACL, "(A;;FA;;;SID)" full access
// for that one SID.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    wchar_t* sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
      LocalFree(sid);
      (void)ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
    }
    CloseHandle(token);
  }
  ~PrivateSecurity() {
    if (descriptor_) LocalFree(descriptor_);
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

int CreatePrivateFile(const std::string& path) {
  PrivateSecurity security;
  if (!security.get()) {
    // Without it the file would take the folder's entries: readable by
    // whoever may read the temporary folder. No file rather than that.
    errno = EACCES;
    return -1;
  }
  // Not inherited (bInheritHandle FALSE), as O_CLOEXEC; shared for reading,
  // writing and deleting, since git opens the file by its name while this
  // handle is open, and a rename or a removal must not wait for it.
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.get(), FALSE};
  HANDLE handle = CreateFileW(Utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    int error = errno;
    CloseHandle(handle);
    (void)DeleteFileW(Utf16(path).c_str());  // made just now, and nobody has it
    errno = error;
  }
  return fd;
}

int RemoveFile(const std::string& path) {
  return DeleteFileW(Utf16(path).c_str()) ? 0 : ErrnoOf(GetLastError());
}

int SyncFile(int fd) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  return FlushFileBuffers(handle) ? 0 : ErrnoOf(GetLastError());
}

int RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Utf16(from).c_str(), Utf16(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : ErrnoOf(GetLastError());
}

int PlaceFileNew(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name is refused
  // (ERROR_ALREADY_EXISTS), in the same step as the rename.
  return MoveFileExW(Utf16(from).c_str(), Utf16(to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? 0
             : ErrnoOf(GetLastError());
}

bool SystemRandom(uint32_t* value) {
  return BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(value), sizeof *value,
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::string DefaultTempDir() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD size = GetTempPathW(MAX_PATH + 2, buffer);
  if (size == 0 || size > MAX_PATH + 1) return ".";
  std::string dir = Utf8(std::wstring_view(buffer, size));
  // It ends in a separator; the caller adds its own.
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

int IgnoreFileSizeSignal(SavedSignal*) { return 0; }
int RestoreFileSizeSignal(const SavedSignal&) { return 0; }
