"""Where the fetched inputs live and which versions they are."""

from __future__ import annotations

import dataclasses
import hashlib
import os
from pathlib import Path

REPO_ROOT = Path(__file__).resolve().parents[3]
TOOL_DIR = Path(__file__).resolve().parents[1]


@dataclasses.dataclass(frozen=True)
class InputVersion:
    kind: str  # "tool", "deb" or "npm"
    name: str
    version: str
    role: str


class Inputs:
    """The cache folder that fetch-inputs.sh filled."""

    def __init__(self, cache: Path | None = None):
        default = os.environ.get("WORDLISTS_CACHE") or REPO_ROOT / ".cache" / "wordlists"
        self.cache = Path(cache or default).resolve()
        manifest = self.cache / "inputs.tsv"
        if not manifest.is_file():
            raise SystemExit(
                f"{manifest} is missing: run tools/wordlists/fetch-inputs.sh first")
        self.manifest_digest = hashlib.sha256(manifest.read_bytes()).hexdigest()
        self.versions: list[InputVersion] = []
        for line in manifest.read_text(encoding="utf-8").splitlines():
            fields = line.split("\t")
            if len(fields) >= 3:
                role = fields[3] if len(fields) > 3 else ""
                self.versions.append(InputVersion(fields[0], fields[1], fields[2], role))
        self.work = self.cache / "work"
        self.work.mkdir(exist_ok=True)

    def package(self, name: str) -> Path:
        """The unpacked tree of a Debian data package."""
        path = self.cache / "root" / name
        if not path.is_dir():
            raise SystemExit(f"{path} is missing: run tools/wordlists/fetch-inputs.sh")
        return path

    def npm(self, name: str) -> Path:
        return self.cache / "npm" / "node_modules" / name

    def packages_with_role(self, role: str) -> list[str]:
        return [v.name for v in self.versions if v.kind == "deb" and v.role == role]

    def version_of(self, name: str) -> str:
        for v in self.versions:
            if v.name == name:
                return v.version
        return "?"

    # Paths of individual inputs.
    @property
    def hunspell_dic(self) -> Path:
        return self.package("hunspell-ru") / "usr/share/hunspell/ru_RU.dic"

    @property
    def mythes_dat(self) -> Path:
        return self.package("mythes-ru") / "usr/share/mythes/th_ru_RU_v2.dat"

    @property
    def scowl_dir(self) -> Path:
        return self.package("scowl") / "usr/share/dict/scowl"
