#!/usr/bin/env bash
# What a newcomer meets on a clean machine: builds a clean Debian 12 root with debootstrap
# (minbase, plus git, and sudo for the user runs), clones this repository's HEAD into copies
# of it, runs the two set-up commands there, and reports for each the packages it installed,
# the megabytes downloaded and installed, the minutes it took and the lines it printed, plus
# whether `import quarnelflux` and the tests work for the user afterwards. It reports; it
# does not judge. Run by hand, as root (not in CI, which has no debootstrap); it takes 10 to
# 30 minutes and some 8 GB in its folder.
#
#   scripts/fresh-check.sh [RUN...]      runs: root user sudo nosudo (default: all four)
#     root    root runs scripts/demo.sh, then scripts/test.sh
#     user    a normal user who may use sudo runs scripts/demo.sh, then scripts/test.sh
#     sudo    the same user runs `sudo scripts/demo.sh`, then scripts/test.sh
#     nosudo  a user without sudo runs scripts/demo.sh (the message and the exit status)
#
# Environment: QF_FRESH_DIR, its folder (default /var/tmp/qf-fresh-check, emptied first);
# QF_FRESH_MIRROR, the Debian mirror (default: the first one this machine's apt uses for
# bookworm).
set -euo pipefail
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${QF_FRESH_DIR:-/var/tmp/qf-fresh-check}"
runs=("$@")
((${#runs[@]} > 0)) || runs=(root user sudo nosudo)
user=newcomer

say() { echo "fresh-check: $*"; }
[[ $(id -u) -eq 0 ]] || { say "run as root (debootstrap and chroot need it)" >&2; exit 1; }
for run in "${runs[@]}"; do
  case "$run" in root | user | sudo | nosudo) ;; *) say "no run named $run" >&2; exit 1 ;; esac
done

# The mirror this machine's apt uses for bookworm, from either sources format.
mirror() {
  if [[ -n "${QF_FRESH_MIRROR:-}" ]]; then
    echo "$QF_FRESH_MIRROR"
    return
  fi
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    if [[ "$file" == *.sources ]]; then
      awk '/^URIs:/ {uri = $2} /^Suites:/ && / bookworm( |$)/ && uri {print uri; exit}' "$file"
    else
      awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' "$file"
    fi
  done | head -n 1
}

mounted_below() { findmnt -rn -o TARGET | grep -q "^$1/"; }

# The chroot's /proc, /sys and /dev while a run lasts.
mount_system() {
  mount -t proc proc "$1/proc"
  mount -t sysfs sys "$1/sys"
  mount --rbind /dev "$1/dev"
  mount --make-rslave "$1/dev"
}
unmount_system() {
  local target
  for target in dev sys proc; do
    if findmnt -rn "$1/$target" >/dev/null; then umount -R "$1/$target"; fi
  done
}
current_root=
cleanup() { [[ -z "$current_root" ]] || unmount_system "$current_root"; }
trap cleanup EXIT

if [[ -d "$work" ]]; then
  if mounted_below "$work"; then
    say "something is still mounted below $work; unmount it first" >&2
    exit 1
  fi
  rm -rf --one-file-system "$work"
fi
mkdir -p "$work"

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  apt-get install -y --no-install-recommends debootstrap >"$work/debootstrap-install.log" 2>&1
fi
url=$(mirror)
[[ -n "$url" ]] || { say "no bookworm mirror in /etc/apt/sources.list*; set QF_FRESH_MIRROR" >&2; exit 1; }
say "debootstrap bookworm (minbase, git, sudo) from $url"
start=$(date +%s)
debootstrap --variant=minbase --include=git,sudo bookworm "$work/clean" "$url" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$work/clean/etc/resolv.conf"
# sudo looks the host's name up; a fresh root has no entry for it.
echo "127.0.1.1 $(hostname)" >>"$work/clean/etc/hosts"
chroot "$work/clean" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$work/clean/etc/sudoers.d/$user"
chmod 440 "$work/clean/etc/sudoers.d/$user"
say "clean root ready in $(($(date +%s) - start)) s"

# In the chroot: packages installed, their installed size in KiB, the KiB of .debs fetched.
in_root() { chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root TERM=dumb LANG=C.UTF-8 "$@"; }
package_count() { in_root dpkg-query -W -f='${db:Status-Status}\n' | grep -c '^installed$'; }
installed_kib() {
  in_root dpkg-query -W -f='${db:Status-Status} ${Installed-Size}\n' |
    awk '$1 == "installed" {sum += $2} END {print sum + 0}'
}
fetched_kib() { du -sk "$root/var/cache/apt/archives" | cut -f1; }

report="$work/report.txt"
printf '%-8s %-28s %6s %9s %9s %8s %6s %6s\n' run command status packages "MB down" "MB disk" \
  minutes lines >"$report"

# measure RUN LABEL AS COMMAND: runs COMMAND in the clone (as root or as the user), with each
# line of its output time-stamped into a transcript, and adds its row to the report.
measure() {
  local run=$1 label=$2 as=$3 command=$4
  local packages_before kib_before fetched_before began status transcript
  packages_before=$(package_count)
  kib_before=$(installed_kib)
  fetched_before=$(fetched_kib)
  transcript="$work/$run-${label//[^A-Za-z0-9.]/_}.txt"
  say "$run: $label"
  began=${EPOCHREALTIME/./}
  set +e
  if [[ "$as" == root ]]; then
    in_root bash -c "cd /root/quarnelflux && $command" </dev/null 2>&1
  else
    in_root runuser -u "$user" -- bash -c "cd ~/quarnelflux && $command" </dev/null 2>&1
  fi | while IFS= read -r line; do
    tenths=$(((${EPOCHREALTIME/./} - began) / 100000))
    printf '%5d.%ds  %s\n' $((tenths / 10)) $((tenths % 10)) "$line"
  done >"$transcript"
  status=${PIPESTATUS[0]}
  set -e
  local microseconds lines
  microseconds=$((${EPOCHREALTIME/./} - began))
  lines=$(wc -l <"$transcript")
  awk -v run="$run" -v label="$label" -v status="$status" -v lines="$lines" \
    -v packages=$(($(package_count) - packages_before)) \
    -v fetched=$(($(fetched_kib) - fetched_before)) -v disk=$(($(installed_kib) - kib_before)) \
    -v us="$microseconds" 'BEGIN {
      printf "%-8s %-28s %6s %9s %9.0f %8.0f %6.2f %6s\n", run, label, status, packages,
        fetched / 1024, disk / 1024, us / 6e7, lines }' >>"$report"
  sed 's/^/    /' "$transcript" | tail -n 12
}

