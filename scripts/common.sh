# Sourced by the scripts: work from the project root, pick the preset (`ci`, warnings as
# errors, when CI is set; else `default`; both build in build/), and the set-up steps they
# share: installing a command's package set, building as the user who asked, and running
# each phase quietly into build/setup.log with one line on the screen.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh
project_root=$PWD
if [[ -n "${CI:-}" ]]; then
  preset=ci
else
  preset=default
fi
setup_log="$project_root/build/setup.log"
jobs=$(nproc)
script_name=$(basename "$0" .sh)

qf_say() { echo "$script_name: $*"; }
qf_fail() {
  echo "$script_name: $*" >&2
  exit 1
}

# qf_start_log: a fresh build/setup.log for this command, unless this is the same command
# carried on as the user after root installed its packages (which logged there already).
# Under sudo, build/ and the log are made as the user, so that they stay the user's.
qf_start_log() {
  [[ -n "${QF_SETUP_CONTINUED:-}" ]] && return
  if qf_under_sudo; then
    runuser -u "$SUDO_USER" -- mkdir -p build
    runuser -u "$SUDO_USER" -- truncate -s 0 "$setup_log"
  else
    mkdir -p build
    : >"$setup_log"
  fi
}

# Root through sudo, from a normal user's shell.
qf_under_sudo() { [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; }

# qf_show_log_tail: what the user needs to see when a phase fails.
qf_show_log_tail() {
  echo "$script_name: the end of $setup_log:" >&2
  tail -n 40 "$setup_log" >&2
}

# qf_run MESSAGE COMMAND...: one line on the screen, the command's output into the log.
qf_run() {
  local message=$1
  shift
  qf_say "$message"
  echo "== $message: $*" >>"$setup_log"
  if ! "$@" >>"$setup_log" 2>&1; then
    qf_show_log_tail
    qf_fail "$message failed (the whole log: $setup_log)"
  fi
}

# qf_missing_packages PACKAGE...: those not installed, one a line.
qf_missing_packages() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == installed ]] || echo "$package"
  done
}

# qf_install_set COMMAND: installs what COMMAND's package set lacks, as root or with
# sudo; without either, says the one command to run as root and stops.
qf_install_set() {
  local command=$1 purpose
  purpose=$(qf_package_purpose "$command")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    qf_say "dpkg-query not found (not Debian?): not checking the packages $purpose"
    return
  fi
  local -a wanted missing
  mapfile -t wanted < <(qf_package_set "$command")
  mapfile -t missing < <(qf_missing_packages "${wanted[@]}")
  ((${#missing[@]} > 0)) || return 0

  local root_command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  local -a as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      qf_fail "missing packages $purpose, and sudo is not installed; as root, run:
  $root_command
then run $0 again."
    fi
    as_root=(sudo)
    if ! sudo -n true 2>/dev/null; then
      qf_say "missing ${missing[*]}: sudo asks for your password to install them"
    fi
    if ! sudo -v; then
      qf_fail "sudo cannot install the missing packages for you; as root, run:
  $root_command
then run $0 again."
    fi
  fi
  echo "== apt-get update" >>"$setup_log"
  if ! "${as_root[@]}" apt-get update >>"$setup_log" 2>&1; then
    qf_show_log_tail
    qf_fail "apt-get update failed (the whole log: $setup_log)"
  fi
  local count
  count=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null |
    grep -c '^Inst ' || true)
  qf_run "installing $count packages $purpose (${missing[*]} and what they need)" \
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# qf_setup COMMAND ARG...: the start of every set-up command: a fresh log, the command's package
# set installed, and, run under sudo, the rest of the command carried on as the user with the
# same arguments, so that its build, the Python package in the user site and the GRC file in
# the user's home are the user's, as if the user had run it.
qf_setup() {
  local command=$1
  shift
  if qf_under_sudo; then
    qf_say "warning: run under sudo; installing packages as root, building as $SUDO_USER"
  fi
  qf_start_log
  qf_install_set "$command"
  if qf_under_sudo; then
    exec runuser -u "$SUDO_USER" -- env QF_SETUP_CONTINUED=1 \
      "$project_root/scripts/$script_name.sh" "$@"
  fi
}

# qf_cached_option NAME DEFAULT: the build tree's value of a cache option, else DEFAULT.
qf_cached_option() {
  local value
  value=$(sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt 2>/dev/null || true)
  echo "${value:-$2}"
}
