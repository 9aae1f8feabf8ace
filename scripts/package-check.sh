#!/usr/bin/env bash
# Packs a finished build (default build/) as a Debian package, checks it with lintian, installs
# it with apt-get as a user would, checks the installed programs from outside the build tree,
# and removes the package again so that the machine is left as found.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

if dpkg-query -W -f='${Status}' tessaly 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-check: tessaly is installed on this machine already; not replacing it" >&2
  exit 1
fi

rm -f "$build"/package/tessaly_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/package/tessaly_*.deb)
echo "package: $deb"
lint=0
lintian --fail-on error "$deb" > "$build/package/lintian.txt" 2>&1 || lint=$?
grep -v 'running with root privileges' "$build/package/lintian.txt" || true
((lint == 0)) || { echo "lintian reports errors" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
for page in Tessaly tessaly-cli; do
  grep -q "usr/share/man/man1/$page.1.gz" <<<"$contents" || {
    echo "no man page for $page in the package" >&2
    exit 1
  }
done

work=$(mktemp -d)
remove() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=300 tessaly > /dev/null || true
  rm -rf "$work"
}
trap remove EXIT
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" > /dev/null

# From an empty folder, with the installed programs only.
cd "$work"
fail() {
  echo "package-check: $*" >&2
  exit 1
}
expected=$("$build/bin/tessaly-cli" --version | awk '{print $2}')
[[ $(command -v tessaly-cli) == /usr/bin/tessaly-cli ]] || fail "tessaly-cli is not on the PATH"
[[ $(tessaly-cli --version) == "tessaly-cli $expected" ]] || fail "tessaly-cli --version"
[[ $(Tessaly --version) == "Tessaly $expected" ]] || fail "Tessaly --version"

sample=/usr/share/tessaly/samples/g01_h264_aac_spts.ts
status=0
tessaly-cli validate "$sample" > validate.txt 2> validate.err || status=$?
# 0 or 1 is a finished validation; 2 would be a module that was not found or could not run.
((status <= 1)) || fail "tessaly-cli validate did not run the installed module: $(cat validate.err)"
grep -q 'Start validation at' validate.txt || fail "tessaly-cli validate reported nothing"

desktop-file-validate /usr/share/applications/tessaly.desktop || fail "desktop entry"
grep -q '^video/mp2t=.*tessaly.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop does not offer Tessaly for video/mp2t"

mkdir -p config runtime
chmod 700 runtime
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
  timeout 60 Tessaly --quit-after-load "$sample" 2> tessaly.err || fail "Tessaly on the sample"
echo "package-check: installed package works ($expected)"
