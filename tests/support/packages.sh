# SPDX-License-Identifier: MIT
# Debian packages for run.sh and test.sh, which source this file: the missing ones of a list
# installed with apt-get, once no other process (an unattended upgrade, another install) holds
# the package manager's locks. Waiting is said on standard error; nothing fails for a lock.

# The locks apt and dpkg take: POSIX record locks, listed in /proc/locks by device and inode.
package_manager_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
                       /var/cache/apt/archives/lock)
package_lock_patience=600  # seconds

# "PID (command)" of a process holding one of the locks; nothing when none is held.
package_lock_holder() {
  local lock major minor inode ids=()
  for lock in "${package_manager_locks[@]}"; do
    [ -e "$lock" ] || continue
    # /proc/locks writes the device as hexadecimal major:minor, the inode in decimal.
    read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$lock") || continue
    ids+=("$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")")
  done
  [ ${#ids[@]} -gt 0 ] || return 0
  local pid
  # A line with "->" is a process waiting for the lock, not holding it.
  pid=$(awk -v ids="${ids[*]}" '
    BEGIN { n = split(ids, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    $2 != "->" { for (f = 3; f <= NF; f++) if ($f in wanted) { print $(f - 1); exit } }
  ' /proc/locks 2>/dev/null)
  [ -n "$pid" ] || return 0
  echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo unknown))"
}

# Returns once the package manager is free; fails after package_lock_patience seconds.
wait_for_package_manager() {  # who
  local who=$1 holder told="" start=$SECONDS
  while holder=$(package_lock_holder) && [ -n "$holder" ]; do
    if [ "$holder" != "$told" ]; then
      echo "$who: waiting for the package manager's lock, held by process $holder" >&2
      told=$holder
    fi
    if [ $((SECONDS - start)) -ge "$package_lock_patience" ]; then
      echo "$who: the package manager is still busy after ${package_lock_patience} s" >&2
      return 1
    fi
    sleep 1
  done
}

install_missing_packages() {  # who package...
  local who=$1
  shift
  # A package that dpkg is still unpacking would count as missing.
  wait_for_package_manager "$who" || return 1
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "$who: installing ${missing[*]}" >&2
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  # Should another process take the dpkg lock after all, the install waits for it too.
  local apt=(apt-get -o DPkg::Lock::Timeout="$package_lock_patience")
  "${sudo_cmd[@]}" "${apt[@]}" update -qq || return 1
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" "${apt[@]}" install -y -qq "${missing[@]}" \
    >/dev/null
}
