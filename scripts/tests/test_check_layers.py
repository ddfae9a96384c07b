"""The structure check's rules, each on a small tree made for it."""
import pathlib
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import check_layers  # noqa: E402

README = textwrap.dedent("""\
    # Project

    ## Threads

    | thread | owner | where started | joined or detached | may wait on |
    |---|---|---|---|---|
    | worker | engine | `engine/worker.cpp` (`start`) | joined | its queue |
    | watcher | detect | `detect/watcher.cpp` | joined | a timer |

    ## Formatting
    """)


class Tree:
    """A source tree in a temporary folder: {relative path: text}."""

    def __init__(self, files, readme=README):
        self.folder = tempfile.TemporaryDirectory()
        root = pathlib.Path(self.folder.name)
        if readme is not None:
            (root / "README.md").write_text(readme, encoding="utf-8")
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        self.root = root

    def problems(self):
        return check_layers.check(self.root)

    def close(self):
        self.folder.cleanup()


LISTED_FILES = {"engine/worker.cpp": "", "detect/watcher.cpp": ""}


class LayerCheckTest(unittest.TestCase):

    def check_tree(self, files, readme=README):
        tree = Tree({**LISTED_FILES, **files}, readme)
        self.addCleanup(tree.close)
        return tree.problems()

    def test_includes_run_downward_only(self):
        cases = [
            # (file, included header, fails)
            ("engine/a.cpp", "detect/detector.h", False),
            ("engine/a.cpp", "layout/keymap.h", False),
            ("detect/a.cpp", "layout/keymap.h", False),
            ("layout/a.cpp", "base/error.h", False),
            ("engine/a.cpp", "engine/b.h", False),
            ("layout/a.cpp", "detect/detector.h", True),
            ("base/a.cpp", "layout/keymap.h", True),
            ("detect/a.cpp", "engine/app.h", True),
            ("detect/sub/a.cpp", "win/hook.h", True),
            ("detect/a.cpp", "learn/exceptions.h", True),  # a sibling
            ("win/a.cpp", "tray/tray.h", True),  # a sibling
            ("app/a.cpp", "win/hook.h", False),
        ]
        for source, header, fails in cases:
            with self.subTest(source=source, header=header):
                problems = self.check_tree({source: f'#include "{header}"\n'})
                self.assertEqual(bool(problems), fails, problems)
                if fails:
                    self.assertIn(source, problems[0])

    def test_only_windows_files_include_windows_headers(self):
        cases = [
            ("win/hook.cpp", "windows.h", True),
            ("win/hook_windows.cpp", "windows.h", False),
            ("detect/dict.cpp", "Windows.h", True),
            ("layout/keys.h", "winuser.h", True),
            ("base/file.cpp", "vector", False),
        ]
        for source, header, fails in cases:
            with self.subTest(source=source, header=header):
                problems = self.check_tree({source: f"#include <{header}>\n"})
                self.assertEqual(bool(problems), fails, problems)

    def test_threads_start_only_in_the_files_the_table_names(self):
        cases = [
            ("engine/worker.cpp", "t_ = std::thread([this] { run(); });", False),
            ("engine/other.cpp", "t_ = std::thread([this] { run(); });", True),
            ("engine/other.cpp", "std::jthread t{[] {}};", True),
            ("detect/other.cpp", "auto f = std::async(std::launch::async, work);", True),
            ("layout/other.cpp", "(void)startDetachedThread([] {});", True),
            ("engine/other_windows.cpp", "CreateThread(nullptr, 0, run, nullptr, 0, nullptr);",
             True),
            # A member declared empty and started by the constructor.
            ("detect/other.cpp",
             "class W {\n W() : mu_(), thread_([this] { run(); }) {}\n std::thread thread_;\n};",
             True),
            # Holding, moving and joining a thread start nothing.
            ("engine/other.cpp",
             "std::thread worker;\nworker = std::move(t_);\nif (worker.joinable()) worker.join();",
             False),
            ("engine/other.h", "std::thread::id owner_;\nstd::thread workerThread_;", False),
            ("engine/other.cpp", "// std::thread([] {}) would not do here\n", False),
            ("engine/other.cpp", 'log("std::async(");', False),
            # Layers outside the table's rule start threads as wiring.
            ("win/other.cpp", "(void)startDetachedThread([] {});", False),
            ("learn/other.cpp", "t_ = std::thread([] {});", False),
        ]
        for source, code, fails in cases:
            with self.subTest(source=source, code=code):
                problems = self.check_tree({source: code + "\n"})
                self.assertEqual(bool(problems), fails, problems)
                if fails:
                    self.assertIn("starts a thread", problems[0])

    def test_the_table_must_exist_and_name_existing_files(self):
        self.assertTrue(self.check_tree({}, readme="# Project\n"))
        missing = self.check_tree({}, readme=README.replace("detect/watcher.cpp",
                                                            "detect/gone.cpp"))
        self.assertEqual(len(missing), 1)
        self.assertIn("detect/gone.cpp", missing[0])

    def test_the_table_is_read_from_its_column(self):
        files = check_layers.thread_table_files(README)
        self.assertEqual(files, ["engine/worker.cpp", "detect/watcher.cpp"])
        # A file named in another column does not allow a thread.
        moved = README.replace("| `engine/worker.cpp` (`start`) | joined |",
                               "| elsewhere | joined by `engine/worker.cpp` |")
        self.assertEqual(check_layers.thread_table_files(moved), ["detect/watcher.cpp"])


if __name__ == "__main__":
    unittest.main()
