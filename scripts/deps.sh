# Installs the Debian packages a build needs, when run as root and any is
# missing. Sourced by the play and test scripts: `need_packages pkg...`
# (pkg:arch for another architecture's, after `need_architectures arch...`).
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing Debian packages: ${missing[*]} (install them, or run this as root)" >&2
    return 1
  fi
}

# Lets dpkg install packages of other architectures (multiarch), for the
# cross builds' libraries: `need_architectures arm64 armhf`. Added once; the
# next need_packages fetches their package lists.
need_architectures() {
  local missing=()
  for a in "$@"; do
    dpkg --print-foreign-architectures | grep -qx "$a" || missing+=("$a")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    for a in "${missing[@]}"; do dpkg --add-architecture "$a"; done
  else
    echo "Missing dpkg architectures: ${missing[*]} (dpkg --add-architecture as root)" >&2
    return 1
  fi
}
