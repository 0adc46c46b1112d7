// The platform's file service: new files that never replace another, files replaced whole, files read whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/file_service.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// A folder of its own, removed afterwards.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/quorvix-file-service-test-XXXXXX";
    path_ = mkdtemp(name) != nullptr ? name : "";
  }
  ~Folder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // Every name in the folder.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path_)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What stands at a name before a write: nothing, someone's file, a link to
// someone's file, a link to nowhere, a folder, a pipe.
enum class Before { nothing = 0, file = 1, link = 2, danglingLink = 3, folder = 4, pipe = 5 };

void prepare(const Folder& folder, Before before) {
  const std::string target = folder.path() + "/target";
  switch (before) {
    case Before::nothing: break;
    case Before::file: put(target, "old"); break;
    case Before::link:
      put(folder.path() + "/someone", "someone's");
      fs::create_symlink(folder.path() + "/someone", target);
      break;
    case Before::danglingLink: fs::create_symlink(folder.path() + "/nowhere", target); break;
    case Before::folder: fs::create_directory(target); break;
    case Before::pipe: ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); break;
  }
}

TEST(FileService, ANewFileNeverOpensAnythingOfItsName) {
  const struct {
    Before before;
    bool made;
  } cases[] = {
      {Before::nothing, true},       {Before::file, false},   {Before::link, false},
      {Before::danglingLink, false}, {Before::folder, false}, {Before::pipe, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    Folder folder;
    prepare(folder, c.before);
    const std::string target = folder.path() + "/target";
    const std::vector<std::string> namesBefore = folder.names();
    FileWriter file;
    const bool created = file.createNew(target);
    EXPECT_EQ(created, c.made);
    if (created) {
      ASSERT_TRUE(file.write("new") && file.finish()) << file.error();
      EXPECT_EQ(readAll(target), "new");
      continue;
    }
    EXPECT_TRUE(file.nameTaken()) << file.error();
    EXPECT_EQ(folder.names(), namesBefore);  // nothing made, nothing at a link's end
    if (c.before == Before::file) {
      EXPECT_EQ(readAll(target), "old");
    }
    if (c.before == Before::link) {
      EXPECT_EQ(readAll(folder.path() + "/someone"), "someone's");
    }
  }
  // A folder that is not there is no taken name.
  Folder folder;
  FileWriter file;
  EXPECT_FALSE(file.createNew(folder.path() + "/no-such-folder/target"));
  EXPECT_FALSE(file.nameTaken());
  EXPECT_FALSE(file.error().empty());
}

TEST(FileService, AReplacedFileIsTheOldOneOrTheWholeNewOne) {
  const struct {
    Before before;
    const char* refused;  // the reason, or nullptr when the file is written
  } cases[] = {
      {Before::nothing, nullptr},
      {Before::file, nullptr},
      {Before::link, nullptr},          // written through: the file it names is replaced, the link stays
      {Before::danglingLink, nullptr},  // the file it names is made
      {Before::folder, "it is a directory"},
      {Before::pipe, "not a plain file (a pipe, a device or a socket)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    Folder folder;
    prepare(folder, c.before);
    const std::string target = folder.path() + "/target";
    const std::vector<std::string> namesBefore = folder.names();
    FileWriter file;
    const bool written = file.replaceWhole(target) && file.write("new ") && file.write("text") && file.finish();
    EXPECT_EQ(refusedTarget(target), c.refused == nullptr ? "" : c.refused);
    std::vector<std::string> namesAfter = namesBefore;
    if (c.before == Before::nothing && written) namesAfter = {"target"};
    if (c.before == Before::danglingLink && written) namesAfter = {"nowhere", "target"};
    EXPECT_EQ(folder.names(), namesAfter) << "a temporary file is left";
    if (c.refused != nullptr) {
      EXPECT_FALSE(written);
      EXPECT_EQ(file.error(), c.refused);
      continue;
    }
    ASSERT_TRUE(written) << file.error();
    EXPECT_EQ(readAll(target), "new text");
    const bool linked = c.before == Before::link || c.before == Before::danglingLink;
    EXPECT_EQ(fs::is_symlink(target), linked);
    if (c.before == Before::link) {
      EXPECT_EQ(readAll(folder.path() + "/someone"), "new text");
    }
  }
}

TEST(FileService, AReplacedFileKeepsItsPermissionsAndItsLinks) {
  Folder folder;
  // A chain of links, the last one relative, to a private file in a folder of its own.
  fs::create_directory(folder.path() + "/dotfiles");
  const std::string real = folder.path() + "/dotfiles/real.ini";
  put(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  fs::create_symlink("dotfiles/real.ini", folder.path() + "/first");
  fs::create_symlink(folder.path() + "/first", folder.path() + "/second");
  std::string error;
  ASSERT_TRUE(replaceFileWhole(folder.path() + "/second", "new", error)) << error;
  EXPECT_EQ(readAll(real), "new");
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/first"));
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/second"));
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"dotfiles", "first", "second"}));

  // A new file gets the usual permissions (the umask's), not a private temporary file's.
  const mode_t mask = umask(022);
  ASSERT_TRUE(replaceFileWhole(folder.path() + "/fresh", "new", error)) << error;
  umask(mask);
  ASSERT_EQ(stat((folder.path() + "/fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(FileService, NothingUnderDevOrThroughAStrangersLinkIsReplaced) {
  Folder folder;
  fs::create_symlink("/dev/null", folder.path() + "/to-null");
  fs::create_symlink("/dev/shm/quorvix-test-nowhere", folder.path() + "/to-dev");
  fs::create_symlink(folder.path() + "/loop", folder.path() + "/loop");
  const struct {
    std::string path;
    std::string refused;
  } cases[] = {
      {"/dev/null", "it is under /dev or /proc"},
      {"/dev/stdout", "it is under /dev or /proc"},
      {"/proc/self/fd/1", "it is under /dev or /proc"},
      {"/tmp/../dev/null", "it is under /dev or /proc"},
      {folder.path() + "/to-null", "it is under /dev or /proc"},
      {folder.path() + "/to-dev", "it is under /dev or /proc"},  // not there: not made either
      {folder.path() + "/loop", std::strerror(ELOOP)},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(refusedTarget(c.path), c.refused) << c.path;
    EXPECT_FALSE(replaceFileWhole(c.path, "new", error)) << c.path;
    EXPECT_EQ(error, c.refused) << c.path;
  }
  EXPECT_FALSE(fs::exists("/dev/shm/quorvix-test-nowhere"));
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  // In a shared folder that keeps each one's names (as /tmp), a link another user planted is not
  // followed, as the system itself would not follow it; one's own is.
  const std::string shared = folder.path() + "/shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = folder.path() + "/victim";
  put(victim, "victim's");
  fs::create_symlink(victim, shared + "/mine");
  std::string error;
  EXPECT_TRUE(replaceFileWhole(shared + "/mine", "mine", error)) << error;
  EXPECT_EQ(readAll(victim), "mine");
  if (geteuid() == 0) {
    fs::create_symlink(victim, shared + "/planted");
    ASSERT_EQ(lchown((shared + "/planted").c_str(), 4321, 4321), 0);
    EXPECT_FALSE(replaceFileWhole(shared + "/planted", "planted", error));
    EXPECT_EQ(error, "it is a link in a shared folder that another user owns");
    EXPECT_EQ(readAll(victim), "mine");
  }
}

TEST(FileService, AFailureOnTheWayKeepsTheOldFile) {
  Folder folder;
  const std::string target = folder.path() + "/target";
  put(target, "old");
  const std::vector<std::string> names = folder.names();

  // Not finished: nothing changes.
  {
    FileWriter file;
    ASSERT_TRUE(file.replaceWhole(target));
    ASSERT_TRUE(file.write("half"));
  }
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(folder.names(), names);

  // The target becomes a folder while the file is written: refused at the end.
  {
    const std::string other = folder.path() + "/other";
    FileWriter file;
    ASSERT_TRUE(file.replaceWhole(other));
    ASSERT_TRUE(file.write("text"));
    fs::create_directory(other);
    EXPECT_FALSE(file.finish());
    EXPECT_EQ(file.error(), "it is a directory");
    fs::remove(other);
    EXPECT_EQ(folder.names(), names);
  }

  // A write that fails (the disk full, as a file size limit makes it): the
  // old file stays whole, the new one (made anew, or a temporary one) goes.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100'000, 'x');
  FileWriter replacing;
  const bool replaced = replacing.replaceWhole(target) && replacing.write(big) && replacing.finish();
  FileWriter creating;
  const bool created = creating.createNew(folder.path() + "/new") && creating.write(big) && creating.finish();
  std::string error;
  const bool wholeReplaced = replaceFileWhole(target, big, error);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(replacing.error().empty());
  EXPECT_FALSE(created);
  EXPECT_FALSE(wholeReplaced);
  EXPECT_EQ(error, replacing.error());
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(folder.names(), names);

  // A folder that cannot be written (root writes anywhere).
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (access(folder.path().c_str(), W_OK) != 0) {
    EXPECT_FALSE(replaceFileWhole(target, "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readAll(target), "old");
  }
  fs::permissions(folder.path(), fs::perms::owner_all);
}

TEST(FileService, FilesReadWholeUpToTheirCap) {
  Folder folder;
  put(folder.path() + "/file", "some text");
  fs::create_directory(folder.path() + "/folder");
  ASSERT_EQ(mkfifo((folder.path() + "/pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder.path() + "/zeros");
  fs::create_symlink(folder.path() + "/file", folder.path() + "/link");
  // A sparse file of 3 GB: refused by its size, at once, without reading it.
  {
    std::ofstream(folder.path() + "/huge", std::ios::binary).close();
    fs::resize_file(folder.path() + "/huge", std::uintmax_t{3} << 30);
  }
  const struct {
    const char* name;
    std::size_t capBytes;
    FileRead read;
    const char* bytes;  // what is read, or the reason it fails
  } cases[] = {
      {"file", 100, FileRead::read, "some text"},
      {"file", 9, FileRead::read, "some text"},
      {"file", 8, FileRead::tooLong, ""},
      {"missing", 100, FileRead::missing, ""},
      {"missing/below", 100, FileRead::missing, ""},
      {"folder", 100, FileRead::failed, "it is a folder"},
      {"pipe", 100, FileRead::failed, "not a plain file (a pipe, a device or a socket)"},
      {"zeros", 100, FileRead::failed, "not a plain file (a pipe, a device or a socket)"},
      {"link", 100, FileRead::read, "some text"},
      {"huge", 64 * 1024, FileRead::tooLong, ""},
  };
  for (const auto& c : cases) {
    std::string bytes;
    std::string why;
    EXPECT_EQ(readWholeFile(folder.path() + "/" + c.name, c.capBytes, bytes, why), c.read) << c.name;
    EXPECT_EQ(c.read == FileRead::failed ? why : bytes, c.bytes) << c.name;
  }
  std::string error;
  EXPECT_TRUE(createFolders(folder.path() + "/a/b/c", error)) << error;
  EXPECT_TRUE(isFolder(folder.path() + "/a/b/c"));
  EXPECT_FALSE(isFolder(folder.path() + "/file"));
  EXPECT_FALSE(createFolders(folder.path() + "/file/below", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qx
