#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what a host developer sees there.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

"$WTIV_CMAKE" --install "$WTIV_BUILD_DIR" --prefix "$prefix" > "$work/install.log"

fail() { echo "FAIL: $*"; exit 1; }
for h in wtivnodes/KdInfo.h wtivnodes/KdBMRenderOptions.h wtivnodes/KdSubNode.h \
         wtivnodes/KdTextGraph.h wtivnodes/KdMultiButton.h wtivnodes/KdButtonStrings.h \
         vrml/Vrml.h vrml/VrmlNode.h vrml/VrmlGeometry.h vrml/VrmlFontStyle.h vrml/VrmlSFNode.h \
         vrml/VrmlCountAction.h vrml/VrmlText.h vrml/VrmlRoute.h vrml/VrmlStrictWriter.h \
         wtivhost/Init.h wtivhost/SceneReader.h wtivhost/SceneLayout.h wtivhost/LayoutReport.h \
         wtivhost/SceneWriter.h wtivhost/Render.h wtivhost/Png.h wtivhost/SceneView.h \
         wtivhost/BraceLexer.h wtivhost/WorkThread.h wtivhost/Export.h; do
  [ -f "$prefix/include/$h" ] || fail "header $h not installed"
done
libdir=$(ls -d "$prefix"/lib*/ | head -n1)
for lib in libwtivnodes libvrml libwtivhost; do
  so=$(ls "$libdir"/$lib.so.*.*.* 2>/dev/null | head -n1) || true
  [ -n "$so" ] || fail "$lib not installed with a version"
  soname=$(objdump -p "$so" | awk '/SONAME/ {print $2}')
  [[ "$soname" == $lib.so.[0-9]* ]] || fail "$lib SONAME is '$soname'"
done
[ -x "$prefix/bin/kdscene" ] || fail "kdscene not installed"
"$prefix/bin/kdscene" --help > /dev/null || fail "installed kdscene does not run"
[ -f "$libdir/pkgconfig/wtivnodes.pc" ] || fail "wtivnodes.pc not installed"
[ -f "$libdir/pkgconfig/wtivhost.pc" ] || fail "wtivhost.pc not installed"
# The host library exports its public API only.
if nm -D --defined-only "$libdir/libwtivhost.so" | grep -q 'HeadlessRenderer\|NestingScanner\|SceneOutput'; then
  fail "libwtivhost.so exports its private parts"
fi
[ -f "$libdir/cmake/wtivnodes/wtivnodesConfig.cmake" ] || fail "CMake package not installed"

# 1. find_package(wtivnodes CONFIG)
"$WTIV_CMAKE" -S "$WTIV_HOST_SRC" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$WTIV_CXX" > "$work/host-config.log" || { cat "$work/host-config.log"; fail "host configure"; }
"$WTIV_CMAKE" --build "$work/host" > "$work/host-build.log" || { cat "$work/host-build.log"; fail "host build"; }
LD_LIBRARY_PATH="$libdir" "$work/host/wtivhost" || fail "host program (CMake package)"

# 2. pkg-config
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs wtivhost > "$work/pc.txt"
"$WTIV_CXX" -std=c++17 "$WTIV_HOST_SRC/main.cpp" -o "$work/wtivhost-pc" $(cat "$work/pc.txt") \
  || fail "host build with pkg-config flags: $(cat "$work/pc.txt")"
LD_LIBRARY_PATH="$libdir" "$work/wtivhost-pc" || fail "host program (pkg-config)"
echo "install check passed"
