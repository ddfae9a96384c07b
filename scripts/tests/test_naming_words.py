"""The naming rules clang-tidy cannot say, on small trees made for them."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import naming_words  # noqa: E402


class NameTest(unittest.TestCase):

    def test_acronyms_are_written_as_words(self):
        cases = [
            ("isModVK", "isModVk"),
            ("foregroundHKL", "foregroundHkl"),
            ("kTrayIconID", "kTrayIconId"),
            ("HKLFromId", "HklFromId"),
            ("chooseNextHKL", "chooseNextHkl"),
            ("UIAutomationIsAsked", "UiAutomationIsAsked"),
            ("appIDMu_", "appIdMu_"),
            ("StrictDetectionIsAFlag", "StrictDetectionIsFlag"),
            ("AFailedSaveIsLogged", "FailedSaveIsLogged"),
            # A one-letter word before another is left for a new wording.
            ("kLButtonDown", "kLButtonDown"),
            ("kOwnAppId", "kOwnAppId"),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(naming_words.acronyms_as_words(name), expected)

    def test_enumerators_lose_the_words_of_their_type(self):
        cases = [
            ("ReplacementJobKind", "jobReplace", "replace"),
            ("DeferredInputKind", "deferredKindKey", "key"),
            ("RollbackPhase", "rollbackIdle", "idle"),
            ("Action", "actionCount", "count"),
            ("Language", "russian", None),
            ("KeyKind", "key", None),  # nothing would be left
            ("Layout", "layout2", None),
        ]
        for enum_name, enumerator, expected in cases:
            with self.subTest(enumerator=enumerator):
                self.assertEqual(
                    naming_words.enumerator_without_type_words(enum_name, enumerator), expected)

    def test_comments_literals_and_includes_are_not_code(self):
        text = ('#include "win/HKL.h"\n'
                "// isModVK in a comment\n"
                "/* kTrayIconID\n spans lines */ int kept;\n"
                'auto s = "appID_"; auto r = R"x(sideVK)x"; char c = \'X\';\n'
                "int n = 1'000'000; int x = 0xFF;\n")
        code = naming_words.strip_code(text)
        self.assertEqual(code.count("\n"), text.count("\n"))
        for name in ("HKL", "isModVK", "kTrayIconID", "appID_", "sideVK"):
            self.assertNotIn(name, code)
        self.assertIn("kept", code)
        names = set(naming_words.IDENTIFIER.findall(code))
        self.assertNotIn("xFF", names)
        self.assertNotIn("000", names)


class TreeTest(unittest.TestCase):

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = pathlib.Path(folder.name)
        self.headers = self.root / "system"
        (self.headers).mkdir()
        (self.headers / "windows.h").write_text(
            "typedef void* HWND;\nint GetWindowTextW(HWND);\nstruct IUIAutomation;\n")

    def write(self, name, text):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def problems(self):
        return naming_words.find_problems(str(self.root), [str(self.headers)])

    def test_only_our_names_are_held_to_the_rule(self):
        self.write("win/hook_windows.cpp",
                   "#define MAX_KEYS 3\n"
                   "bool isModVK(HWND window) { return GetWindowTextW(window) > MAX_KEYS; }\n"
                   "IUIAutomation* automation = nullptr;\n"
                   "static void BM_LetterKeyDown() {}\n"
                   "bool isModVK2 = isModVK(nullptr);\n")
        findings, renames = self.problems()
        self.assertEqual(renames, {"isModVK": "isModVk", "isModVK2": "isModVk2"})
        self.assertEqual(len(findings), 2)
        self.assertTrue(findings[0].startswith("win/hook_windows.cpp:2: 'isModVK'"), findings)

    def test_enumerators_that_repeat_their_type_are_found(self):
        self.write("engine/job.h",
                   "enum class ReplacementJobKind : std::uint8_t { jobReplace = 0, jobUndo };\n"
                   "enum class Language { russian, english };\n"
                   "enum Side : int {\n  sideLeft = 1,  // comment, with a comma\n  right,\n};\n")
        findings, renames = self.problems()
        self.assertEqual(renames, {
            "jobReplace": "ReplacementJobKind::replace",
            "jobUndo": "ReplacementJobKind::undo",
            "sideLeft": "Side::left",
        })
        self.assertEqual(len(findings), 3)
        self.assertIn("engine/job.h:3", findings[2])

    def test_a_clean_tree_has_no_findings(self):
        self.write("tray/tray.h", "constexpr int kTrayIconId = 1;\nenum class Mode { on, off };\n")
        self.assertEqual(self.problems(), ([], {}))


if __name__ == "__main__":
    unittest.main()
