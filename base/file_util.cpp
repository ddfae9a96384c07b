#include "base/file_util.h"

#include <limits>
#include <system_error>

#include "base/native_file.h"

namespace tavo::fileutil {

namespace {

bool isDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

Error notDirectory(const std::filesystem::path& dir) {
  return Error("mkdir " + pathToUtf8(dir) + ": not a directory");
}

Error writeAndClose(native::File& file, std::string_view bytes, bool sync) {
  Error err = file.write(bytes);
  if (!err.failed() && sync) err = file.sync();
  Error closeErr = file.close();
  return err.failed() ? err : closeErr;
}

}  // namespace

Error createDirs(const std::filesystem::path& dir) {
  if (dir.empty() || isDirectory(dir)) return {};
  native::MakeDirResult made = native::makeDir(dir);
  if (!made.error.failed()) return {};
  if (made.alreadyExists) return isDirectory(dir) ? Error() : notDirectory(dir);
  if (!made.error.is(ErrorKind::notFound)) return made.error;

  const std::filesystem::path parent = dir.parent_path();
  if (parent.empty() || parent == dir) return made.error;
  if (Error err = createDirs(parent); err.failed()) return err;
  made = native::makeDir(dir);
  // Another process may have created it in the meantime.
  if (made.error.failed() && !(made.alreadyExists && isDirectory(dir))) return made.error;
  return {};
}

Result<std::string> readFile(const std::filesystem::path& path) {
  return readFile(path, std::numeric_limits<std::uint64_t>::max());
}

Result<std::string> readFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
  Result<native::File> file = native::File::open(path, native::File::Mode::read);
  if (file.failed()) return {{}, file.error};
  return file.value.readAll(maxBytes);
}

Error writeFile(const std::filesystem::path& path, std::string_view bytes) {
  Result<native::File> file = native::File::open(path, native::File::Mode::truncate);
  if (file.failed()) return file.error;
  return writeAndClose(file.value, bytes, false);
}

Error writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // A leftover from an interrupted write may carry other permission bits;
  // the new temporary file must be created afresh with 0600. Created only
  // where nothing is: a link planted after the removal makes the write
  // fail instead of landing where the link points.
  std::error_code ignored;
  std::filesystem::remove(tmp, ignored);

  Result<native::File> file = native::File::open(tmp, native::File::Mode::createNew);
  if (file.failed()) return file.error;
  Error err = writeAndClose(file.value, bytes, true);
  if (!err.failed()) err = native::replaceFile(tmp, path);
  if (err.failed()) {
    std::filesystem::remove(tmp, ignored);
    return err;
  }
  native::syncDir(path.parent_path());
  return {};
}

}  // namespace tavo::fileutil
