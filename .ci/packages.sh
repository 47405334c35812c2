# The Debian packages that building and testing need. Sourced by ./run and ./test.
KEL_PACKAGES=(cmake ninja-build g++ pkg-config libsqlite3-dev nlohmann-json3-dev libsodium-dev
  libreadline-dev libcli11-dev libgtest-dev libbenchmark-dev tmux sqlite3)

# Installs the packages that are not installed yet; does nothing when all are there.
install_missing_packages() {
  local missing=() p
  for p in "${KEL_PACKAGES[@]}"; do
    dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2
}

# Parallel compile jobs: one per core, but no more than the free memory carries (a sanitizer
# compile of a large file takes up to about 1.5 GiB), so a busy machine slows down instead of
# killing compilers. CMAKE_BUILD_PARALLEL_LEVEL set by the caller wins.
build_jobs() {
  if [[ -n ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]]; then echo "$CMAKE_BUILD_PARALLEL_LEVEL"; return; fi
  local cores mem_kib jobs
  cores=$(nproc)
  mem_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  jobs=$((mem_kib / 1572864))
  ((jobs < 1)) && jobs=1
  ((jobs > cores)) && jobs=$cores
  echo "$jobs"
}
