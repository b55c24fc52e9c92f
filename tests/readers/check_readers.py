#!/usr/bin/env python3
"""Strict VRML output read by two readers that know nothing of the library.

Converts one scene with `kdscene convert --strict-vrml` and checks the output with
tovrmlx3d (view3dscene's converter) and VTK's vtkVRMLImporter:

- tovrmlx3d reports no more warnings or errors on the output than on the original (a
  .wrl original), or none at all (an Inventor original, which it cannot read);
- VTK's importer reads the output without an error and, when the output has shapes,
  makes actors of them.

Usage: check_readers.py KDSCENE SCENE
Exit status 0 when every check holds, 1 otherwise (each failed check is printed). A scene
in KNOWN_FAULTS passes while it fails as recorded there, and fails once it reads cleanly,
so that its entry is removed.
"""

import os
import re
import subprocess
import sys
import tempfile

# Scenes whose check fails today, by path below the repository, each with what fails and
# why as far as it is known. The checks still run on them.
_WRITER_CRASH = "kdscene convert --strict-vrml: Coin's writer crashes on the scene (3D texture / image)"
_VTK_CRASH = ("vtkVRMLImporter crashes (SIGSEGV) reading the strict output; tovrmlx3d reads it "
              "cleanly; the cause in VTK is not isolated")
KNOWN_FAULTS = {
    "tests/data/corpus/coin/coin_features/texture3.iv": _WRITER_CRASH,
    "tests/data/corpus/coin/coin_features/texture3transform.iv": _WRITER_CRASH,
    "tests/data/corpus/coin/coin_features/simple-texture3.iv": _WRITER_CRASH,
    "tests/data/corpus/coin/oiv_compliance/image.iv": _WRITER_CRASH,
    "tests/data/corpus/coin/oiv_compliance/indexedlineset.iv":
        "the strict writer writes uninitialised coordinates (1.4e-43 ..., -nan) near line 100; "
        "tovrmlx3d and VTK both stop there",
    "tests/data/corpus/coin/oiv_compliance/lod.iv":
        "tovrmlx3d rejects the output's LOD: 'Invalid X3D node content ... inside \"LOD\": got "
        "\"level\"'",
    "tests/data/corpus/coin/oiv_compliance/levelofdetail.iv":
        "tovrmlx3d rejects the output's LOD ('got \"level\"'); " + _VTK_CRASH,
    "tests/data/corpus/openvrml/models/Anchor.wrl":
        "VTK's VRML lexer takes the '#' inside url \"#NiceView\" for a comment and reports a "
        "parse error; it does the same on the original",
    "tests/data/corpus/coin/tessellation/StripAroundHole.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/quadmesh.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/faceset.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/indexedtrianglestripset.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/indexedfaceset.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/pointlight.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/text3.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/trianglestripset.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/array.iv": _VTK_CRASH,
    "tests/data/corpus/coin/oiv_compliance/lineset.iv": _VTK_CRASH,
}


def tovrmlx3d_complaints(path):
    """The warnings and errors tovrmlx3d prints while reading `path`."""
    run = subprocess.run(["tovrmlx3d", path], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, errors="replace",
                         cwd=os.path.dirname(path), timeout=120)
    lines = [l for l in run.stderr.splitlines() if re.search(r"\b(Warning|Error)\b", l)]
    if run.returncode != 0:
        lines.append("exit status %d" % run.returncode)
    return lines


def vtk_import(path):
    """(errors, number of actors) of VTK's importer on `path`, run in a process of its own:
    the importer crashes on some files."""
    run = subprocess.run([sys.executable, __file__, "--vtk-import", path],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace", timeout=300)
    if run.returncode < 0:
        return ["crashed (signal %d)" % -run.returncode], 0
    lines = run.stdout.strip().splitlines()
    if run.returncode != 0 or not lines or not lines[-1].startswith("actors "):
        return ["exit status %d: %s" % (run.returncode, run.stdout.strip())], 0
    errors = lines[:-1]
    return errors, int(lines[-1].split()[1])


def vtk_import_here(path):
    """Imports `path` with VTK in this process: its errors, one a line, then "actors N"."""
    import vtk

    errors = []
    importer = vtk.vtkVRMLImporter()
    importer.AddObserver("ErrorEvent", lambda obj, event: errors.append(event))
    vtk.vtkObject.GlobalWarningDisplayOff()
    output = vtk.vtkStringOutputWindow()
    vtk.vtkOutputWindow.SetInstance(output)
    importer.SetFileName(path)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    importer.SetRenderWindow(window)
    importer.Update()
    text = output.GetOutput()
    if "ERROR" in text or "Error" in text:
        errors.append(text.strip())
    renderer = importer.GetRenderer()
    actors = renderer.GetActors().GetNumberOfItems() if renderer else 0
    for error in errors:
        print(error)
    print("actors %d" % actors)
    return 0


def main():
    if sys.argv[1] == "--vtk-import":
        return vtk_import_here(sys.argv[2])
    kdscene, scene = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # The original's neighbours (Inline targets, textures) beside the output, so that
        # its relative urls resolve there as they do beside the original.
        folder = os.path.dirname(scene)
        for name in os.listdir(folder):
            os.symlink(os.path.join(folder, name), os.path.join(work, name))
        out = os.path.join(work, "strict-output.wrl")
        convert = subprocess.run([kdscene, "convert", scene, "-o", out, "--strict-vrml"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 errors="replace", timeout=300)
        if convert.returncode != 0:
            failures.append("kdscene convert failed (%d): %s" % (convert.returncode,
                                                                 convert.stdout.strip()))
            return report(scene, failures)

        after = tovrmlx3d_complaints(out)
        if scene.endswith(".wrl"):
            before = tovrmlx3d_complaints(scene)
            if len(after) > len(before):
                failures.append("tovrmlx3d: %d complaints on the output, %d on the original:\n  %s"
                                % (len(after), len(before), "\n  ".join(after)))
        elif after:
            failures.append("tovrmlx3d: %d complaints on the output of an Inventor file:\n  %s"
                            % (len(after), "\n  ".join(after)))

        with open(out, encoding="utf-8", errors="replace") as f:
            has_shapes = re.search(r"\bShape\s*\{", f.read()) is not None
        errors, actors = vtk_import(out)
        vtk_failure = None
        if errors:
            vtk_failure = "vtkVRMLImporter: %s" % "; ".join(errors)
        elif has_shapes and actors == 0:
            vtk_failure = "vtkVRMLImporter: no actors from an output with shapes"
        if vtk_failure:
            failures.append(vtk_failure)
        print("tovrmlx3d complaints on the output: %d; VTK actors: %d" % (len(after), actors))
    return report(scene, failures)


def report(scene, failures):
    """Prints the failures; the exit status, with the known faults taken into account."""
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    known = KNOWN_FAULTS.get(os.path.relpath(scene, source))
    for failure in failures:
        print(("known fault: " if known else "FAILED ") + failure)
    if known and failures:
        print("known fault, as recorded: " + known)
        return 0
    if known:
        print("FAILED the scene reads cleanly now: remove its entry from KNOWN_FAULTS (%s)" % known)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
