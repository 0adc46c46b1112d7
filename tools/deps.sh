# Installs the Debian packages named as arguments that are not installed yet.
# Sourced by play.sh, test.sh and web.sh; uses sudo when not run as root.
qx_install() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The relay of online games (./relay.sh, the online tests).
QX_RELAY_PACKAGES=(nats-server nginx-light libnginx-mod-stream)

# What every build needs.
QX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libfreetype-dev fonts-pc libstb-dev libsdl2-dev libcli11-dev libnats-dev libsodium-dev
  libavformat-dev libavcodec-dev libavutil-dev libgif-dev)

# qx_source_date_epoch ROOT: SOURCE_DATE_EPOCH for a release build, unless it is set already: the
# time of the last commit, else of the newest entry of the package's changelog. Release builds
# take every time stamp they write from it, so that two builds of one commit are the same.
qx_source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$1" log -1 --format=%ct 2>/dev/null) ||
      SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$1/data/changelog.Debian" -STimestamp)
  fi
  export SOURCE_DATE_EPOCH
}
