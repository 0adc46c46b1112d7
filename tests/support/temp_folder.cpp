// Test folders by mkdtemp.
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qx::test {

TempFolder::TempFolder(const std::string& what) {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp. With "title-test" the default pattern is
  // /tmp/quorvix-title-test-XXXXXX.
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/quorvix-" + what + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = name.data();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken away rights on the folder, which would block the removal. Both calls use
  // the error_code form so the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qx::test
