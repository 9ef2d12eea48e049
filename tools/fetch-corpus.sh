#!/usr/bin/env bash
# Fills the corpus folder with the real modules listed in tests/corpus/MANIFEST,
# each saved as PACKAGE__NAME.xm and checked against its SHA-256. A module found
# with the right hash in ../shared/corpus beside the repository (or in
# FROSTLUMEN_SHARED_CORPUS) is copied from there; the others come from their
# Debian packages: `apt-get download` into a temporary folder, then only the
# listed files are taken out of each package. Nothing is installed.
#   tools/fetch-corpus.sh DIR           fetch what is missing or wrong (quiet when complete)
#   tools/fetch-corpus.sh --check DIR   only check; one line and status 1 when incomplete
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
manifest=$root/tests/corpus/MANIFEST
shared=${FROSTLUMEN_SHARED_CORPUS:-$root/../shared/corpus}

check_only=0
if [ "${1:-}" = --check ]; then check_only=1; shift; fi
dest=${1:?usage: tools/fetch-corpus.sh [--check] DIR}
dest=$(realpath -m "$dest")
how="fetch them with: bash tools/fetch-corpus.sh $dest  (or: make corpus)"

packages=() paths=() sums=() names=()
while read -r package path sum; do
  case $package in '' | '#'*) continue ;; esac
  packages+=("$package") paths+=("$path") sums+=("$sum")
  names+=("${package}__$(basename "$path")")
done <"$manifest"

sum_of() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }

# The indexes of the modules that are absent from DIR or have another hash.
wanted() {
  local i
  for i in "${!names[@]}"; do
    [ "$(sum_of "$dest/${names[$i]}")" = "${sums[$i]}" ] || echo "$i"
  done
}

missing=($(wanted))
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ $check_only -eq 1 ]; then
  echo "corpus: ${#missing[@]} of ${#names[@]} test modules are missing from $dest; $how"
  exit 1
fi

# A folder that this script makes is its own: stray modules are removed there.
if [ ! -d "$dest" ] || [ -z "$(ls -A "$dest")" ]; then
  mkdir -p "$dest" && touch "$dest/.fetched-by-frostlumen" || { echo "corpus: cannot make $dest"; exit 1; }
fi
exec 9>"$dest/.lock"
flock 9
missing=($(wanted))

# A module of the right hash beside the repository is copied.
from_debian=()
for i in "${missing[@]}"; do
  if [ "$(sum_of "$shared/${names[$i]}")" = "${sums[$i]}" ]; then
    cp "$shared/${names[$i]}" "$dest/${names[$i]}.part" && chmod 644 "$dest/${names[$i]}.part" &&
      mv "$dest/${names[$i]}.part" "$dest/${names[$i]}"
  else
    from_debian+=("$i")
  fi
done

if [ ${#from_debian[@]} -gt 0 ]; then
  work=$(mktemp -d /tmp/frostlumen-corpus.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  log=$dest/fetch.log
  : >"$log"
  # apt fetches as the unprivileged _apt user where it can write the folder.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
  wanted_packages=($(for i in "${from_debian[@]}"; do echo "${packages[$i]}"; done | sort -u))
  download() { (cd "$work" && apt-get download -q "${wanted_packages[@]}") >>"$log" 2>&1; }
  if ! download; then
    # On a machine whose package lists are missing or old the names are not
    # found: read the lists once and try again.
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo -n"
    $sudo apt-get update -q >>"$log" 2>&1
    download || {
      echo "corpus: apt-get download of ${wanted_packages[*]} failed (see $log); the tests need Debian's archive once; $how"
      exit 1
    }
  fi
  echo "corpus: fetched ${wanted_packages[*]} from Debian's archive" >&2
  for i in "${from_debian[@]}"; do
    deb=$(ls "$work/${packages[$i]}"_*.deb 2>/dev/null | head -n 1)
    mkdir -p "$work/x"
    if [ -z "$deb" ] || ! dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/x" "./${paths[$i]}" 2>>"$log"; then
      echo "corpus: ${packages[$i]} has no ${paths[$i]} (see $log); the manifest needs another module"
      exit 1
    fi
    got=$(sum_of "$work/x/${paths[$i]}")
    if [ "$got" != "${sums[$i]}" ]; then
      echo "corpus: ${packages[$i]}'s ${paths[$i]} has SHA-256 $got, the manifest wants ${sums[$i]}"
      exit 1
    fi
    chmod 644 "$work/x/${paths[$i]}"
    mv "$work/x/${paths[$i]}" "$dest/${names[$i]}"
  done
fi

# The script's own folder holds the manifest's modules and nothing else, so
# that every consumer that reads all of its .xm files reads the same set.
for file in "$dest"/*.xm; do
  [ -e "$file" ] && [ -f "$dest/.fetched-by-frostlumen" ] || continue
  printf '%s\n' "${names[@]}" | grep -qxF "$(basename "$file")" || rm -f "$file"
done

missing=($(wanted))
if [ ${#missing[@]} -ne 0 ]; then
  echo "corpus: ${#missing[@]} test modules are still missing from $dest; $how"
  exit 1
fi
