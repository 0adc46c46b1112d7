// The exports in a build without FFmpeg and GIFLIB (the WebAssembly runner): refused.
#include "hosts/headless/export/exports.h"
#include "hosts/headless/output_file.h"

namespace qx::headless {

std::unique_ptr<Exports> openExports(const ExportOptions& options) {
  if (options.videoPath.empty() && options.gifPath.empty()) return nullptr;
  throw OutputError{"this build of the runner writes no video or GIF"};
}

}  // namespace qx::headless
