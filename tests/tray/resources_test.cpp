// What tavo.exe carries besides its code: the icon group, the manifest, the
// version information, and the GUI subsystem.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program as Wine sees it: the build's path on drive Z:.
std::wstring programPath() {
  std::wstring path = L"Z:";
  // Turns a build path such as /b/tavo.exe into Z:\b\tavo.exe. Each byte is widened by itself, so
  // the path is expected to be ASCII.
  for (const char c : std::string(TAVO_EXE_PATH)) path.push_back(c == '/' ? L'\\' : c);
  return path;
}

// Loads the program afresh for each test and reads its resources in place.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data-file flags map the image without running its entry point, so no tray starts and no
    // imports are needed. The fatal assertion below keeps a test body from running with a null
    // module.
    module_ = LoadLibraryExW(programPath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override { FreeLibrary(module_); }

  // Hands back a copy of the bytes, or an empty string when the resource is absent, which is why
  // callers check the size first.
  std::string resourceBytes(const wchar_t* name, const wchar_t* type) {
    const HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module_, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    // The length is passed explicitly because the data is binary and holds zero bytes.
    return std::string(data, SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

// Every state's icon has an image for each display scale, so none is
// stretched from another size.
TEST_F(ProgramResources, EachStateIconHoldsEverySize) {
  const std::pair<const wchar_t*, const char*> names[] = {
      {L"APP", "APP"}, {L"PAUSED", "PAUSED"}, {L"WAITING", "WAITING"}};
  for (const auto& [name, shown] : names) {
    SCOPED_TRACE(shown);
    const std::string group = resourceBytes(name, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6u);
    std::uint16_t count = 0;
    // The header is three 16-bit fields, with the image count last, at offset 4.
    std::memcpy(&count, group.data() + 4, 2);
    constexpr std::size_t kEntrySize = 14;
    // Eight images, for example, give 6 + 8 * 14 = 118 bytes.
    ASSERT_EQ(group.size(), 6 + count * kEntrySize);
    std::vector<int> sizes;
    for (std::size_t i = 0; i < count; ++i) {
      const auto width = static_cast<unsigned char>(group[6 + i * kEntrySize]);
      // The width is one byte and cannot hold 256, so the format writes 0 for it.
      sizes.push_back(width == 0 ? 256 : width);
    }
    // Images may be stored in any order, but a missing or repeated size fails the comparison.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  }
}

TEST_F(ProgramResources, ManifestDeclaresIdentityPrivilegesCompatibilityAndDpi) {
  // Type 24 is RT_MANIFEST.
  const std::string manifest = resourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  for (const char* expected : {
           R"(name="com.merovintas.tavo")",
           R"(level="asInvoker")",
           R"(uiAccess="false")",
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10
           ">PerMonitorV2, System<",
           ">true</dpiAware>",
       }) {
    // A plain text search, so spacing and quoting in the manifest count.
    EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
  }
}

TEST_F(ProgramResources, VersionInformationNamesTheProgram) {
  const std::string version = resourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  ASSERT_FALSE(version.empty());
  const std::u16string product = u"ProductName";
  // Version keys are stored as UTF-16, so the 11 letters are looked for as 22 raw bytes.
  const std::string productBytes(reinterpret_cast<const char*>(product.data()), product.size() * 2);
  EXPECT_NE(version.find(productBytes), std::string::npos);
}

TEST(ProgramImage, BuiltForTheGuiSubsystem) {
  std::string bytes;
  if (std::FILE* file = _wfopen(programPath().c_str(), L"rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::fclose(file);
  }
  ASSERT_GT(bytes.size(), 0x200u);
  std::int32_t peOffset = 0;
  // Offset 0x3C of the DOS header holds the file position of the PE signature.
  std::memcpy(&peOffset, bytes.data() + 0x3C, 4);
  // Signature (4), file header (20), then the optional header, whose
  // Subsystem field is at offset 68.
  std::uint16_t subsystem = 0;
  // With a signature at 0x80 the field lies at 128 + 24 + 68 = 220.
  std::memcpy(&subsystem, bytes.data() + peOffset + 24 + 68, 2);
  EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
