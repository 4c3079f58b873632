#!/usr/bin/env bash
# The service's example settings, run as systemd would run them, against zemra-sim on a port
# of its own: zemra-watch@.service's ExecStart with its specifiers and the settings'
# variables put in the way systemd does, then stopped with the unit's KillSignal. It must
# poll (rows with status ok on stdout) and end with a status the unit counts as success.
#
#   tests/service_example.sh --unit UNIT --conf CONF --sim ZEMRA_SIM [options]
#     --cli FILE       run FILE in place of the zemra-cli the unit names (a build's own)
#     --emulator CMD   run zemra-cli under CMD (the i386 package: "qemu-i386 -cpu pentium2")
#     --as-service     as root: run as the unit's User=, Group= and SupplementaryGroups=,
#                      on a port that only the group dialout may open, as a USB adapter's,
#                      in as much of the unit's sandbox as a mount namespace gives
#                      (ProtectSystem=strict with its ReadWritePaths=, PrivateTmp=,
#                      ProtectHome=, NoNewPrivileges=); the port's lock file must be in
#                      the shared /run/lock, where the window and other programs see it
#
# No systemd runs here (CI has none as PID 1), so this reads the unit itself, and only the
# subset of systemd's syntax that the unit and the settings use: a line outside it is refused,
# never guessed at.
set -euo pipefail

unit='' conf='' sim='' cli='' emulator='' as_service=0
while [ $# -gt 0 ]; do
    case "$1" in
        --unit) unit=$2; shift 2 ;;
        --conf) conf=$2; shift 2 ;;
        --sim) sim=$2; shift 2 ;;
        --cli) cli=$2; shift 2 ;;
        --emulator) emulator=$2; shift 2 ;;
        --as-service) as_service=1; shift ;;
        *) echo "service_example.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ -n "$unit" ] && [ -n "$conf" ] && [ -n "$sim" ] || {
    echo "usage: service_example.sh --unit UNIT --conf CONF --sim ZEMRA_SIM [--cli FILE]" >&2
    exit 2
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# --- the unit: the [Service] settings this needs, each once ---
declare -A service=()
section=''
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
        '' | '#'* | ';'*) continue ;;
        '['*']') section=$line; continue ;;
    esac
    [[ $line != *'\' ]] || fail "$unit: a continued line, which this reading does not follow: $line"
    [ "$section" = '[Service]' ] || continue
    key=${line%%=*}
    case "$key" in
        ExecStart | EnvironmentFile | User | Group | SupplementaryGroups | KillSignal | \
            SuccessExitStatus | ProtectSystem | ReadWritePaths | PrivateTmp | ProtectHome | \
            NoNewPrivileges)
            [ -z "${service[$key]+set}" ] || fail "$unit: $key given twice"
            service[$key]=${line#*=}
            ;;
    esac
done <"$unit"
for key in ExecStart EnvironmentFile KillSignal SuccessExitStatus; do
    [ -n "${service[$key]:-}" ] || fail "$unit: no $key="
done

# unescape_instance NAME: %I, the instance name with systemd's escapes undone ("-" is "/",
# "\xNN" the byte NN).
unescape_instance() {
    local name=$1 out='' c
    while [ -n "$name" ]; do
        c=${name:0:1}
        if [ "$c" = '-' ]; then
            out+=/
            name=${name:1}
        elif [ "$c" = '\' ] && [[ ${name:1:3} =~ ^x[0-9a-fA-F]{2}$ ]]; then
            out+=$(printf %b "\\x${name:2:2}")
            name=${name:4}
        else
            out+=$c
            name=${name:1}
        fi
    done
    printf '%s' "$out"
}

# specifiers TEXT INSTANCE: TEXT with %i, %I and %% put in; any other specifier is refused.
specifiers() {
    local text=$1 instance=$2 out='' c
    while [ -n "$text" ]; do
        c=${text:0:1}
        if [ "$c" != % ]; then
            out+=$c
            text=${text:1}
            continue
        fi
        case "${text:1:1}" in
            i) out+=$instance ;;
            I) out+=$(unescape_instance "$instance") ;;
            %) out+=% ;;
            *) fail "$unit: the specifier %${text:1:1}, which this reading does not know" ;;
        esac
        text=${text:2}
    done
    printf '%s' "$out"
}

