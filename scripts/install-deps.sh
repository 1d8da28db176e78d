#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libfreeimage-dev libtiff-dev
  ocl-icd-opencl-dev opencl-c-headers pocl-opencl-icd
  libgtest-dev libgmock-dev libbenchmark-dev
  ccache xvfb xauth
  openbox libxcb1-dev
  desktop-file-utils shared-mime-info
  mate-backgrounds
  # The tests' real exFAT disk (an image on a loop device, mounted by the FUSE driver).
  exfatprogs exfat-fuse
  # The tests' network share mounted with sshfs, which talks to the machine's own SFTP server program.
  sshfs openssh-sftp-server
  # The tests' group folder reached through FUSE, which keeps owners but says nothing of its numbers.
  bindfs
  # The tests' SMB share mounted with smbnetfs, which renames no file still open.
  smbnetfs
  # The tests' real SMB share opened through the desktop: a samba server of the test's own on 127.0.0.1, reached
  # as a plain user through GVfs and its FUSE path (gio mount in a D-Bus session of that user's).
  samba gvfs-backends gvfs-fuse dbus
  rclone # the tests' cloud drive: rclone serves a folder of the test's over WebDAV on 127.0.0.1 and mounts it
)

# Benchmarks only (`make bench`, never `make test`): the peer library the benchmarks time beside each kernel.
if [ "${1:-}" = "--bench" ]; then
  packages+=(libopencv-core-dev libopencv-imgproc-dev libopencv-photo-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
