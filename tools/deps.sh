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
QX_RELAY_PACKAGES=(nats-server)

# What every build needs.
QX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libfreetype-dev fonts-pc libstb-dev libsdl2-dev libcli11-dev libnats-dev
  libavformat-dev libavcodec-dev libavutil-dev libgif-dev)
