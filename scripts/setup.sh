# Shared by scripts/test, scripts/demo and scripts/bench: installs what a fresh Debian 12
# machine lacks and configures and builds one build tree. Source it; do not run it.

ORVEL_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ORVEL_PACKAGES=(
  g++ cmake ninja-build pkg-config lld git
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttools5-dev qt5-image-formats-plugins
  fonts-dejavu-core xvfb xauth x11-utils imagemagick xdotool
  libbenchmark-dev clang libclang-rt-14-dev zlib1g-dev iproute2 clang-tidy clang-format
)

orvel_install_packages() {
  local missing=()
  local pkg
  for pkg in "${ORVEL_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# orvel_build <build-dir> [cmake options...]
orvel_build() {
  local dir=$1
  shift
  cmake -S "$ORVEL_SOURCE_DIR" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}