# after_user_runs: what the user has afterwards: the package from the user site, the tests,
# and files in the user's build, site and GRC folder that are not the user's.
after_user_runs() {
  local run=$1 site
  site=$(in_root runuser -u "$user" -- /usr/bin/python3 -m site --user-site 2>/dev/null || true)
  {
    echo "$run: afterwards, as $user:"
    echo -n "  import quarnelflux from /: "
    in_root runuser -u "$user" -- bash -c \
      'cd / && /usr/bin/python3 -c "import quarnelflux; print(quarnelflux.__version__, quarnelflux.__file__)"' \
      2>&1 | tail -n 1
    echo -n "  ctest in ~/quarnelflux/build: "
    in_root runuser -u "$user" -- bash -c "cd ~/quarnelflux && ctest --test-dir build -j $(nproc)" \
      2>&1 | grep -E 'tests passed|No tests' || echo "did not run"
    echo -n "  files not the user's (build/, the user site, ~/.grc_gnuradio): "
    in_root find "/home/$user/quarnelflux/build" ${site:+"$site"} "/home/$user/.grc_gnuradio" \
      ! -user "$user" 2>/dev/null | wc -l
  } | tee -a "$report.after"
}

for run in "${runs[@]}"; do
  root="$work/$run"
  say "$run: a copy of the clean root"
  cp -a "$work/clean" "$root"
  if [[ "$run" == nosudo ]]; then
    rm "$root/etc/sudoers.d/$user"
  fi
  home=/root
  [[ "$run" == root ]] || home="/home/$user"
  git clone -q "$source_dir" "$root$home/quarnelflux"
  [[ "$run" == root ]] || chroot "$root" chown -R "$user:$user" "$home/quarnelflux"
  current_root=$root
  mount_system "$root"
  case "$run" in
    root)
      measure root "scripts/demo.sh" root scripts/demo.sh
      measure root "scripts/test.sh" root scripts/test.sh
      ;;
    user)
      measure user "scripts/demo.sh" user scripts/demo.sh
      measure user "scripts/test.sh" user scripts/test.sh
      after_user_runs user
      ;;
    sudo)
      measure sudo "sudo scripts/demo.sh" user "sudo scripts/demo.sh"
      measure sudo "scripts/test.sh" user scripts/test.sh
      after_user_runs sudo
      ;;
    nosudo)
      measure nosudo "scripts/demo.sh" user scripts/demo.sh
      ;;
  esac
  unmount_system "$root"
  current_root=
done

echo
say "on $(nproc) cores, from $url (transcripts in $work):"
cat "$report"
[[ ! -f "$report.after" ]] || cat "$report.after"
