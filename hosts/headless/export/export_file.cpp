// The export's one use of the runner's output files.
#include "hosts/headless/export/export_file.h"

#include "hosts/headless/output_file.h"
#include "hosts/headless/script.h"

namespace qx::headless {

ExportFile::ExportFile(std::string path) : path_(std::move(path)) { refuseSpecialTarget(path_); }

void ExportFile::write(std::string_view bytes) const { writeWholeFile(path_, bytes); }

void ExportFile::start() {
  // Left to the system to write out, as the runner's other outputs.
  if (!file_.replaceWhole(path_, ".quorvix-headless-", Durability::cached)) fail();
}

void ExportFile::put(std::string_view bytes) {
  if (!file_.write(bytes)) fail();
}

void ExportFile::seek(std::int64_t offset) {
  if (!file_.seek(offset)) fail();
}

void ExportFile::commit() {
  if (!file_.finish()) fail();
}

void ExportFile::fail() const { throw OutputError{"cannot write " + quote(path_) + ": " + file_.error()}; }

}  // namespace qx::headless