# The example is the settings of the instance it is named after.
example_instance=$(basename "$conf" .conf)
expected=$(specifiers "${service[EnvironmentFile]}" "$example_instance")
[ "$(basename "$expected")" = "$(basename "$conf")" ] ||
    fail "zemra-watch@$example_instance reads $expected, not a file named as $conf"

# --- the settings: NAME=word or NAME="words", comments, blank lines ---
# Quotes, \, $ and ` inside a value mean something to systemd (unquoting, escapes,
# variables); the settings keep them out, and so does this reading.
quoted='^([A-Za-z_][A-Za-z0-9_]*)="([^"\\$`'"'"']*)"$'
bare='^([A-Za-z_][A-Za-z0-9_]*)=([^[:space:]"\\$`'"'"'#]*)$'
declare -A settings=()
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
        '' | '#'* | ';'*) continue ;;
    esac
    if [[ $line =~ $quoted ]] || [[ $line =~ $bare ]]; then
        settings[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    else
        fail "$conf: a line this reading does not take as systemd would: $line"
    fi
done <"$conf"
[ "${settings[ZEMRA_COMMAND]:-}" = watch ] ||
    fail "$conf: ZEMRA_COMMAND is '${settings[ZEMRA_COMMAND]:-}'; only watch polls by itself"

# --- the simulator's port, named as an instance: /dev/pts/N is zemra-watch@pts-N ---
work=$(mktemp -d)
sim_pid='' cli_pid=''
cleanup() {
    local pid
    for pid in $cli_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

"$sim" --pty "$work/port" --model A --address 1 --baud 9600 >"$work/sim.log" 2>&1 &
sim_pid=$!
# Waits are for the event, with a deadline far above what a loaded machine needs.
wait_for() { # wait_for SECONDS TEST...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
wait_for 30 grep -q '^ready' "$work/sim.log" || fail "zemra-sim did not start: $(cat "$work/sim.log")"
pts=$(readlink -f "$work/port")
[[ $pts == /dev/pts/* ]] || fail "zemra-sim's port is $pts, not a pseudo-terminal"
instance=${pts#/dev/}
instance=${instance//\//-}

# --- ExecStart, as systemd makes the argument list of it ---
exec_start=$(specifiers "${service[ExecStart]}" "$instance")
[[ $exec_start =~ ^/ ]] ||
    fail "$unit: ExecStart has a prefix or no absolute path, which this reading does not take"
[[ $exec_start != *[\"\'\\]* ]] || fail "$unit: quotes or \\ in ExecStart, which this reading does not take"
args=()
read -r -a words <<<"$exec_start"
for word in "${words[@]}"; do
    if [[ $word =~ ^\$([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
        # $NAME alone: the value split at white space, no argument when it is empty.
        read -r -a split <<<"${settings[${BASH_REMATCH[1]}]:-}"
        args+=("${split[@]}")
    elif [[ $word =~ ^\$\{([A-Za-z_][A-Za-z0-9_]*)\}$ ]]; then
        args+=("${settings[${BASH_REMATCH[1]}]:-}")
    elif [[ $word == *'$'* ]]; then
        fail "$unit: the word $word, whose variables this reading does not put in"
    else
        args+=("$word")
    fi
done
[ "$(basename "${args[0]}")" = zemra-cli ] || fail "$unit: ExecStart runs ${args[0]}, not zemra-cli"
[ "${args[2]}" = "$pts" ] || fail "$unit: ExecStart names the port ${args[2]}, not $pts"
[ -z "$cli" ] || args[0]=$cli
read -r -a wrapper <<<"$emulator"

if [ $as_service -eq 1 ]; then
    user=${service[User]:-} group=${service[Group]:-}
    [ -n "$user" ] && [ -n "$group" ] || fail "$unit: no User= and Group=; it would run as root"
    supplementary=${service[SupplementaryGroups]:-}
    # A USB adapter's node: crw-rw---- root dialout.
    chgrp dialout "$pts"
    chmod 0660 "$pts"
    identity=(setpriv --reuid "$user" --regid "$group")
    if [ -n "$supplementary" ]; then
        identity+=(--groups "${supplementary// /,}")
    else
        identity+=(--clear-groups)
    fi
    [ "${service[NoNewPrivileges]:-}" != yes ] || identity+=(--no-new-privs)
    # The sandbox, inside a mount namespace of its own: the writable paths bound onto
    # themselves first, then every other mount but the kernel's made read-only by a bind
    # remount, which changes that mount alone and never the file system under it.
    writable=()
    for path in ${service[ReadWritePaths]:-}; do
        if [[ $path == -* ]]; then
            path=${path#-}
            [ -e "$path" ] || continue
        fi
        writable+=("$path")
    done
    # shellcheck disable=SC2016 # expanded by the inner shell
    sandbox='set -e
        protect_system=$1 private_tmp=$2 protect_home=$3
        shift 3
        writable=()
        while [ "$1" != -- ]; do writable+=("$1"); shift; done
        shift
        for path in "${writable[@]}"; do mount --bind "$path" "$path"; done
        if [ "$private_tmp" = yes ]; then
            mount -t tmpfs -o mode=1777 tmpfs /tmp
            mount -t tmpfs -o mode=1777 tmpfs /var/tmp
        fi
        if [ "$protect_home" = yes ]; then
            for path in /home /root /run/user; do
                [ ! -d "$path" ] || mount -t tmpfs -o mode=000 tmpfs "$path"
            done
        fi
        if [ "$protect_system" = strict ]; then
            findmnt -rn -o TARGET | while read -r target; do
                case "$target" in /dev | /dev/* | /proc | /proc/* | /sys | /sys/*) continue ;; esac
                for path in "${writable[@]}"; do [ "$target" != "$path" ] || continue 2; done
                mount -o remount,bind,ro "$target"
            done
        fi
        exec "$@"'
    wrapper=(unshare --mount --propagation private -- bash -c "$sandbox" sandbox
        "${service[ProtectSystem]:-no}" "${service[PrivateTmp]:-no}" "${service[ProtectHome]:-no}"
        "${writable[@]}" -- "${identity[@]}" -- "${wrapper[@]}")
fi

echo "zemra-watch@$instance: ${args[*]}"
"${wrapper[@]}" "${args[@]}" >"$work/out" 2>"$work/err" &
cli_pid=$!

rows_ok() { [ "$(grep -cE ',ok(,[^,]*)?$' "$work/out")" -ge 3 ]; }
rows_or_end() { rows_ok || ! kill -0 "$cli_pid" 2>/dev/null; }
if ! wait_for 60 rows_or_end || ! rows_ok; then
    fail "no three answered rows; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
fi
if [ $as_service -eq 1 ]; then
    # Qt's serial port locks the port by a file in the first writable of /var/lock, ..., /tmp:
    # a private /tmp would hide the lock from every other program.
    name=${pts#/dev/}
    lock=/run/lock/LCK..${name//\//_}
    [ -e "$lock" ] || fail "zemra-cli runs, but $lock is not there: $(ls /run/lock)"
fi

signal=${service[KillSignal]}
kill -s "${signal#SIG}" "$cli_pid"
status=''
ended() { ! kill -0 "$cli_pid" 2>/dev/null; }
wait_for 30 ended || fail "zemra-cli still runs 30 s after $signal"
wait "$cli_pid" && status=0 || status=$?
cli_pid=''
success=" 0 ${service[SuccessExitStatus]} "
[[ $success == *" $status "* ]] ||
    fail "zemra-cli ended with $status after $signal, which the unit takes as a failure; stderr: $(cat "$work/err")"
grep -q 'packets' "$work/err" || fail "no summary on stderr after $signal: $(cat "$work/err")"
header=$(head -n 1 "$work/out")
[ "$header" = "time,absolute,relative,ref,captured,status,line" ] || fail "the CSV begins with '$header'"
echo "zemra-watch@$instance: $(grep -cE ',ok(,[^,]*)?$' "$work/out") answered rows, exit $status after $signal; $(tail -n 1 "$work/err")"
