// Writing the runner's output files whole, with the platform's file service.
#include "hosts/headless/output_file.h"

#include "hosts/headless/script.h"

namespace qx::headless {

namespace {

constexpr std::size_t flushBytes = 64 * 1024;

}  // namespace

void refuseSpecialTarget(const std::string& path) {
  if (path.empty()) throw OutputError{"cannot write a file without a name"};
  const std::string refused = refusedTarget(path);
  if (!refused.empty()) throw OutputError{"cannot write " + quote(path) + ": " + refused};
}

WholeFile::WholeFile(std::string path, Writing writing) : path_(std::move(path)), writing_(writing) {
  refuseSpecialTarget(path_);
  // The runner's outputs are left to the system to write out: a run writes many, and speed matters more.
  if (!file_.replaceWhole(path_, ".quorvix-headless-", Durability::cached)) fail();
}

void WholeFile::append(std::string_view bytes) {
  pending_.append(bytes);
  if (writing_ == Writing::asItGoes || pending_.size() >= flushBytes) flush();
}

void WholeFile::flush() {
  if (pending_.empty()) return;
  if (!file_.write(pending_)) fail();
  pending_.clear();
  if (writing_ == Writing::asItGoes && !file_.publish()) fail();
}

void WholeFile::commit() {
  flush();
  if (!file_.finish()) fail();
}

void WholeFile::fail() { throw OutputError{"cannot write " + quote(path_) + ": " + file_.error()}; }

void writeWholeFile(const std::string& path, std::string_view bytes) {
  WholeFile file(path);
  file.append(bytes);
  file.commit();
}

}  // namespace qx::headless
