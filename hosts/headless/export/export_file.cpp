// The export's one use of the runner's output files.
#include "hosts/headless/export/export_file.h"

#include "hosts/headless/output_file.h"

namespace qx::headless {

ExportFile::ExportFile(std::string path) : path_(std::move(path)) { refuseSpecialTarget(path_); }

void ExportFile::write(std::string_view bytes) const { writeWholeFile(path_, bytes); }

}  // namespace qx::headless
