// The runner's side of the export: the helper started, fed through a pipe, and waited for.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/headless/export/exports.h"
#include "hosts/headless/output_file.h"

// Handed to posix_spawn, so the helper runs in the runner's own environment.
extern char** environ;

namespace qx::headless {

namespace {

constexpr const char* helperName = "quorvix-headless-export";

// The check for a regular file is needed because a directory can pass the X_OK test too.
bool isExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Beside the running runner (a build tree), else where it is installed.
std::string helperPath() {
  char path[4096];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    std::string beside(path, static_cast<std::size_t>(length));
    beside = beside.substr(0, beside.find_last_of('/') + 1) + helperName;
    if (isExecutable(beside)) return beside;
  }
  // A fixed path set at build time, not checked here: if nothing is there, the spawn fails and the
  // error names the path.
  return QX_EXPORT_HELPER;
}

// Passes pictures and tones on as records through a pipe to the helper, which encodes them in its
// own process. The constructor returns only when the helper has reported ready; finish sends the
// end record and takes the exit status. Destroyed without finish, it closes the pipe with no end
// record, and the helper then gives up the export.
class ExportClient : public Exports {
 public:
  explicit ExportClient(const ExportOptions& options) {
    std::vector<std::string> arguments = {helperName};
    if (!options.videoPath.empty()) arguments.insert(arguments.end(), {"--video", options.videoPath});
    if (!options.gifPath.empty()) arguments.insert(arguments.end(), {"--gif", options.gifPath});
    if (options.fromUs > 0) arguments.insert(arguments.end(), {"--from-us", std::to_string(options.fromUs)});
    // Unlike the start, 0 is a real value here; only a negative toUs is left out.
    if (options.toUs >= 0) arguments.insert(arguments.end(), {"--to-us", std::to_string(options.toUs)});
    std::vector<char*> argv;
    // These pointers go into the strings of arguments, which must not change or go away before the
    // spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int records[2];
    int ready[2];
    // Close-on-exec keeps the original descriptors out of the helper. If it inherited the writing
    // end of its own input, it would never see that input end. The copies made by dup2 below don't
    // carry the flag.
    if (::pipe2(records, O_CLOEXEC) != 0)
      throw OutputError{std::string("cannot start the export: ") + std::strerror(errno)};
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      ::close(records[0]);
      ::close(records[1]);
      throw OutputError{std::string("cannot start the export: ") + std::strerror(errno)};
    }
    // A picture or two ahead, so that the game and the encoders run side by side.
    ::fcntl(records[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, records[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    const std::string path = helperPath();
    const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(records[0]);
    ::close(ready[1]);
    fd_ = records[1];
    if (spawned != 0) {
      ::close(ready[0]);
      pid_ = -1;
      // posix_spawn returns its error number and doesn't report it through errno.
      throw OutputError{"cannot start the export " + path + ": " + std::strerror(spawned)};
    }
    // The helper has opened its encoders and checked its targets, or said why not and ended.
    char answer[sizeof readyLine] = {};
    ssize_t got = 0;
    // A helper that ends without an answer gives a read of 0. That works only because the runner
    // has closed its own copy of the writing end above.
    do {
      got = ::read(ready[0], answer, sizeof answer - 1);
    } while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    if (got <= 0 || std::strcmp(answer, readyLine) != 0) {
      waitForHelper();
      // The message is empty because the helper has already given the reason on stderr.
      throw OutputError{""};
    }
  }

  // The pipe is closed before the wait: the helper reads until its input ends, so the other order
  // would leave both waiting. After finish there is nothing left to do here.
  ~ExportClient() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    waitForHelper();
  }

  // The record is the kind byte, the time in 8 bytes and the raw pixels. Both ends run on one
  // machine, so the numbers go in its own byte order.
  void picture(const Pixels& pixels, std::int64_t atUs) override {
    char head[1 + sizeof atUs];
    head[0] = exportRecord::picture;
    std::memcpy(head + 1, &atUs, sizeof atUs);
    send(head, sizeof head);
    send(pixels.data(), pixels.size());
  }

  void tone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) override {
    const std::int32_t frequency = frequencyHz;
    // 1 + 4 + 8 + 8 = 21 bytes, copied field by field so that no padding gets in. The helper reads
    // frequency, start and duration in this order.
    char record[1 + sizeof frequency + 2 * sizeof startUs];
    record[0] = exportRecord::tone;
    std::memcpy(record + 1, &frequency, sizeof frequency);
    std::memcpy(record + 1 + sizeof frequency, &startUs, sizeof startUs);
    std::memcpy(record + 1 + sizeof frequency + sizeof startUs, &durationUs, sizeof durationUs);
    send(record, sizeof record);
  }

  void finish(std::int64_t endUs) override {
    char record[1 + sizeof endUs];
    record[0] = exportRecord::end;
    std::memcpy(record + 1, &endUs, sizeof endUs);
    send(record, sizeof record);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The helper has said why on stderr when it fails.
    if (waitForHelper() != 0) throw OutputError{""};
  }

 private:
  // A helper that has ended takes no more; its end says why at finish.
  void send(const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    // A pipe may take only part of the bytes, so the rest is offered again. On a failed write, fd_
    // becomes -2 and later records are dropped without an error.
    while (size > 0 && fd_ >= 0) {
      const ssize_t wrote = ::write(fd_, at, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        ::close(fd_);
        fd_ = -2;
        return;
      }
      at += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
  }

  // Can be called again: once the helper has been waited for, pid_ is -1 and the kept status is
  // returned.
  int waitForHelper() {
    if (pid_ <= 0) return status_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A helper killed by a signal also counts as failed: signal 9 gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
};

}  // namespace

std::unique_ptr<Exports> openExports(const ExportOptions& options) {
  if (options.videoPath.empty() && options.gifPath.empty()) return nullptr;
  // A helper that ends early must not end the runner with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<ExportClient>(options);
}

}  // namespace qx::headless
