#!/usr/bin/env bash
# pip installs the module from the source tree into a fresh virtualenv that sees Debian's
# site packages (pivy), with no package index and no build isolation: setup.py builds it with
# the project's CMake (kept in WTIV_PIP_BUILD_DIR, so a second run rebuilds only what
# changed). The installed module is then imported from outside the source tree.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$WTIV_PYTHON" -m venv --system-site-packages "$work/env"
env -u PYTHONPATH "$work/env/bin/pip" install --no-build-isolation --no-index "$WTIV_SOURCE_DIR" \
  > "$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }
"$work/env/bin/pip" show wtivnodes | grep "^Version: " > /dev/null

cd "$work"
env -u PYTHONPATH -u LD_LIBRARY_PATH "$work/env/bin/python" - "$work/env" <<'PY'
import importlib.metadata, os, sys
env = sys.argv[1]
from pivy import coin
import wtivnodes
assert wtivnodes.__file__.startswith(env + os.sep), wtivnodes.__file__
assert importlib.metadata.version("wtivnodes") == wtivnodes.__version__, wtivnodes.__version__
stubs = os.path.join(os.path.dirname(wtivnodes.__file__), "wtivnodes.pyi")
assert os.path.isfile(stubs), stubs
text = wtivnodes.text_graph(string="a")
root = coin.SoSeparator()
root.addChild(text)
root.addChild(wtivnodes.multi_button(attachTo=text, leftMargin=1))
wtivnodes.reshape_all(root)
report = wtivnodes.layout(root)
assert len(report["texts"]) == 1 and report["texts"][0]["lines"] == ["a"], report
print("pip-installed module:", wtivnodes.__file__, wtivnodes.__version__)
PY
"$work/env/bin/pip" uninstall -y wtivnodes > /dev/null
if ls "$work"/env/lib/python3*/site-packages | grep -q wtivnodes; then
  echo "pip uninstall left files behind" >&2
  exit 1
fi
echo "pip install check passed"
