// The default data directory, fixed when the program is built.
#include "platform/data_directory.h"

#include <sys/stat.h>

namespace qx {

std::string defaultDataDirectory() {
  struct stat info {};
  if (::stat(QX_BUILD_DATA_DIR, &info) == 0 && S_ISDIR(info.st_mode)) return QX_BUILD_DATA_DIR;
  return QX_INSTALL_DATA_DIR;
}

}  // namespace qx
