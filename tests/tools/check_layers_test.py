#!/usr/bin/env python3
"""tools/check-layers on small trees of its own: each fault it must refuse, and a sound tree."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "tools", "check-layers")


def run(files):
    """Writes files (path -> text) below a fresh src/ and runs the check; (code, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    SOUND = {
        "platform/host.h": "#include <unistd.h>\n",
        "common/paths.h": '#include <string>\n#include <cstdint>\n#include "platform/host.h"\n',
        "files/copy.cpp": '#include "common/paths.h"\n#include <vector>\n',
        "ui/qt/view.cpp": "#include <QWidget>\n#include <pthread.h>\n",
    }

    def test_a_sound_tree_passes(self):
        self.assertEqual(run(self.SOUND), (0, ""))

    def test_the_project_passes(self):
        done = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, ""))

    def test_each_fault_is_named(self):
        cases = [
            ("a system header in the core", {"common/lock.cpp": "#include <pthread.h>\n"},
             "common/lock.cpp:1: the core includes <pthread.h>"),
            ("a library header in the core", {"files/digest.cpp": "#include <openssl/sha.h>\n"},
             "files/digest.cpp:1: the core includes <openssl/sha.h>"),
            ("a toolkit in the wizard's view", {"ui/view.h": "#include <QWidget>\n"},
             "ui/view.h:1: the core includes <QWidget>"),
            ("an upward include", {"common/up.cpp": '#include "files/copy.cpp"\n'},
             "common/up.cpp:1: common may not include files/copy.cpp"),
            ("a folder outside the layers", {"extra/x.cpp": "\n"},
             "extra/x.cpp: folder extra has no place in the layers"),
            ("a circle", {"common/a.h": '#include "common/b.h"\n',
                          "common/b.h": '#include "common/a.h"\n'},
             "circle: common/a.h -> common/b.h -> common/a.h"),
        ]
        for name, extra, fault in cases:
            with self.subTest(name):
                code, output = run({**self.SOUND, **extra})
                self.assertEqual(code, 1)
                self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main()
