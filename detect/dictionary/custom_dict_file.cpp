/*
 * Locates the custom word file and creates it with starter text when it is missing.
 */
#include "detect/dictionary/custom_dict_file.h"

#include "base/config_dir.h"
#include "base/file_util.h"
#include "base/native_file.h"

namespace tavo::detect {
inline namespace dictionary {

using namespace std::string_view_literals;

// Each line starts with #, so parseCustomDict makes an empty set of a fresh file.
const std::string_view kDefaultCustomDictText =
    "# Свой словарь Tavo. Одно слово в строке, регистр не важен.\n"
    "# Строки, начинающиеся с «#», и пустые строки пропускаются.\n"
    "# Изменения подхватываются сами, перезапускать приложение не нужно.\n"sv;

Result<std::filesystem::path> customDictPath() {
  Result<std::filesystem::path> dir = settings::defaultConfigDir();
  if (dir.failed()) return {{}, dir.error};
  return {dir.value / "custom_dict.txt", {}};
}

Error ensureCustomDictFile(const std::filesystem::path& path) {
  // A folder made here is made 0700; one that exists is left as it is.
  if (const std::filesystem::path dir = path.parent_path(); !dir.empty()) {
    // A bare file name has an empty parent path and skips this step.
    if (Error err = fileutil::createDirs(dir); err.failed()) return err;
  }
  fileutil::native::CreateResult created =
      fileutil::native::createNewFile(path, kDefaultCustomDictText);
  // Tested before created.error, so that finding the user's own file leads to the permission
  // update, whose error is then the result.
  if (created.alreadyExists) return fileutil::native::setOwnerReadWrite(path);
  return created.error;
}

}  // namespace dictionary
}  // namespace tavo::detect
