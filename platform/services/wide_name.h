// Windows only: a UTF-8 file name as the wide name that Windows' own file calls take.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace qx {

// The wide name of a UTF-8 name; false when it is not UTF-8.
inline bool wideName(const std::string& name, std::wstring& wide) {
  if (name.empty()) {
    wide.clear();
    return true;
  }
  const int size = static_cast<int>(name.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.assign(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), length);
  return true;
}

}  // namespace qx

#endif
