# shellcheck shell=bash
# Sourced by the installation scripts: Debian package installation that does
# nothing when everything is installed already, and waits for the package
# manager while another installer holds its locks.

# How long to wait for another installer, in seconds.
readonly package_lock_wait_seconds=900

# as_root <command...>: runs the command as root, through sudo unless it is.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# apt_get <arguments...>: apt-get that waits while another installer holds
# the dpkg lock (apt's own lock timeout) or the package lists' lock (which
# apt-get update does not wait for: the call is repeated until it gets it).
apt_get() {
  local deadline=$((SECONDS + package_lock_wait_seconds)) log status
  log=$(mktemp)
  while true; do
    status=0
    (
      set -o pipefail
      as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout="$package_lock_wait_seconds" "$@" 2>&1 | tee "$log"
    ) || status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return "$status"
    fi
    echo "waiting for another package installer to finish..." >&2
    sleep 5
  done
}

# install_missing_packages <package[:arch]...>: installs those not installed.
install_missing_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
