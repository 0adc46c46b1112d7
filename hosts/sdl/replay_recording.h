// The window's recording of a session: held until play is reached, then a file of its own in the replays folder.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/replay_sink.h"

namespace qx::sdl {

// A recording's lines are held in memory until start: a session that never
// reaches play leaves no file. From start on they go to a new file in the
// folder (never over another), flushed as the recorder asks.
class WindowRecording : public replay::Sink {
 public:
  // folder empty: nothing is written anywhere.
  WindowRecording(std::string folder, int keep) : folder_(std::move(folder)), keep_(keep) {}

  void writeLine(std::string_view line) override;
  void flush() override;

  // Play is reached: the file is made (named by local, the first free name),
  // the lines so far written to it and older recordings beyond keep removed.
  // False with why when no file could be made or written (the rest is then
  // dropped).
  bool start(const std::tm& local, std::string& error);
  bool started() const { return sink_ != nullptr; }
  // Marks the recording as kept for ever (its name ends in -kept); when the
  // system will not rename an open file, that is done once it is closed.
  bool keep(std::string& error);
  bool kept() const { return kept_; }
  // Closes the file; a rename that waited is done now.
  void close();
  // The file's path ("" before start).
  const std::string& path() const { return path_; }
  // A write that failed, for a message.
  bool failed() const { return failed_; }
  // Told once, at the first write or flush that fails: the notice for the
  // picture ("disk full" for a full disk) and the whole error for the log.
  // An empty file is removed.
  void whenFailing(std::function<void(const std::string& notice, const std::string& error)> told) {
    told_ = std::move(told);
  }

 private:
  std::string folder_;
  int keep_ = 0;
  std::string held_;
  std::unique_ptr<replay::FileSink> sink_;
  std::string path_;
  bool kept_ = false;
  bool renameWaits_ = false;
  bool dropped_ = false;
  bool failed_ = false;
  std::function<void(const std::string&, const std::string&)> told_;
};

}  // namespace qx::sdl
